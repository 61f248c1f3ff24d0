#include "epd/EpdViewer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "base/Base64.h"
#include "base/TextCase.h"
#include "base/TextCodec.h"
#include "documents/CustomsDocument.h"
#include "documents/XmlReading.h"
#include "epd/ScanZip.h"

namespace kordon::epd {

namespace fs = std::filesystem;

struct PackageDocument::Impl {
    documents::XmlDocPtr doc;
    xmlNode* files() const;
};

namespace {

const char* name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// The first element of that name in document order.
xmlNode* firstElement(xmlNode* node, std::string_view wanted) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (wanted == name(node))
            return node;
        if (xmlNode* inner = firstElement(node->children, wanted))
            return inner;
    }
    return nullptr;
}

xmlNode* child(const xmlNode* parent, std::string_view wanted) {
    if (!parent)
        return nullptr;
    for (xmlNode* node = parent->children; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE && wanted == name(node))
            return node;
    return nullptr;
}

std::string childText(const xmlNode* parent, std::string_view wanted) {
    const xmlNode* element = child(parent, wanted);
    return element ? documents::elementText(element) : std::string();
}

std::string withoutFirst(std::string text, std::string_view part) {
    std::size_t at = text.find(part);
    if (at != std::string::npos)
        text.erase(at, part.size());
    return text;
}

// A package sent as a CMS signature file is Base64 text without any element.
bool looksLikeSignedMessage(std::string_view text) {
    if (trimBlanks(text).empty())
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=' ||
               c == '\r' || c == '\n' || c == ' ' || c == '\t';
    });
}

documents::XmlDocPtr parsePackage(std::string_view text, const std::string& sourceName) {
    if (text.size() > kMaxPackageBytes)
        throw EpdError("Файл " + sourceName + " больше " + std::to_string(kMaxPackageBytes >> 20) +
                           " Мб: это не пакет ЭПД",
                       "Ошибка", PromptIcon::Error);
    if (looksLikeSignedMessage(text))
        throw EpdError(sourceName +
                           " - подписанное сообщение CMS, а не пакет ЭПД в XML.\r\nРасшифруйте "
                           "его командой \"Расшифровать криптографическое сообщение (CMS)\" и "
                           "загрузите полученный файл.",
                       "Ошибка", PromptIcon::Error);
    // A package carries scans of up to 15 MB in one CDATA section, which the
    // reader allows; a package that declares entities is refused.
    documents::XmlRead read = documents::readXml(text, sourceName);
    if (!read.doc) {
        const auto& error = read.error;
        std::ostringstream message;
        message << "Ошибка чтения XML-файла " << sourceName << ": " << error.message;
        if (error.line > 0)
            message << " (строка " << error.line << ", позиция " << error.column << ")";
        throw EpdError(message.str(), "Ошибка", PromptIcon::Error);
    }
    documents::XmlDocPtr doc = std::move(read.doc);
    return doc;
}

}  // namespace

xmlNode* PackageDocument::Impl::files() const {
    return firstElement(xmlDocGetRootElement(doc.get()), "Files");
}

std::optional<std::string> PackageDocument::zipText(const std::string& fileName) const {
    xmlNode* files = impl_->files();
    if (!files)
        return std::nullopt;
    for (xmlNode* node = files->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        xmlNode* nameElement = child(node, "Name");
        xmlNode* zip = child(node, "ZIP");
        if (nameElement && zip && documents::elementText(nameElement) == fileName)
            return documents::elementText(zip);
    }
    return std::nullopt;
}

std::string packageFileText(std::string_view bytes) {
    std::size_t lineEnd = bytes.find('\n');
    std::string_view firstLine = bytes.substr(0, lineEnd);
    const bool declared = firstLine.find("<?xml") != std::string_view::npos;
    if (!declared || firstLine.find("encoding=\"CP866\"") == std::string_view::npos)
        return std::string(bytes);
    std::string_view rest =
        lineEnd == std::string_view::npos ? std::string_view() : bytes.substr(lineEnd + 1);
    // A last line of only the end-of-file character is dropped.
    std::size_t end = rest.size();
    while (end > 0 && (rest[end - 1] == '\n' || rest[end - 1] == '\r'))
        --end;
    if (end > 0 && rest[end - 1] == '\x1A') {
        std::size_t lineStart = rest.rfind('\n', end - 1);
        lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        if (lineStart == end - 1)
            rest = rest.substr(0, lineStart);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
           decodeToUtf8Lenient(rest, CodePage::Cp866);
}

LoadedPackage readPackage(std::string_view text, PackageSource source,
                          const std::string& sourceName) {
    auto impl = std::make_shared<PackageDocument::Impl>();
    impl->doc = parsePackage(text, sourceName);
    xmlNode* root = xmlDocGetRootElement(impl->doc.get());
    EpdHeader header;
    header.declarationType.clear();
    if (firstElement(root, "DocumentsArchiveRequest"))
        header.kind = EpdKind::Primary;
    else if (firstElement(root, "DocumentsArchiveRequirement"))
        header.kind = EpdKind::OnRequirement;
    else
        throw EpdError("Недопустимый тип файла !", "Ошибка", PromptIcon::Error);

    for (xmlNode* node = impl->doc->children; node; node = node->next) {
        if (node->type != XML_COMMENT_NODE || !node->content)
            continue;
        std::string comment = reinterpret_cast<const char*>(node->content);
        if (comment.find("OUTNUMBER") == std::string::npos)
            continue;
        comment = withoutFirst(std::move(comment), "OUTNUMBER:");
        header.outgoingNumber =
            source == PackageSource::Journal ? std::string(trimBlanks(comment)) : comment;
        break;
    }
    if (*header.kind == EpdKind::Primary) {
        xmlNode* request = firstElement(root, "DocumentsArchiveRequest");
        header.regNumber = childText(request, "RegNumber");
        header.declarationType = childText(request, "DocType");
        xmlNode* sender = child(request, "Sender");
        header.senderUnp = childText(sender, "UNP");
        header.senderName = childText(sender, "Name");
    }

    std::vector<EpdRow> rows;
    if (xmlNode* files = impl->files()) {
        for (xmlNode* node = files->children; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            EpdRow row;
            row.N = std::to_string(rows.size() + 1);
            row.Document_FileName = childText(node, "Name");
            row.Document_Requirement = childText(node, "Requirement");
            row.Document_ItemNumb = childText(node, "ItemNumb");
            if (xmlNode* info = child(node, "DocumentInfo")) {
                row.Document_Column = childText(info, "Column");
                row.Document_DocCode = childText(info, "DocCode");
                row.Document_DocNumber = childText(info, "DocNumber");
                row.Document_DocDate = childText(info, "DocDate");
                row.Document_DocType = childText(info, "DocType");
            }
            rows.push_back(std::move(row));
        }
    }
    return {std::move(header), std::move(rows), PackageDocument(std::move(impl))};
}

std::optional<LoadedPackage> readRecordPackage(std::string_view text, const std::string& sourceName,
                                               const SignedMessageOpener& openSigned) {
    if (!looksLikeSignedMessage(text))
        return readPackage(text, PackageSource::Journal, sourceName);
    const std::optional<std::string> content = openSigned(text);
    if (!content)
        return std::nullopt;
    return readPackage(*content, PackageSource::Journal, sourceName);
}

LoadedPackage readPackageFile(const fs::path& file) {
    std::error_code error;
    auto size = fs::file_size(file, error);
    if (error)
        throw EpdError("Не удалось открыть файл " + file.string(), "Ошибка", PromptIcon::Error);
    if (size > kMaxPackageBytes)
        throw EpdError("Файл " + file.string() + " больше " +
                           std::to_string(kMaxPackageBytes >> 20) + " Мб: это не пакет ЭПД",
                       "Ошибка", PromptIcon::Error);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in)
        throw EpdError("Не удалось прочитать файл " + file.string(), "Ошибка", PromptIcon::Error);
    return readPackage(packageFileText(bytes.str()), PackageSource::File, file.string());
}

std::optional<LoadedPackage> loadPackageFile(const fs::path& file, Prompts& prompts) {
    try {
        LoadedPackage loaded = readPackageFile(file);
        if (!loaded.rows.empty())
            prompts.inform("Загрузка завершена!", "Сообщение", PromptIcon::Information);
        return loaded;
    } catch (const EpdError& refusal) {
        prompts.show(refusal.message());
        return std::nullopt;
    }
}

fs::path scanFolderOf(const std::string& scanSetting, const EnvironmentLookup& lookup) {
    return scanSetting.empty() ? userFoldersOf(lookup).documents : fs::path(scanSetting);
}

std::optional<ExtractedScan> extractScan(const PackageDocument& package,
                                         const std::string& fileName, const fs::path& folder,
                                         const ReplaceCheck& mayReplace) {
    constexpr std::string_view kCaption = "Извлечение файлов";
    if (!isPlainFileName(fileName))
        throw EpdError("Недопустимое имя файла в пакете ЭПД: " + fileName +
                           "\r\nФайлы извлекаются только в папку " + folder.string(),
                       std::string(kCaption), PromptIcon::Error, true);
    std::optional<std::string> zipText = package.zipText(fileName);
    if (!zipText)
        return std::nullopt;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw EpdError("Такой папки нет. " + folder.string(), std::string(kCaption),
                       PromptIcon::Error, true);
    Bytes zip;
    try {
        zip = decodeBase64(*zipText);
    } catch (const Base64Error& bad) {
        throw EpdError("Архив файла " + fileName + " в пакете ЭПД повреждён: " + bad.what(),
                       std::string(kCaption), PromptIcon::Error, true);
    }
    try {
        return extractScanEntry(zip, fileName, folder, mayReplace);
    } catch (const EpdError& refused) {
        throw EpdError(refused.what(), std::string(kCaption), PromptIcon::Error, true);
    }
}

std::string leftOutWarning(const std::string& fileName, const std::vector<std::string>& leftOut) {
    std::string text = "Архив файла " + fileName +
                       " содержит и другие файлы; они не извлечены, извлечён только " + fileName +
                       ":";
    for (const std::string& name : leftOut)
        text += "\r\n" + name;
    return text;
}

ReplaceCheck askBeforeReplacing(Prompts& prompts) {
    return [&prompts](const fs::path& existing) {
        return prompts.confirm(Question::ReplaceExtractedScan,
                               "Файл " + existing.string() + " уже есть. Заменить его?",
                               "Извлечение файлов", PromptIcon::Question, true);
    };
}

bool extractScanShown(const PackageDocument& package, const std::string& fileName,
                      const fs::path& folder, Prompts& prompts) {
    try {
        std::optional<ExtractedScan> written =
            extractScan(package, fileName, folder, askBeforeReplacing(prompts));
        if (!written)
            return false;
        prompts.inform("OK. Имя файла :\r\n" + written->file.string(), "Извлечение файлов",
                       PromptIcon::Warning, true);
        if (!written->leftOut.empty())
            prompts.inform(leftOutWarning(fileName, written->leftOut), "Извлечение файлов",
                           PromptIcon::Warning, true);
        return true;
    } catch (const EpdError& refusal) {
        prompts.show(refusal.message());
        return false;
    }
}

}  // namespace kordon::epd

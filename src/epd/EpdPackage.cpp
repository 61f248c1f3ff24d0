/*
 * Turns a list of scanned documents plus a header into one XML package file. Rows live in an
 * in-memory list that keeps them numbered from 1 and cuts long texts to fixed widths. Building
 * validates header and rows, fills a small XML tree from a template, and puts a placeholder where
 * each scan's Base64 ZIP belongs; the archives are spliced in while the bytes are written. The
 * size limit is checked between those two steps, before the output file is opened. Refusals travel
 * as EpdError up to the interactive entry point, which shows them. Size formatting, goods item
 * ranges and folder settings are handled here too.
 */
#include "epd/EpdPackage.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "base/AtomicFile.h"
#include "base/Base64.h"
#include "base/Guid.h"
#include "base/Hex.h"
#include "base/IniFile.h"
#include "base/TextCase.h"
#include "documents/XmlChars.h"
#include "epd/ScanZip.h"

namespace kordon::epd {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMessageCaption = "Сообщение";

// The two templates the builder fills. Element order and anything the
// builder does not touch come from here.
constexpr std::string_view kPrimaryTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<DocumentsArchiveRequest>
	<RegNumber></RegNumber>
	<Files>
		<Document id="">
			<Name></Name>
			<DocumentInfo>
				<Column></Column>
				<DocCode></DocCode>
				<DocNumber></DocNumber>
				<DocDate></DocDate>
				<DocType></DocType>
			</DocumentInfo>
			<ItemNumb></ItemNumb>
			<Extension></Extension>
			<Size></Size>
			<MD5></MD5>
			<ZIP></ZIP>
		</Document>
	</Files>
	<Sender>
		<UNP></UNP>
		<Name></Name>
	</Sender>
	<DocType></DocType>
</DocumentsArchiveRequest>
<!--OUTNUMBER: -->
)";

// This form has no RegNumber, Sender or DocType, so for it the builder fills just the outgoing
// number and the Files. Element names here and in the other template must match the names the
// builder looks up: setText and addCData use the element found without a null check.
constexpr std::string_view kRequirementTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<DocumentsArchiveRequirement>
	<Files>
		<Document id="">
			<Name></Name>
			<Extension></Extension>
			<Size></Size>
			<MD5></MD5>
			<ZIP></ZIP>
			<Requirement></Requirement>
		</Document>
	</Files>
</DocumentsArchiveRequirement>
<!--OUTNUMBER: -->
)";

// The width counts bytes, not characters. When the cut would land inside a character, the end
// moves back to where that character starts: "абв" is 6 bytes, and cut to 3 it becomes "а" (2
// bytes).
std::string cut(std::string text, std::size_t width) {
    if (text.size() <= width)
        return text;
    std::size_t end = width;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;  // never split a UTF-8 character
    text.resize(end);
    return text;
}

// Applied wherever a whole row enters the list, so that stored rows keep within the widths.
// setFile changes the path alone and makes its own cut.
EpdRow fitted(EpdRow row) {
    row.Document_DocNumber = cut(std::move(row.Document_DocNumber), kDocNumberWidth);
    row.Document_ItemNumb = cut(std::move(row.Document_ItemNumb), kItemNumbWidth);
    row.Document_Requirement = cut(std::move(row.Document_Requirement), kRequirementWidth);
    row.Document_FileName = cut(std::move(row.Document_FileName), kFileNameWidth);
    return row;
}

// An empty text is not a number, and neither is one with a sign: the range parser relies on both.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives nullopt for an empty text, for trailing characters and for a value beyond 64 bits, so an
// overlong number is rejected instead of wrapping.
std::optional<std::uint64_t> number(std::string_view digits) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

PromptMessage warning(std::string text) {
    return {std::move(text), std::string(kMessageCaption), PromptIcon::Warning, PromptButtons::Ok,
            true};
}

std::string bareName(const std::string& path) {
    return fs::path(path).filename().string();
}

// The extension without its dot, in the case the file has: "scan.PDF" gives "PDF". A name without
// an extension gives an empty text; the test before substr keeps it from being asked for position
// 1 of an empty string.
std::string extensionOf(const std::string& name) {
    std::string extension = fs::path(name).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// The first element of that name in document order.
xmlNode* firstElement(xmlNode* node, std::string_view name) {
    // Searches depth first: a node, then its descendants, then its following siblings. An inner
    // element therefore wins over a later one nearer the root, which makes the order of lookups
    // and removals in packageParts matter.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (name == reinterpret_cast<const char*>(node->name))
            return node;
        if (xmlNode* inner = firstElement(node->children, name))
            return inner;
    }
    return nullptr;
}

void setText(xmlNode* element, const std::string& text) {
    // xmlFreeNode does not detach a node from its parent, so each child is unlinked first;
    // otherwise the element would keep a pointer to freed memory.
    while (element->children) {
        xmlNode* child = element->children;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    // A text node takes the characters literally and the serializer escapes "&" and "<". An empty
    // text leaves the element without children.
    if (!text.empty())
        xmlAddChild(element, xmlNewTextLen(documents::xmlChars(text.c_str()),
                                           static_cast<int>(text.size())));
}

// Appends without clearing, unlike setText, so the element must be empty beforehand.
void addCData(xmlNode* element, const std::string& text) {
    xmlAddChild(element, xmlNewCDataBlock(element->doc, documents::xmlChars(text.c_str()),
                                          static_cast<int>(text.size())));
}

xmlNode* addElement(xmlNode* parent, const char* name, const std::string& text) {
    // Created without content on purpose: xmlNewChild would parse its content argument for entity
    // references, so a bare "&" in a row's text would be mishandled. setText adds it literally.
    xmlNode* element = xmlNewChild(parent, nullptr, documents::xmlChars(name), nullptr);
    setText(element, text);
    return element;
}

xmlNode* addCDataElement(xmlNode* parent, const char* name, const std::string& text) {
    xmlNode* element = xmlNewChild(parent, nullptr, documents::xmlChars(name), nullptr);
    addCData(element, text);
    return element;
}

// Counts the bytes that are not UTF-8 continuation bytes, one per character. The counts of
// consecutive pieces can be added up, wherever the text was split.
std::size_t characterCount(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::string kindCaption(EpdKind kind) {
    return std::string(kind == EpdKind::Primary ? kPrimaryCaption : kOnRequirementCaption);
}

// The inverse of kindCaption. The match is exact, so a caption with different case or extra blanks
// gives nullopt.
std::optional<EpdKind> kindFromCaption(std::string_view caption) {
    if (caption == kPrimaryCaption)
        return EpdKind::Primary;
    if (caption == kOnRequirementCaption)
        return EpdKind::OnRequirement;
    return std::nullopt;
}

// Built on the first call and kept for the life of the process, so the reference stays valid. Some
// codes are written in Cyrillic letters, "ТЗ" for one; retyping them in Latin look-alikes would
// make different strings.
const std::vector<std::string>& declarationTypeChoices() {
    static const std::vector<std::string> choices = {
        "DT", "D4",    "ТЗ", "КТ", "ZVT", "RS", "TD",    "DTEG", "UV",   "ВТ",   "ОТ",    "UD",
        "ZP", "ZVSTZ", "RT", "UZ", "US",  "UP", "KDTEG", "PTD",  "TDTS", "ТМРА", "PTDEG", "KPTDEG"};
    return choices;
}

// ---- the list ----

void EpdDocumentList::append(EpdRow row) {
    // Appending cannot disturb the numbers of earlier rows, so the new row takes the next number
    // and no renumbering is needed.
    row = fitted(std::move(row));
    row.N = std::to_string(rows_.size() + 1);
    rows_.push_back(std::move(row));
}

// The number and the mark belong to the place in the list, not to the new content, so both are
// carried over from the old row. An index past the end throws std::out_of_range.
void EpdDocumentList::replace(std::size_t index, EpdRow row) {
    EpdRow& target = rows_.at(index);
    row = fitted(std::move(row));
    row.N = target.N;
    row.marked = target.marked;
    target = std::move(row);
}

void EpdDocumentList::remove(std::size_t index) {
    // The index must name an existing row; erase does not check it. Later rows move up by one,
    // hence the renumbering.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    renumber();
}

std::size_t EpdDocumentList::removeMarked() {
    std::size_t before = rows_.size();
    std::erase_if(rows_, [](const EpdRow& row) { return row.marked; });
    renumber();
    return before - rows_.size();
}

// Numbers that came with the rows are overwritten from 1 on, while their marks are kept.
void EpdDocumentList::assign(std::vector<EpdRow> rows) {
    rows_.clear();
    for (EpdRow& row : rows)
        rows_.push_back(fitted(std::move(row)));
    renumber();
}

void EpdDocumentList::setMarked(std::size_t index, bool marked) {
    rows_.at(index).marked = marked;
}

void EpdDocumentList::toggleMarkAll() {
    // Unmarks the rows when all are marked already and marks them all otherwise: with 2 of 3
    // marked, the first call marks the third and the next one clears all three.
    const bool all = !rows_.empty() && markedCount() == rows_.size();
    for (EpdRow& row : rows_)
        row.marked = !all;
}

void EpdDocumentList::setAllMarked(bool marked) {
    for (EpdRow& row : rows_)
        row.marked = marked;
}

std::size_t EpdDocumentList::markedCount() const {
    return static_cast<std::size_t>(
        std::count_if(rows_.begin(), rows_.end(), [](const EpdRow& row) { return row.marked; }));
}

// The size is stored as given and not measured here, so the caller must pass the one that belongs
// to the path. sizeSum adds up these stored values.
void EpdDocumentList::setFile(std::size_t index, const std::string& path, double transferSize) {
    EpdRow& row = rows_.at(index);
    row.Document_FileName = cut(path, kFileNameWidth);
    row.Document_FileSizeMb = transferSize;
}

double EpdDocumentList::sizeSum() const {
    double sum = 0;
    for (const EpdRow& row : rows_)
        sum += row.Document_FileSizeMb;
    return sum;
}

void EpdDocumentList::renumber() {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].N = std::to_string(i + 1);
}

// ---- sizes ----

double roundMb(double value) {
    // nearbyint rounds halves to even in the default rounding mode.
    return std::nearbyint(value * 100.0) / 100.0;
}

// In units of 1048576 bytes, rounded to hundredths; -1 when the path is not a regular file or its
// size cannot be read. A file of up to 5242 bytes gives 0 and one of 5243 bytes gives 0.01.
double fileSizeMb(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return -1;
    auto bytes = fs::file_size(file, error);
    if (error)
        return -1;
    return roundMb(static_cast<double>(bytes) / 1048576.0);
}

double transferSizeMb(const fs::path& file) {
    // Scales the size that is already rounded, then rounds again: 2 gives 2.66. The -1 of an
    // unreadable file is passed on unscaled so that callers can still recognise it.
    double size = fileSizeMb(file);
    return size < 0 ? size : roundMb(size * 1.33);
}

std::string formatSize(double value) {
    char text[64];
    // Fifteen significant digits hide binary noise, and the general format drops trailing zeros:
    // 0.1 + 0.2 reads "0.3" and 3.0 reads "3". std::to_chars ignores the locale, so the decimal
    // separator is a point.
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    if (error != std::errc())
        return "0";
    return std::string(text, end);
}

// Adding rounded sizes can leave tiny binary remainders, so the sum is rounded once more before it
// is shown.
std::string formatSizeSum(double value) {
    return formatSize(roundMb(value));
}

// ---- goods item list ----

std::string normaliseItemNumbers(std::string_view items) {
    // Expands ranges into single numbers, in the order given and without removing duplicates: "
    // 1-3, 5,,7-" becomes "1,2,3,5,7". Blanks and control characters go first. The unsigned cast
    // keeps bytes from 0x80 up, which would compare as negative where char is signed.
    std::string compact;
    for (char c : items)
        if (static_cast<unsigned char>(c) > 0x20)
            compact += c;
    std::string out;
    auto add = [&out](std::string_view piece) {
        if (!out.empty())
            out += ',';
        out += piece;
    };
    std::size_t start = 0;
    // The "<=" lets the last piece be handled even when it is empty; start then moves to size + 1
    // and ends the loop. An empty input makes one pass and gives an empty result.
    while (start <= compact.size()) {
        std::size_t comma = compact.find(',', start);
        if (comma == std::string::npos)
            comma = compact.size();
        std::string_view piece = std::string_view(compact).substr(start, comma - start);
        start = comma + 1;
        if (piece.empty())
            continue;
        std::size_t dash = piece.find('-');
        // A piece without a dash is copied as written, with no digit check, so "007" keeps its
        // zeros, while the range "007-008" comes out as "7,8".
        if (dash == std::string_view::npos) {
            add(piece);
            continue;
        }
        std::string_view a = piece.substr(0, dash);
        std::string_view b = piece.substr(dash + 1);
        // An open range stands for its one given end: "5-" and "-5" both give "5". A lone "-"
        // gives "0".
        if (a.empty() && b.empty())
            a = b = "0";
        else if (a.empty())
            a = b;
        else if (b.empty())
            b = a;
        // The split is at the first dash, so "1-2-3" has "2-3" as its second part and the whole
        // piece is dropped here.
        if (!allDigits(a) || !allDigits(b))
            continue;
        auto from = number(a);
        auto to = number(b);
        // Reversed ranges are dropped, as is one that would give more than kMaxRangeLength
        // numbers. The order of the tests matters: the unsigned subtraction is reached with to >=
        // from, so it cannot wrap.
        if (!from || !to || *to < *from || *to - *from >= kMaxRangeLength)
            continue;
        for (std::uint64_t n = *from; n <= *to; ++n)
            add(std::to_string(n));
    }
    return out;
}

// The digest of the name's bytes, not of the file's content: two different scans with the same
// name get the same value. The result is 32 uppercase hex digits.
std::string nameChecksum(std::string_view fileName) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(fileName.data(), fileName.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw EpdError("Не удалось вычислить MD5");
    return toHex(ByteView(digest, length), HexCase::Upper);
}

// ---- validation ----

bool fitsOutgoingNumberComment(std::string_view number) {
    // The number is written into an XML comment, where "--" is forbidden and a final "-" would run
    // into the closing "-->". "12-3" passes; "12--3" and "12-" do not.
    return number.find("--") == std::string_view::npos && !number.ends_with('-');
}

// Stops at the first failure, so the order of the checks decides which message the user sees.
// Notices do not stop it, and those gathered before a failure are returned with it. An empty row
// list passes here; writePackage refuses it.
ValidationResult validatePackage(const EpdHeader& header, const std::vector<EpdRow>& rows) {
    ValidationResult result;
    auto fail = [&result](std::string text) {
        result.failure = warning(std::move(text));
        return result;
    };
    if (!header.kind)
        return fail("Тип ЭПД не указан!");
    if (trimBlanks(header.outgoingNumber).empty())
        return fail("Исходящий № ЭПД не указан!");
    if (!fitsOutgoingNumberComment(header.outgoingNumber))
        return fail(std::string(kOutgoingNumberCommentRefusal));
    const bool primary = *header.kind == EpdKind::Primary;
    if (primary) {
        // A missing UNP is no more than a notice: the package can be built without it, and
        // packageParts then removes the element.
        if (trimBlanks(header.senderUnp).empty())
            result.notices.push_back({"УНП отправителя не указан!", "Предупреждение",
                                      PromptIcon::Information, PromptButtons::Ok, false});
        if (trimBlanks(header.senderName).empty())
            return fail("НАИМЕНОВАНИЕ отправителя  не указано!");
        if (trimBlanks(header.regNumber).empty())
            return fail("Регистрационный № ТД, к которому относится ЭПД, не указан!");
        if (trimBlanks(header.declarationType).empty())
            return fail("Тип ТД, к которому относится ЭПД, не указан!");
    }
    for (const EpdRow& row : rows) {
        // Uses the row's own N, so rows must come numbered, as EpdDocumentList keeps them, for the
        // message to point at the right one.
        const std::string prefix = "Документ №п/п " + row.N + "\r\n";
        auto missing = [](const std::string& field) { return trimBlanks(field).empty(); };
        if (primary) {
            const std::pair<const std::string*, const char*> checks[] = {
                {&row.Document_Column, "Графа ТД не указана!"},
                {&row.Document_DocCode, "Код вида не указан!"},
                {&row.Document_DocNumber, "Номер не указан!"},
                {&row.Document_DocDate, "Дата не указана!"},
                {&row.Document_ItemNumb, "Номера товаров не указаны!"},
                {&row.Document_DocType, "\"Указан в ТД\" не отмечен!"},
            };
            for (const auto& [field, text] : checks)
                if (missing(*field))
                    return fail(prefix + text);
        } else if (missing(row.Document_Requirement)) {
            return fail(prefix + "Номер требования не указан!");
        }
        if (missing(row.Document_FileName))
            return fail(prefix + "Имя файла не указано!");
        std::error_code error;
        if (!fs::is_regular_file(row.Document_FileName, error))
            return fail(prefix + "Файл не существует: " + row.Document_FileName);
        // The size compared is the rounded one, so this refuses a scan of up to 5242 bytes as well
        // as an empty one.
        if (fileSizeMb(row.Document_FileName) == 0)
            return fail("Размер файла 0 Mb!\r\n" + row.Document_FileName);
    }
    return result;
}

// ---- building ----

fs::path packageFileName(const fs::path& folder) {
    // A new GUID goes into each name, so two calls give different paths. A caller that needs the
    // path later must keep it, as writePackage does in BuiltPackage.
    return folder / (newGuid() + "_PD.xml");
}

namespace {

fs::path outputFolderOf(const BuildEnvironment& environment) {
    return environment.outputFolder.empty() ? environment.programFolder
                                            : fs::path(environment.outputFolder);
}

void say(const BuildEnvironment& environment, const std::string& line) {
    if (environment.protocol)
        environment.protocol(line);
}

}  // namespace

namespace {

// The package as it is written: its XML with a placeholder in each ZIP
// element, and the scans' Base64 archives that take their places, so that
// megabytes of Base64 are neither copied into the tree nor out of it.
struct PackageParts {
    // The GUID makes the marker unique to one package, so a header or row text cannot be mistaken
    // for a placeholder.
    std::string marker = "kordon-zip-" + newGuid() + "-";
    std::string skeleton;
    std::vector<std::string> archives;

    std::string placeholder(std::size_t index) const {
        // The closing point ends the index: without it the placeholder of archive 1 would also
        // match the beginning of that of archive 10.
        return marker + std::to_string(index) + ".";
    }
    // The package's bytes, piece by piece in order.
    std::vector<std::string_view> pieces() const {
        // For n archives this gives 2n + 1 views: the XML before each placeholder, the archive in
        // its place, and the rest. They point into skeleton and archives, so the PackageParts
        // object must outlive them unchanged. Searching onward from the last hit relies on
        // placeholders standing in archive order.
        std::vector<std::string_view> out;
        std::size_t from = 0;
        for (std::size_t i = 0; i < archives.size(); ++i) {
            const std::string held = placeholder(i);
            const std::size_t at = skeleton.find(held, from);
            if (at == std::string::npos)
                throw EpdError("Не удалось сформировать XML пакета ЭПД");
            out.emplace_back(skeleton.data() + from, at - from);
            out.emplace_back(archives[i]);
            from = at + held.size();
        }
        out.emplace_back(skeleton.data() + from, skeleton.size() - from);
        return out;
    }
};

PackageParts packageParts(const EpdHeader& header, const std::vector<EpdRow>& rows,
                          const BuildEnvironment& environment) {
    PackageParts parts;
    // Checked again here because packageText comes this way without calling validatePackage.
    if (!fitsOutgoingNumberComment(header.outgoingNumber))
        throw EpdError(std::string(kOutgoingNumberCommentRefusal));
    const EpdKind kind = header.kind.value_or(EpdKind::Primary);
    const std::string_view source =
        kind == EpdKind::Primary ? kPrimaryTemplate : kRequirementTemplate;
    // XML_PARSE_NOBLANKS drops the template's own indentation. libxml2 does not indent elements
    // that have text among their children, so with the blanks kept, the formatted dump below would
    // not lay out the new elements evenly.
    DocPtr doc(xmlReadMemory(source.data(), static_cast<int>(source.size()), "template.xml",
                             "UTF-8", XML_PARSE_NOBLANKS | XML_PARSE_NONET));
    if (!doc)
        throw EpdError("Шаблон пакета ЭПД не читается");
    // The OUTNUMBER comment follows the root element, so it is looked for among the document's own
    // children and not inside the root.
    for (xmlNode* node = doc->children; node; node = node->next) {
        if (node->type == XML_COMMENT_NODE && node->content &&
            std::string_view(reinterpret_cast<const char*>(node->content)).find("OUTNUMBER") !=
                std::string_view::npos) {
            xmlNodeSetContent(node,
                              documents::xmlChars(("OUTNUMBER: " + header.outgoingNumber).c_str()));
            break;
        }
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (kind == EpdKind::Primary)
        setText(firstElement(root, "RegNumber"), header.regNumber);
    xmlNode* files = firstElement(root, "Files");
    // Emptying Files removes the sample Document and must come before the lookups below. The
    // sample has its own Name and DocType earlier in document order, and firstElement would return
    // those instead of the sender's name and the root's DocType.
    setText(files, "");
    if (kind == EpdKind::Primary) {
        setText(firstElement(root, "DocType"), header.declarationType);
        xmlNode* unp = firstElement(root, "UNP");
        if (header.senderUnp.empty()) {
            xmlUnlinkNode(unp);
            xmlFreeNode(unp);
        } else {
            setText(unp, header.senderUnp);
        }
        addCData(firstElement(root, "Name"), header.senderName);
    }

    say(environment, "2. Обработка выбранных файлов");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const EpdRow& row = rows[i];
        const std::string name = bareName(row.Document_FileName);
        const std::string extension = extensionOf(name);
        const std::string upper = toUpperText(extension);
        // A TIFF scan is named ".tif" as often as ".tiff".
        if (upper != "PDF" && upper != "TIFF" && upper != "TIF")
            throw EpdError(name + "недопустимый тип файла", std::string(kMessageCaption),
                           PromptIcon::Warning, true);
        // The size of the scan itself, not of its archive: this is what the Size element will
        // hold.
        const double size = fileSizeMb(row.Document_FileName);
        say(environment, " 2.1. Архивация файла " + name);
        say(environment, "   2.1.1 Архивация через libzip");
        // Left empty when nobody listens for progress. The lambda captures the loop's variables by
        // reference, so it is meant for this one call and must not be kept. The archive appended
        // below gets index i, the same as the placeholder written for this row.
        std::function<void(double)> share;
        if (environment.progress)
            share = [&](double done) { environment.progress(i, rows.size(), done); };
        // Read, deflated and encoded in one pass over the scan.
        appendZippedScanBase64(row.Document_FileName, name, parts.archives.emplace_back(), share);
        say(environment, "Архивация в файл OK");
        say(environment, " 2.2. ZIP архив в кодировке BASE64");
        const std::string md5 = nameChecksum(name);
        say(environment, " 2.3. MD5  для файла");

        // The order of the calls from here on is the order of the elements in the package and
        // follows the template's sample Document; moving a call changes the output format.
        xmlNode* document = xmlNewChild(files, nullptr, documents::xmlChars("Document"), nullptr);
        xmlNewProp(document, documents::xmlChars("id"), documents::xmlChars(newGuid().c_str()));
        addCDataElement(document, "Name", name);
        if (kind == EpdKind::Primary) {
            xmlNode* info =
                xmlNewChild(document, nullptr, documents::xmlChars("DocumentInfo"), nullptr);
            addElement(info, "Column", row.Document_Column);
            addElement(info, "DocCode", row.Document_DocCode);
            addCDataElement(info, "DocNumber", row.Document_DocNumber);
            addElement(info, "DocDate", row.Document_DocDate);
            addElement(info, "DocType", row.Document_DocType);
            const std::string items = normaliseItemNumbers(row.Document_ItemNumb);
            // A text can pass validation and still normalise to nothing, such as "," or "5-2". The
            // element is then left out instead of being written empty.
            if (!items.empty())
                addElement(document, "ItemNumb", items);
        }
        addElement(document, "Extension", extension);
        addElement(document, "Size", formatSize(size));
        addElement(document, "MD5", md5);
        // The placeholder sits inside CDATA, so it is written unchanged and can be found again;
        // the archive that replaces it ends up in that same CDATA section.
        addCDataElement(document, "ZIP", parts.placeholder(i));
        if (kind == EpdKind::OnRequirement)
            addElement(document, "Requirement", row.Document_Requirement);
        say(environment, "");
        if (environment.progress)
            environment.progress(i + 1, rows.size(), 0);
    }

    xmlChar* text = nullptr;
    int length = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &text, &length, "UTF-8", 1);
    if (!text)
        throw EpdError("Не удалось сформировать XML пакета ЭПД");
    // The buffer belongs to libxml2 and must be released with xmlFree, so the text is copied out
    // first.
    parts.skeleton.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    xmlFree(text);
    return parts;
}

}  // namespace

// Joins the whole package in memory, archives included. It neither validates the header and rows
// nor applies the size limit, and no file is written.
std::string packageText(const EpdHeader& header, const std::vector<EpdRow>& rows,
                        const BuildEnvironment& environment) {
    const PackageParts parts = packageParts(header, rows, environment);
    std::string text;
    for (std::string_view piece : parts.pieces())
        text += piece;
    return text;
}

// Does the work without any dialogs: refusals are thrown as EpdError and notices are handed back
// through the pointer, which may be null. The notices are stored before a failure is thrown, so
// the caller has them in both cases.
BuiltPackage writePackage(const EpdHeader& header, const std::vector<EpdRow>& rows,
                          const BuildEnvironment& environment,
                          std::vector<PromptMessage>* notices) {
    say(environment, "Протокол формирования ЭПД ");
    say(environment, "1. Контроль... ");
    ValidationResult validation = validatePackage(header, rows);
    if (notices)
        *notices = validation.notices;
    if (validation.failure)
        throw EpdError(*validation.failure);
    if (rows.empty())
        throw EpdError("Список документов ЭПД пуст: нечего выгружать.");
    say(environment, "Контроль - OK");
    const fs::path folder = outputFolderOf(environment);
    std::error_code error;
    // Checked before the scans are archived, so that a wrong folder is reported without waiting
    // for that work.
    if (!fs::is_directory(folder, error))
        throw EpdError("Такой папки нет. " + folder.string());
    const PackageParts parts = packageParts(header, rows, environment);
    // The pieces are views into parts, so parts has to stay alive until the last write.
    const std::vector<std::string_view> pieces = parts.pieces();
    BuiltPackage built;
    built.file = packageFileName(folder);
    say(environment, "3. Создан файл " + built.file.string());
    std::size_t characters = 0;
    for (std::string_view piece : pieces)
        characters += characterCount(piece);
    // The size is measured in characters, so a Cyrillic letter counts once although it takes two
    // bytes: 1572864 characters give 1.5. The limit is compared with the rounded value, so an
    // excess that rounds away still passes.
    built.sizeMb = roundMb(static_cast<double>(characters) / 1048576.0);
    if (built.sizeMb > kPackageLimitMb)
        throw EpdError("РАЗМЕР XML-файла ДЛЯ ПЕРЕДАЧИ ПРЕВЫШАЕТ  \r\n\r\nДОПУСТИМОЕ ЗНАЧЕНИЕ  " +
                       formatSize(kPackageLimitMb) + " Мб  (" + formatSize(built.sizeMb) + " Мб)");
    built.sizeText = "Размер: " + formatSize(built.sizeMb) + "Mб";
    try {
        AtomicFileWriter file(built.file);
        for (std::string_view piece : pieces)
            file.write(piece);
        file.commit();
    } catch (const FileWriteError& failure) {
        // Rethrown as EpdError so that buildPackage can show a failed write through the same
        // handler as the other refusals.
        throw EpdError(failure.what());
    }
    return built;
}

// The interactive way in: asks, shows notices, writes, and reports the new file. Both a declined
// question and a refusal give nullopt; the refusal has been shown by then, so the caller need not
// report it again.
std::optional<BuiltPackage> buildPackage(const EpdHeader& header, const std::vector<EpdRow>& rows,
                                         const BuildEnvironment& environment) {
    Prompts& prompts = environment.prompts;
    if (!prompts.confirm(Question::WriteEpdPackage, "Выгрузить информацию\r\nв XML файл?",
                         "Внимание!", PromptIcon::Question, true))
        return std::nullopt;
    std::vector<PromptMessage> notices;
    try {
        // Validated here just to show the notices before the long work starts. A failure is not
        // looked at, because writePackage validates again and throws it. The notices returned by
        // that second pass are not shown, so the user sees them once.
        ValidationResult validation = validatePackage(header, rows);
        for (const PromptMessage& notice : validation.notices)
            prompts.show(notice);
        BuiltPackage built = writePackage(header, rows, environment, &notices);
        prompts.inform("Создан файл " + built.file.string(), std::string(kMessageCaption),
                       PromptIcon::Information);
        return built;
    } catch (const EpdError& refusal) {
        prompts.show(refusal.message());
        return std::nullopt;
    }
}

// ---- settings ----

EpdFolders loadEpdFolders(const fs::path& iniFile) {
    // Both folders read as empty texts when their keys are absent. saveEpdFolders writes the same
    // section and keys, so a renamed key must change in both functions.
    IniFile ini = IniFile::load(iniFile);
    return {ini.readString("FILE", "SCAN", ""), ini.readString("FILE", "IN", "")};
}

void saveEpdFolders(const fs::path& iniFile, const EpdFolders& folders) {
    IniFile ini = IniFile::load(iniFile);
    ini.writeString("FILE", "SCAN", folders.scan);
    ini.writeString("FILE", "IN", folders.in);
    ini.save(iniFile);
}

}  // namespace kordon::epd

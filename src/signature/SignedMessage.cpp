#include "signature/SignedMessage.h"

#include "base/AtomicFile.h"
#include "crypto/Cms.h"
#include "documents/CustomsDocument.h"
#include "signature/SigningError.h"

namespace kordon::signature {

namespace fs = std::filesystem;

std::string crLfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 2);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r')
            --lineEnd;
        out.append(text.substr(start, lineEnd - start));
        out += "\r\n";
        start = next;
    }
    return out;
}

fs::path signedMessageContentFile(const fs::path& messageFile) {
    const std::string name = messageFile.filename().string();
    const std::size_t dot = name.find('.');
    const std::string inName =
        dot == std::string::npos ? name + "_in" : name.substr(0, dot) + "_in" + name.substr(dot);
    return messageFile.parent_path() / inName;
}

std::optional<std::string> openSignedMessage(std::string_view text, Prompts& prompts) {
    std::optional<crypto::cms::SignedMessage> message;
    try {
        message.emplace(crypto::cms::SignedMessage::readBase64(text));
    } catch (const crypto::cms::CmsError& failure) {
        // The signer count could not be taken: said, and the opening goes on
        // to the verification, which cannot succeed either.
        prompts.inform(std::string("Ошибка при проверке подписи: ") + failure.what(),
                       std::string(kErrorCaption), PromptIcon::Error);
    }
    if (message && !message->signers().empty()) {
        const crypto::cms::SignerCheck check = crypto::cms::verifySigner(*message, 0);
        if (check.valid && !message->content()->empty())
            return toString(*message->content());
        // A message changed after signing is named so; any other failed
        // check says what failed.
        if (!check.valid)
            prompts.inform(check.signatureMismatch
                               ? std::string("Подпись неверна!")
                               : "Ошибка при проверке подписи: " + check.problem,
                           std::string(kErrorCaption), PromptIcon::Error);
    }
    prompts.inform("Длина pcbDecoded=0", std::string(kErrorCaption), PromptIcon::Error);
    return std::nullopt;
}

std::optional<std::string> openSignedMessageFile(const fs::path& file, Prompts& prompts) {
    std::string text;
    try {
        text = documents::readDocumentFile(file);
    } catch (const documents::DocumentError& failure) {
        prompts.inform(failure.what(), std::string(kErrorCaption), PromptIcon::Error);
        return std::nullopt;
    }
    std::optional<std::string> content = openSignedMessage(text, prompts);
    if (!content)
        return std::nullopt;
    const fs::path output = signedMessageContentFile(file);
    try {
        writeFileAtomically(output, {crLfLines(*content)});
    } catch (const FileWriteError& failure) {
        prompts.inform(failure.what(), std::string(kErrorCaption), PromptIcon::Error);
        return std::nullopt;
    }
    prompts.inform("Сохранено в файле  " + output.string(), std::string(kInformationCaption),
                   PromptIcon::Information);
    return content;
}

std::optional<fs::path> decodeSignedMessageFile(Prompts& prompts) {
    std::optional<std::string> chosen =
        prompts.chooseOpenFile({"", "", "XML files (*.xml)|*.XML|Any|*.*", ""});
    if (!chosen || chosen->empty()) {
        prompts.inform("Файл не выбран ", std::string(kWarningCaption), PromptIcon::Warning);
        return std::nullopt;
    }
    std::error_code ignored;
    if (!fs::is_regular_file(fs::path(*chosen), ignored)) {
        prompts.inform("Файл не существует ", std::string(kErrorCaption), PromptIcon::Error);
        return std::nullopt;
    }
    if (!openSignedMessageFile(fs::path(*chosen), prompts))
        return std::nullopt;
    return signedMessageContentFile(fs::path(*chosen));
}

void installSignedMessageOpener(Prompts& prompts) {
    documents::setSignedMessageOpener([&prompts](const std::string& fileText) {
        return openSignedMessage(fileText, prompts).value_or(std::string());
    });
}

}  // namespace kordon::signature

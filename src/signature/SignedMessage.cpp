#include "signature/SignedMessage.h"

#include "base/AtomicFile.h"
#include "certificates/CertificateChain.h"
#include "crypto/Cms.h"
#include "documents/CustomsDocument.h"
#include "documents/DocumentKind.h"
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

namespace {

// Why the content of a message does not hold what its readers take as signed;
// empty when it does. A content in the envelope of its kind (the service's
// form: the kind's envelope root around one Declarant) must hold nothing else
// beside that Declarant, since readers take the last element of a name and
// would find a second one. A content that is not XML, or not an envelope, is
// left to the reader that takes it.
std::string envelopeProblem(const std::string& content) {
    documents::XmlRead read = documents::readXml(content, "content.xml");
    if (!read.doc)
        return read.entitiesRefused ? read.error.message : std::string();
    xmlNode* root = xmlDocGetRootElement(read.doc.get());
    const documents::DocumentKindFacts& facts =
        documents::kindFacts(documents::detectDocumentKind(root));
    const std::string rootName = documents::qualifiedName(root);
    if (facts.envelopeRoot.empty() || rootName != facts.envelopeRoot)
        return {};
    int declarants = 0;
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = documents::qualifiedName(child);
        if (name != "Declarant" || ++declarants > 1)
            return "Подпись неверна! Сообщение содержит в конверте <" + rootName +
                   "> кроме подписанного Declarant ещё элемент <" + name + ">";
    }
    return {};
}

}  // namespace

// The chain of the message's signer; empty when it holds. The message's own
// certificates may supply the authorities between the signer and the trusted one.
std::string signerChainProblem(const crypto::cms::SignedMessage& message,
                               const crypto::cms::SignerCheck& check, const SignerTrust& trust) {
    std::optional<crypto::Certificate> signer;
    try {
        signer.emplace(crypto::Certificate::fromDer(check.certificate));
    } catch (const crypto::CertificateError& failure) {
        return std::string("Сертификат подписанта не читается: ") + failure.what();
    }
    certificates::TrustStores stores = certificates::trustStoresOf(trust.provider);
    for (ByteView carried : message.certificates()) {
        try {
            stores.intermediates.push_back(crypto::Certificate::fromDer(carried));
        } catch (const crypto::CertificateError&) {
            // A carried certificate that does not read links nothing.
        }
    }
    const certificates::ChainVerdict verdict = certificates::checkCertificateChain(
        *signer, stores,
        check.signingTime.value_or(std::chrono::floor<std::chrono::seconds>(trust.clock.now())));
    if (verdict.holds)
        return {};
    return "Подпись «" + certificates::chainName(*signer) + "» не подтверждена: " + verdict.problem;
}

std::optional<std::string> openSignedMessage(std::string_view text, Prompts& prompts,
                                             const SignerTrust* trust) {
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
        if (check.valid && trust != nullptr) {
            if (const std::string problem = signerChainProblem(*message, check, *trust);
                !problem.empty()) {
                prompts.inform(problem, std::string(kErrorCaption), PromptIcon::Error);
                return std::nullopt;
            }
        }
        if (check.valid && !message->content()->empty()) {
            std::string content = toString(*message->content());
            const std::string problem = envelopeProblem(content);
            if (problem.empty())
                return content;
            prompts.inform(problem, std::string(kErrorCaption), PromptIcon::Error);
            return std::nullopt;
        }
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

std::optional<std::string> openSignedMessageFile(const fs::path& file, Prompts& prompts,
                                                 const SignerTrust* trust) {
    std::string text;
    try {
        text = documents::readDocumentFile(file);
    } catch (const documents::DocumentError& failure) {
        prompts.inform(failure.what(), std::string(kErrorCaption), PromptIcon::Error);
        return std::nullopt;
    }
    std::optional<std::string> content = openSignedMessage(text, prompts, trust);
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

std::optional<fs::path> decodeSignedMessageFile(Prompts& prompts, const SignerTrust* trust) {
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
    if (!openSignedMessageFile(fs::path(*chosen), prompts, trust))
        return std::nullopt;
    return signedMessageContentFile(fs::path(*chosen));
}

void installSignedMessageOpener(Prompts& prompts, const SignerTrust* trust) {
    documents::setSignedMessageOpener([&prompts, trust](const std::string& fileText) {
        return openSignedMessage(fileText, prompts, trust).value_or(std::string());
    });
}

}  // namespace kordon::signature

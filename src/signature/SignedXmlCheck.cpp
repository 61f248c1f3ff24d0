#include "signature/SignedXmlCheck.h"

#include <libxml/tree.h>

#include <chrono>
#include <system_error>

#include "documents/CustomsDocument.h"
#include "documents/XmlChars.h"
#include "signature/SignedXmlApi.h"
#include "signature/SignedXmlComponent.h"
#include "signature/SignerChain.h"
#include "signature/SigningError.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon::signature {

namespace fs = std::filesystem;

namespace {

// The Id of the document's signature, which the component checks.
std::string signatureIdOf(const fs::path& file) {
    std::string signatureId;
    try {
        documents::CustomsDocument document = documents::loadCustomsDocument(file);
        xmlNode* signature = document.find("Signature");
        if (signature == nullptr)
            throw SigningError("Документ не подписан ");
        xmlChar* id = xmlGetProp(signature, documents::xmlChars("Id"));
        signatureId = documents::charsOf(id);
        xmlFree(id);
    } catch (const documents::DocumentError& failure) {
        throw SigningError(failure.what());
    }
    if (signatureId.empty())
        throw SigningError("signatureId=' ");
    return signatureId;
}

}  // namespace

std::optional<int> verifySignedXmlFile(Prompts& prompts, const fs::path& library,
                                       const fs::path& logFolder, const SignerTrust* trust) {
    try {
        std::string loadError;
        std::unique_ptr<SignedXmlComponent> component =
            SignedXmlComponent::load(library, logFolder, loadError);
        if (!component)
            throw SigningError("SignedXml \r\n" + loadError);
        std::optional<std::string> chosen =
            prompts.chooseOpenFile({"", "", "XML files (*.xml)|*.XML|Any|*.*", ""});
        if (!chosen || chosen->empty()) {
            throw SigningError("Не указана информация для проверки  подписи ", PromptIcon::Warning,
                               std::string(kWarningCaption));
        }
        std::error_code ignored;
        if (!fs::is_regular_file(fs::path(*chosen), ignored))
            throw SigningError("Файл не существует 2 ");
        const std::string signatureId = signatureIdOf(fs::path(*chosen));
        // The signed bytes go to the component exactly as they are in the file:
        // writing the document out again in another layout would change the
        // signed text and make every signature look broken.
        std::string bytes;
        try {
            bytes = documents::readDocumentFile(fs::path(*chosen));
        } catch (const documents::DocumentError& failure) {
            throw SigningError(failure.what());
        }
        int code = component->verify(bytes, signatureId, KORDON_SIGNEDXML_OPTIONS);
        if (code == 0 && trust != nullptr) {
            const xmldsig::VerifyResult chained = xmldsig::withSignerChain(
                xmldsig::verifyXmlSignature(bytes, signatureId),
                certificates::trustStoresOf(trust->provider),
                std::chrono::floor<std::chrono::seconds>(trust->clock.now()));
            if (!chained.valid()) {
                prompts.inform("Неверная подпись!\r\n\r\n" + chained.text,
                               std::string(kErrorCaption), PromptIcon::Error);
                return static_cast<int>(chained.code);
            }
        }
        if (code == 0)
            prompts.inform("Подпись верна! ", std::string(kInformationCaption),
                           PromptIcon::Information);
        else
            prompts.inform("Неверная подпись!", std::string(kErrorCaption), PromptIcon::Error);
        return code;
    } catch (const SigningError& stop) {
        stop.show(prompts);
        return std::nullopt;
    }
}

}  // namespace kordon::signature

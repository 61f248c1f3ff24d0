// The SignedXml component: signs and verifies XML signatures with belt-hash
// and bign over Canonical XML 1.0. Keys are found in the software provider
// by the subject key identifier of their certificate. Each call appends a
// line to the day's log "STBCrypt-dd.mm.yyyy.log" in the folder the program
// names (kordon_signedxml_set_log_folder).

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Hex.h"
#include "base/InstallDir.h"
#include "base/OwnerFiles.h"
#include "certificates/CertificateText.h"
#include "crypto/SoftwareProvider.h"
#include "signature/SignedXmlApi.h"
#include "signature/StbCryptText.h"
#include "signature/XmlSignatureSigner.h"
#include "signature/XmlSignatureVerifier.h"

namespace {

using kordon::signature::xmldsig::VerifyCode;

// The code and text of the last call, for the error-text operation. Kept
// process-wide (no thread-local storage in a library loaded at run time).
std::mutex lastMutex;
int lastCode = 0;
std::string lastText;

int finish(int code, std::string text) {
    std::lock_guard<std::mutex> lock(lastMutex);
    lastCode = code;
    lastText = std::move(text);
    return code;
}

// The folder of the day log as the program set it; empty until then.
std::mutex logMutex;
std::string logFolder;

// Appends to the day log, its owner's alone and never through a link
// planted at its place; a log that cannot be written never stops a call.
void log(const std::string& line) {
    std::filesystem::path folder;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        folder = logFolder;
    }
    if (folder.empty())
        folder = kordon::userFoldersOf(kordon::processEnvironment).state / "temp";
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    kordon::OwnerLogFile out(folder / kordon::signature::stbCryptLogName(now));
    (void)out.append(std::string(stamp) + " " + line + "\r\n");
}

std::string codeText(int code) {
    switch (code) {
        case KORDON_SIGNEDXML_BAD_OPTIONS:
            return "Неподдерживаемое значение параметров";
        case KORDON_SIGNEDXML_KEY_NOT_FOUND:
            return "Сертификат с указанным идентификатором ключа (SKI) не найден";
        case KORDON_SIGNEDXML_CONTAINER_NOT_OPENED:
            return "Контейнер ключа не открыт";
        case KORDON_SIGNEDXML_FAILURE:
            return "Внутренняя ошибка компонента подписи";
        default:
            if (code >= 0 && code <= static_cast<int>(VerifyCode::ContentNotCovered))
                return kordon::signature::xmldsig::verifyCodeText(static_cast<VerifyCode>(code));
            return "Неизвестный код ошибки " + std::to_string(code);
    }
}

// Answers the provider's password question through the caller's callback.
class CallbackPrompts final : public kordon::Prompts {
public:
    CallbackPrompts(kordon_signedxml_password_fn password, void* user)
        : password_(password), user_(user) {}
    kordon::PromptAnswer show(const kordon::PromptMessage& message) override {
        shown = message.text;
        return kordon::PromptAnswer::Ok;
    }
    std::optional<std::string> askText(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    // The provider asks for the container password as a secret.
    std::optional<std::string> askSecret(const std::string&, const std::string&) override {
        if (password_ == nullptr)
            return std::nullopt;
        std::vector<char> buffer(1024, '\0');
        if (password_(user_, container.c_str(), buffer.data(), buffer.size()) != 1)
            return std::nullopt;
        std::string text(buffer.data());
        std::fill(buffer.begin(), buffer.end(), '\0');
        return text;
    }
    std::optional<std::string> chooseOpenFile(const kordon::FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const kordon::FileChoice&) override { return {}; }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return {};
    }
    std::string container;
    std::string shown;

private:
    kordon_signedxml_password_fn password_;
    void* user_;
};

std::string normalizedHex(const char* text) {
    std::string result;
    for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
        char c = *at;
        if (c == ' ' || c == '\t')
            continue;
        result += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    }
    return result;
}

}  // namespace

extern "C" {

int kordon_signedxml_verify(const char* xml, size_t xmlLength, const char* signatureId,
                            int options) {
    try {
        if (options != KORDON_SIGNEDXML_OPTIONS)
            return finish(KORDON_SIGNEDXML_BAD_OPTIONS, codeText(KORDON_SIGNEDXML_BAD_OPTIONS));
        if (xml == nullptr)
            xmlLength = 0;
        kordon::signature::xmldsig::VerifyResult result =
            kordon::signature::xmldsig::verifyXmlSignature(
                std::string_view(xml != nullptr ? xml : "", xmlLength),
                signatureId != nullptr ? signatureId : "");
        log("verify Id=\"" + std::string(signatureId != nullptr ? signatureId : "") +
            "\": " + std::to_string(static_cast<int>(result.code)) + " " + result.text);
        return finish(static_cast<int>(result.code), result.text);
    } catch (const std::exception& error) {
        return finish(KORDON_SIGNEDXML_FAILURE, error.what());
    }
}

int kordon_signedxml_sign(const char* providerRoot, const char* xml, size_t xmlLength,
                          const char* keyIdentifier, const char* const* references,
                          size_t referenceCount, int options, kordon_signedxml_password_fn password,
                          void* passwordUser, char** signedXml, size_t* signedLength) {
    try {
        if (signedXml != nullptr)
            *signedXml = nullptr;
        if (signedLength != nullptr)
            *signedLength = 0;
        if (options != KORDON_SIGNEDXML_OPTIONS || signedXml == nullptr || signedLength == nullptr)
            return finish(KORDON_SIGNEDXML_BAD_OPTIONS, codeText(KORDON_SIGNEDXML_BAD_OPTIONS));
        std::vector<std::string> ids;
        for (size_t i = 0; i < referenceCount; ++i)
            ids.emplace_back(references[i] != nullptr ? references[i] : "");

        std::string wanted = normalizedHex(keyIdentifier);
        kordon::crypto::SoftwareProvider provider(
            providerRoot != nullptr && *providerRoot != '\0'
                ? std::filesystem::path(providerRoot)
                : kordon::crypto::SoftwareProvider::defaultRoot());
        std::optional<kordon::crypto::StoredCertificate> found;
        if (auto store = provider.openStore(kordon::crypto::kStoreMy)) {
            for (auto& candidate : store->certificates) {
                std::string identifier = kordon::certificates::certificateKeyIdentifier(candidate);
                if (!wanted.empty() && !identifier.empty() && candidate.keyProvider &&
                    kordon::toHex(kordon::decodeBase64(identifier)) == wanted) {
                    found = std::move(candidate);
                    break;
                }
            }
        }
        if (!found) {
            log("sign: no certificate with SKI " + wanted);
            return finish(KORDON_SIGNEDXML_KEY_NOT_FOUND,
                          codeText(KORDON_SIGNEDXML_KEY_NOT_FOUND) + ": " + wanted);
        }
        CallbackPrompts prompts(password, passwordUser);
        prompts.container = found->keyProvider->containerName;
        std::unique_ptr<kordon::crypto::KeyContext> key;
        try {
            key = provider.acquireContainer(found->keyProvider->containerName,
                                            found->keyProvider->providerType, prompts);
        } catch (const kordon::crypto::CryptoError& error) {
            log("sign: container " + found->keyProvider->containerName + " not opened");
            std::string text = codeText(KORDON_SIGNEDXML_CONTAINER_NOT_OPENED) + ": " +
                               kordon::crypto::cryptoErrorName(error.code());
            if (!prompts.shown.empty())
                text += "\r\n" + prompts.shown;
            return finish(KORDON_SIGNEDXML_CONTAINER_NOT_OPENED, text);
        }
        kordon::signature::xmldsig::SignOutcome outcome = kordon::signature::xmldsig::signXmlText(
            std::string_view(xml != nullptr ? xml : "", xml != nullptr ? xmlLength : 0), ids, *key,
            *found, std::chrono::system_clock::now(), "http://uri.etsi.org/01903/v1.3.2#");
        if (outcome.code != VerifyCode::Valid) {
            log("sign: " + outcome.text);
            return finish(static_cast<int>(outcome.code), outcome.text);
        }
        char* copy = static_cast<char*>(std::malloc(outcome.signedXml.size() + 1));
        if (copy == nullptr)
            return finish(KORDON_SIGNEDXML_FAILURE, codeText(KORDON_SIGNEDXML_FAILURE));
        std::memcpy(copy, outcome.signedXml.data(), outcome.signedXml.size());
        copy[outcome.signedXml.size()] = '\0';
        *signedXml = copy;
        *signedLength = outcome.signedXml.size();
        log("sign: signed #" + (ids.empty() ? std::string() : ids.front()) + " with SKI " + wanted);
        return finish(0, codeText(0));
    } catch (const std::exception& error) {
        return finish(KORDON_SIGNEDXML_FAILURE,
                      codeText(KORDON_SIGNEDXML_FAILURE) + ": " + error.what());
    }
}

size_t kordon_signedxml_error_text(int code, char* buffer, size_t size) {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(lastMutex);
        text = code == lastCode && !lastText.empty() ? lastText : codeText(code);
    }
    if (buffer != nullptr && size > 0) {
        size_t n = std::min(size - 1, text.size());
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

void kordon_signedxml_free(char* text) {
    std::free(text);
}

void kordon_signedxml_set_log_folder(const char* folder) {
    std::lock_guard<std::mutex> lock(logMutex);
    logFolder = folder != nullptr ? folder : "";
}

}  // extern "C"

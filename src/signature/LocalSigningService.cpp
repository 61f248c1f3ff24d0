#include "signature/LocalSigningService.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/AtomicFile.h"
#include "base/Base64.h"
#include "crypto/Cms.h"
#include "crypto/Der.h"
#include "crypto/FileIo.h"
#include "crypto/X509Certificate.h"
#include "signature/SignedMessage.h"
#include "signature/SigningError.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"

namespace kordon::signature {

namespace fs = std::filesystem;

namespace {

constexpr LocalServiceOperationFacts kOperations[] = {
    {LocalServiceOperation::Sign, "sign", "Выработка ЭЦП и создание CMS-структуры", false, true,
     "cms", ".sig"},
    {LocalServiceOperation::SignKta, "sign_kta",
     "Выработка ЭЦП через идентификационную карту (КТА)", false, false, "cok", ".cer"},
    {LocalServiceOperation::SignKtaCmsAc, "sign_kta_cms_ac",
     "Выработка ЭЦП через идентификационную карту (КТА)"
     "и создание CMS-структуры с добавлением атрибутного сертификата",
     true, true, "sig", ".sig"},
    {LocalServiceOperation::SignCmsAc, "sign_cms_ac",
     "Выработка ЭЦП через программу криптопровайдера"
     "с добавлением атрибутного сертификата",
     true, true, "sig", ".sig"},
    {LocalServiceOperation::SignKtaCms, "sign_kta_cms",
     "Выработка ЭЦП через идентификационную карту (КТА)"
     "и создание CMS-структуры",
     false, true, "sig", ".sig"},
};

fs::path withSuffix(const fs::path& file, std::string_view suffix) {
    fs::path result = file;
    result.replace_extension();
    result += std::string(suffix);
    return result;
}

Bytes readInput(const fs::path& file) {
    try {
        return crypto::readWholeFile(file);
    } catch (const crypto::FileIoError&) {
        throw SigningError("Файл не существует " + file.string());
    }
}

void removeIfThere(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace

const LocalServiceOperationFacts& localServiceOperation(LocalServiceOperation operation) {
    for (const LocalServiceOperationFacts& facts : kOperations) {
        if (facts.operation == operation)
            return facts;
    }
    return kOperations[0];
}

std::optional<LocalServiceOperation> localServiceOperationNamed(std::string_view name) {
    for (const LocalServiceOperationFacts& facts : kOperations) {
        if (facts.name == name)
            return facts.operation;
    }
    return std::nullopt;
}

std::string localServiceRequestBody(LocalServiceOperation operation, ByteView data,
                                    ByteView attributeCertificate) {
    const LocalServiceOperationFacts& facts = localServiceOperation(operation);
    std::string body = "{\"data\" : \"" + encodeBase64CryptoApi(data) + "\"";
    if (facts.attributeCertificate)
        body += ",\"AC\" : \"" + encodeBase64CryptoApi(attributeCertificate) + "\"";
    if (facts.isdetach)
        body += ",\"isdetach\": false ";
    body += "}";
    return body;
}

fs::path localServiceResultFile(const fs::path& signedContent, LocalServiceOperation operation) {
    fs::path result = signedContent;
    result.replace_extension(std::string(localServiceOperation(operation).extension));
    return result;
}

fs::path localServiceRequestFile(const fs::path& signedContent) {
    return withSuffix(signedContent, "_request.txt");
}

fs::path localServiceLeftoverFile(const fs::path& signedContent) {
    return withSuffix(signedContent, "_sign.txt");
}

std::optional<Bytes> attributeCertificateHolderSerial(ByteView attributeCertificate) {
    namespace der = crypto::der;
    try {
        const der::Element whole = der::readSingle(attributeCertificate);
        if (whole.tag != der::kSequence)
            return std::nullopt;
        der::Reader certificate(whole.content);
        const der::Element info = certificate.expect(der::kSequence);
        der::Reader fields(info.content);
        fields.expect(der::kInteger);  // version v2
        const der::Element holder = fields.expect(der::kSequence);
        der::Reader holderFields(holder.content);
        if (holderFields.atEnd() || holderFields.peekTag() != der::contextTag(0))
            return std::nullopt;
        der::Reader issuerSerial(holderFields.next().content);
        issuerSerial.expect(der::kSequence);  // the issuer's GeneralNames
        const der::Element serial = issuerSerial.expect(der::kInteger);
        return Bytes(serial.content.begin(), serial.content.end());
    } catch (const der::DerError&) {
        return std::nullopt;
    }
}

std::optional<std::string> checkServiceAnswer(std::string_view answer, ByteView sent,
                                              const ExpectedSigner& signer) {
    std::optional<crypto::cms::SignedMessage> message;
    try {
        message.emplace(crypto::cms::SignedMessage::readBase64(answer));
    } catch (const crypto::cms::CmsError& failure) {
        return std::string("ответ сервиса подписи не является подписанным сообщением: ") +
               failure.what();
    }
    if (message->signers().size() != 1)
        return "в ответе сервиса подписи " + std::to_string(message->signers().size()) +
               " подписей вместо одной";
    const crypto::cms::SignerCheck check = crypto::cms::verifySigner(*message, 0);
    if (!check.valid)
        return "подпись в ответе сервиса подписи неверна: " + check.problem;
    const std::optional<ByteView>& content = message->content();
    if (!content || !std::equal(content->begin(), content->end(), sent.begin(), sent.end()))
        return std::string("сервис подписи подписал не тот документ, что был ему отправлен");
    if (!signer.certificate.empty()) {
        if (!std::equal(check.certificate.begin(), check.certificate.end(),
                        signer.certificate.begin(), signer.certificate.end()))
            return std::string(
                "сервис подписи подписал не тем сертификатом, что выбран для подписи");
        return std::nullopt;
    }
    Bytes signerSerial;
    try {
        signerSerial = crypto::Certificate::fromDer(check.certificate).serialNumber();
    } catch (const std::exception& failure) {
        return std::string("сертификат подписи в ответе сервиса не читается: ") + failure.what();
    }
    if (signer.holderSerial.empty() || signerSerial != signer.holderSerial)
        return std::string(
            "сервис подписи подписал не сертификатом карты, на который выдан "
            "атрибутный сертификат");
    return std::nullopt;
}

LocalServiceCall callLocalSigningService(transport::HttpTransport& transport,
                                         const std::string& baseUrl,
                                         LocalServiceOperation operation,
                                         const fs::path& fileToSign,
                                         const fs::path& attributeCertificateFile,
                                         const ExpectedSigner& signer, Prompts& prompts) {
    const LocalServiceOperationFacts& facts = localServiceOperation(operation);
    const Bytes data = readInput(fileToSign);
    Bytes attributeCertificate;
    ExpectedSigner expected = signer;
    if (facts.attributeCertificate) {
        attributeCertificate = readInput(attributeCertificateFile);
        // Signed with the card: its certificate is the attribute certificate's holder.
        if (expected.certificate.empty())
            expected.holderSerial =
                attributeCertificateHolderSerial(attributeCertificate).value_or(Bytes{});
    }
    const fs::path requestFile = localServiceRequestFile(fileToSign);
    const fs::path resultFile = localServiceResultFile(fileToSign, operation);
    removeIfThere(localServiceLeftoverFile(fileToSign));
    removeIfThere(resultFile);
    try {
        writeFileAtomically(
            requestFile, {localServiceRequestBody(operation, data, attributeCertificate), "\r\n"});
    } catch (const FileWriteError& failure) {
        throw SigningError(failure.what());
    }
    LocalServiceCall call;
    transport::HttpAnswer answer;
    try {
        answer = transport.executeHttpMethod(
            {.URL = baseUrl + std::string(facts.name),
             .Method = "POST",
             .Header = {"Accept:application/json", "Content-Type: application/json"},
             .FileToPost = requestFile});
    } catch (const transport::HttpBodyFileError& failure) {
        removeIfThere(requestFile);
        throw SigningError(failure.what());
    }
    removeIfThere(requestFile);
    call.status = answer.ResultCode;
    call.answer = answer.HTTP_Document;
    if (call.status != 200)
        return call;

    const nlohmann::json json = nlohmann::json::parse(answer.HTTP_DocumentCoding, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        transport::showPlainMessage(prompts, std::string(transport::kJsonObjectFailure));
        return call;
    }
    const auto field = json.find(std::string(facts.answerField));
    if (field == json.end() || !field->is_string()) {
        transport::showPlainMessage(
            prompts, "Отсутствует обязательное поле " + std::string(facts.answerField));
        return call;
    }
    const std::string text = field->get<std::string>();
    if (operation != LocalServiceOperation::SignKta) {
        if (std::optional<std::string> refusal = checkServiceAnswer(text, data, expected)) {
            call.refusal = std::move(*refusal);
            return call;
        }
    }
    try {
        writeFileAtomically(resultFile, crLfLines(text));
    } catch (const FileWriteError& failure) {
        throw SigningError(failure.what());
    }
    if (operation != LocalServiceOperation::SignKta)
        transport::showPlainMessage(prompts, "Подписанный файл создан\r\n" + resultFile.string());
    call.result = resultFile;
    return call;
}

std::string localServiceCallError(const LocalServiceCall& call, Prompts& prompts) {
    // No answer at all: there is no body to read, only the status.
    const std::string_view body = call.answer.empty() ? std::string_view("{}") : call.answer;
    return transport::localServiceErrorText(std::to_string(call.status), body, prompts);
}

}  // namespace kordon::signature

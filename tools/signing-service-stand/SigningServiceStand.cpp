#include "signing-service-stand/SigningServiceStand.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/Base64.h"
#include "base/Hex.h"
#include "base/Prompts.h"
#include "crypto/Bign.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Cms.h"
#include "crypto/SoftwareProvider.h"
#include "signature/LocalSigningService.h"

namespace kordon::stand {

namespace {

using signature::LocalServiceOperation;

// The service never asks anybody: the container password comes from the
// environment (KORDON_PIN) or the card is "not opened".
class SilentPrompts final : public Prompts {
public:
    PromptAnswer show(const PromptMessage&) override { return PromptAnswer::Cancel; }
    std::optional<std::string> askText(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// Error codes of the service's table the stand answers with.
constexpr int kWrongPin2 = 1;
constexpr int kBadPackage = 400;

ServiceAnswer errorAnswer(int code) {
    return {errorStatus(code), nlohmann::json{{"error", std::to_string(code)}}.dump()};
}

std::string normalSerial(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (out.size() > 1 && out.front() == '0')
        out.erase(out.begin());
    return out;
}

// The request's JSON: the Base64 values carry raw line breaks inside their
// strings, which the service ignores, so they are dropped before parsing.
std::optional<nlohmann::json> readBody(const std::string& body) {
    std::string text;
    text.reserve(body.size());
    for (char c : body) {
        if (c != '\r' && c != '\n')
            text += c;
    }
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

std::optional<Bytes> base64Member(const nlohmann::json& json, const char* name) {
    const auto member = json.find(name);
    if (member == json.end() || !member->is_string())
        return std::nullopt;
    try {
        return decodeBase64(member->get<std::string>());
    } catch (const Base64Error&) {
        return std::nullopt;
    }
}

// A key and certificate that no provider holds: the subject and issuer of
// the signer's certificate, another serial number and a fresh key, signed by
// that key itself.
class OwnKey final : public crypto::KeyContext {
public:
    explicit OwnKey(const crypto::Certificate& like) : key_(crypto::bignGenerateKey()) {
        const crypto::BignPublicKey publicKey = crypto::bignPublicKey(key_);
        certificate_ =
            crypto::issueCertificate({.serialNumber = {0x7F, 0x01},
                                      .issuer = like.issuer(),
                                      .subject = like.subject(),
                                      .notBefore = like.notBefore(),
                                      .notAfter = like.notAfter(),
                                      .subjectPublicKey = Bytes(publicKey.begin(), publicKey.end()),
                                      .extensions = {}},
                                     key_);
    }
    const Bytes& certificate() const { return certificate_; }
    const std::string& containerName() const override { return name_; }
    crypto::BignPublicKey publicKey() const override { return crypto::bignPublicKey(key_); }
    crypto::BignSignature signHash(crypto::HashObject& hash) override {
        return crypto::bignSign(key_, hash.value());
    }

private:
    crypto::BignPrivateKey key_;
    Bytes certificate_;
    std::string name_ = "own key";
};

}  // namespace

Bytes withOneDigitChanged(Bytes data) {
    for (std::uint8_t& byte : data) {
        if (byte >= '0' && byte <= '9') {
            byte = byte == '0' ? '1' : '0';
            break;
        }
    }
    return data;
}

int errorStatus(int code) {
    return code == kBadPackage ? 400 : 500;
}

SigningServiceStand::SigningServiceStand(SigningServiceOptions options)
    : options_(std::move(options)), errorCode_(options_.errorCode), forgery_(options_.forgery) {}

SigningServiceStand::~SigningServiceStand() {
    stop();
}

void SigningServiceStand::failWith(std::optional<int> code) {
    std::lock_guard lock(mutex_);
    errorCode_ = code;
}

void SigningServiceStand::forge(ServiceForgery forgery) {
    std::lock_guard lock(mutex_);
    forgery_ = forgery;
}

ServiceAnswer SigningServiceStand::handle(const std::string& operationName,
                                          const std::string& body) {
    const std::optional<LocalServiceOperation> operation =
        signature::localServiceOperationNamed(operationName);
    if (!operation)
        return {404, nlohmann::json{{"error", "404"}}.dump()};
    ServiceForgery forgery = ServiceForgery::None;
    {
        std::lock_guard lock(mutex_);
        if (errorCode_)
            return errorAnswer(*errorCode_);
        forgery = forgery_;
    }
    const signature::LocalServiceOperationFacts& facts =
        signature::localServiceOperation(*operation);
    const std::optional<nlohmann::json> request = readBody(body);
    if (!request)
        return errorAnswer(kBadPackage);
    const std::optional<Bytes> data = base64Member(*request, "data");
    if (!data)
        return errorAnswer(kBadPackage);
    std::optional<Bytes> attributeCertificate;
    if (facts.attributeCertificate) {
        attributeCertificate = base64Member(*request, "AC");
        if (!attributeCertificate || attributeCertificate->empty() ||
            (*attributeCertificate)[0] != 0x30)
            return errorAnswer(kBadPackage);
    }
    if (facts.isdetach) {
        // Only attached signatures are made: the content travels inside.
        const auto detach = request->find("isdetach");
        if (detach != request->end() && (!detach->is_boolean() || detach->get<bool>()))
            return errorAnswer(kBadPackage);
    }

    crypto::SoftwareProvider provider(options_.providerRoot);
    std::optional<crypto::StoreContents> store = provider.openStore(crypto::kStoreMy);
    const crypto::StoredCertificate* signer = nullptr;
    if (store) {
        for (const crypto::StoredCertificate& stored : store->certificates) {
            if (!stored.keyProvider)
                continue;
            if (!options_.certificateSerial.empty() &&
                normalSerial(toHex(stored.certificate.serialNumber())) !=
                    normalSerial(options_.certificateSerial))
                continue;
            signer = &stored;
            break;
        }
    }
    if (signer == nullptr)
        return errorAnswer(9);  // no card, no key: "Идентификационная карта (КТА) не подключена"
    SilentPrompts prompts;
    std::unique_ptr<crypto::KeyContext> key;
    try {
        key = provider.acquireContainer(signer->keyProvider->containerName,
                                        signer->keyProvider->providerType, prompts);
    } catch (const crypto::CryptoError&) {
        return errorAnswer(kWrongPin2);
    }
    const Bytes& certificate = signer->certificate.der();
    if (*operation == LocalServiceOperation::SignKta) {
        // The card's signature of the data, and its public-key certificate.
        crypto::HashObject hash;
        hash.update(*data);
        const crypto::BignSignature signature = key->signHash(hash);
        return {200, nlohmann::json{{"cok", encodeBase64CryptoApi(certificate)},
                                    {"signature", encodeBase64(ByteView(signature))}}
                         .dump()};
    }
    const Bytes content =
        forgery == ServiceForgery::ChangedContent ? withOneDigitChanged(*data) : *data;
    std::optional<OwnKey> own;
    if (forgery == ServiceForgery::OtherCertificate)
        own.emplace(signer->certificate);
    Bytes message;
    try {
        message = crypto::cms::writeSignedData(
            {.content = content,
             .certificate = own ? ByteView(own->certificate()) : ByteView(certificate),
             .attributeCertificate = attributeCertificate,
             .signingTime =
                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())},
            own ? static_cast<crypto::KeyContext&>(*own) : *key);
    } catch (const crypto::cms::CmsError&) {
        return errorAnswer(kBadPackage);
    }
    return {
        200,
        nlohmann::json{{std::string(facts.answerField), encodeBase64CryptoApi(message)}}.dump()};
}

void SigningServiceStand::start() {
    server_ = std::make_unique<httplib::Server>();
    server_->set_payload_max_length(std::size_t{256} * 1024 * 1024);
    server_->Post(R"(/([A-Za-z_]+))",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      ServiceAnswer answer;
                      try {
                          answer = handle(request.matches[1], request.body);
                      } catch (const std::exception&) {
                          answer = {500, nlohmann::json{{"error", "500"}}.dump()};
                      }
                      response.status = answer.status;
                      response.set_content(answer.body, "application/json; charset=utf-8");
                  });
    // The tests' switch: POST /StandAdmin/error?code=N (0 clears).
    server_->Post("/StandAdmin/error",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      int code = 0;
                      try {
                          code = std::stoi(request.get_param_value("code"));
                      } catch (const std::exception&) {
                          response.status = 400;
                          return;
                      }
                      failWith(code == 0 ? std::nullopt : std::optional<int>(code));
                      response.status = 200;
                  });
    port_ = options_.port == 0
                ? server_->bind_to_any_port("127.0.0.1")
                : (server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
    if (port_ <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void SigningServiceStand::stop() {
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string SigningServiceStand::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

}  // namespace kordon::stand

// Opening a 10 MB CMS signed message (Base64 text, as a file holds it: decode,
// read, check the signature of signer 0, take the content) against the bare
// cost of belt-hash of the same message bytes plus one bign verification.
#include <benchmark/benchmark.h>

#include "base/Base64.h"
#include "base/Prompts.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Cms.h"
#include "crypto/SoftwareProvider.h"
#include "signature/SignedMessage.h"

namespace {

using namespace kordon;

// Prompts that must stay silent: a message means the open failed.
class SilentPrompts final : public Prompts {
public:
    PromptAnswer show(const PromptMessage&) override {
        ++messages;
        return PromptAnswer::Ok;
    }
    std::optional<std::string> askText(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    int messages = 0;
};

struct Message {
    Bytes der;
    std::string base64;
    crypto::BignPublicKey publicKey{};
    crypto::BignSignature signature{};
};

const Message& tenMegabytes() {
    static const Message message = [] {
        Message m;
        const crypto::BignPrivateKey key = crypto::bignGenerateKey();
        m.publicKey = crypto::bignPublicKey(key);
        crypto::CertificateTemplate content;
        content.serialNumber = {0x01, 0x02};
        content.issuer = content.subject = {{"2.5.4.3", "Bench", 0}};
        content.notBefore = std::chrono::sys_seconds{std::chrono::seconds(1700000000)};
        content.notAfter = content.notBefore + std::chrono::hours(24 * 365);
        content.subjectPublicKey = Bytes(m.publicKey.begin(), m.publicKey.end());
        const Bytes certificate = crypto::issueCertificate(content, key);
        std::string text = "<DT><Declarant ID=\"a\">";
        while (text.size() < 10 * 1024 * 1024)
            text += "<casdo:GoodsDescriptionText>Товар " + std::to_string(text.size()) +
                    "</casdo:GoodsDescriptionText>";
        text += "</Declarant></DT>";
        const auto signer = crypto::memoryKeyContext("bench", key);
        m.der = crypto::cms::writeSignedData({.content = asBytes(text),
                                              .certificate = certificate,
                                              .attributeCertificate = std::nullopt,
                                              .signingTime = content.notBefore},
                                             *signer);
        m.base64 = encodeBase64CryptoApi(m.der);
        m.signature = crypto::bignSign(key, crypto::BeltHash::digest(m.der));
        return m;
    }();
    return message;
}

void BM_OpenSignedMessage10MB(benchmark::State& state) {
    const Message& m = tenMegabytes();
    SilentPrompts prompts;
    for (auto _ : state) {
        std::optional<std::string> content = signature::openSignedMessage(m.base64, prompts);
        benchmark::DoNotOptimize(content);
    }
    if (prompts.messages != 0)
        state.SkipWithError("the message did not open");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(m.der.size()));
}
BENCHMARK(BM_OpenSignedMessage10MB)->Unit(benchmark::kMillisecond);

// The budget's unit: belt-hash of the message's bytes and one bign verification.
void BM_BeltHashPlusBignVerify10MB(benchmark::State& state) {
    const Message& m = tenMegabytes();
    for (auto _ : state) {
        const crypto::BeltHashValue hash = crypto::BeltHash::digest(m.der);
        benchmark::DoNotOptimize(crypto::bignVerify(m.publicKey, hash, m.signature));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(m.der.size()));
}
BENCHMARK(BM_BeltHashPlusBignVerify10MB)->Unit(benchmark::kMillisecond);

}  // namespace

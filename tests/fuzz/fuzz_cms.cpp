// The CMS reader takes messages from outside (files, the gateway): any bytes,
// as DER or as Base64 text, are read or refused with CmsError, and verifying
// what was read never crashes. With KORDON_CMS_SEED set, a valid signed
// message is written to that file first, a seed that reaches the verifier.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "crypto/CertificateBuilder.h"
#include "crypto/Cms.h"
#include "crypto/SoftwareProvider.h"

namespace {

using namespace kordon;

void writeSeed(const char* file) {
    crypto::BignPrivateKey key{};
    key[0] = 7;
    const crypto::BignPublicKey publicKey = crypto::bignPublicKey(key);
    crypto::CertificateTemplate content;
    content.serialNumber = {0x01, 0x02};
    content.issuer = content.subject = {{"2.5.4.3", "Seed", 0}};
    content.notBefore = std::chrono::sys_seconds{std::chrono::seconds(1700000000)};
    content.notAfter = content.notBefore + std::chrono::hours(24 * 365);
    content.subjectPublicKey = Bytes(publicKey.begin(), publicKey.end());
    const Bytes certificate = crypto::issueCertificate(content, key);
    const auto signer = crypto::memoryKeyContext("seed", key);
    const std::string text = "<DT><Declarant ID=\"a\"><x>1</x></Declarant></DT>";
    const Bytes message = crypto::cms::writeSignedData({.content = asBytes(text),
                                                        .certificate = certificate,
                                                        .attributeCertificate = std::nullopt,
                                                        .signingTime = content.notBefore},
                                                       *signer);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(message.data()),
               static_cast<std::streamsize>(message.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seed = std::getenv("KORDON_CMS_SEED"))
        writeSeed(seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kordon;
    try {
        // DER as it is, and the same bytes taken as Base64 text.
        crypto::cms::SignedMessage message =
            size > 0 && data[0] == '#' ? crypto::cms::SignedMessage::readBase64(std::string_view(
                                             reinterpret_cast<const char*>(data) + 1, size - 1))
                                       : crypto::cms::SignedMessage::read(Bytes(data, data + size));
        for (std::size_t i = 0; i < message.signers().size() && i < 4; ++i)
            (void)crypto::cms::verifySigner(message, i);
    } catch (const crypto::cms::CmsError&) {
    }
    return 0;
}

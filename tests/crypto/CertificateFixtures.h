#pragma once
// Certificates for tests, made with the program's own certificate builder.
// The signature is a fixed filler: readers and store operations never look at
// it; tests that need a real one issue through the test PKI.

#include <chrono>
#include <string>

#include "crypto/CertificateBuilder.h"
#include "crypto/Der.h"

namespace kordon::testing {

inline crypto::CertificateTemplate sampleTemplate() {
    using namespace std::chrono;
    crypto::CertificateTemplate content;
    content.serialNumber = {0x01, 0x02, 0x03, 0x04};
    content.issuer = {{"2.5.4.3", "Республиканский удостоверяющий центр ГосСУОК", 0},
                      {"2.5.4.10", "Kordon", 1},
                      {"2.5.4.6", "BY", 2}};
    content.subject = {{"2.5.4.3", "Иванов Иван Иванович", 0},
                       {"2.5.4.4", "Иванов", 1},
                       {"2.5.4.42", "Иван Иванович", 2},
                       {"2.5.4.6", "BY", 3}};
    content.notBefore = sys_days(2026y / January / 10) + hours(8);
    content.notAfter = sys_days(2027y / March / 5) + hours(23) + minutes(30);
    for (int i = 0; i < 64; ++i)
        content.subjectPublicKey.push_back(static_cast<std::uint8_t>(i + 1));
    return content;
}

inline Bytes fillerSignature() {
    return Bytes(48, 0x5A);
}

inline Bytes buildCertificate(const crypto::CertificateTemplate& content) {
    return crypto::assembleCertificate(crypto::buildToBeSigned(content), fillerSignature());
}

inline crypto::Certificate makeCertificate(const crypto::CertificateTemplate& content) {
    return crypto::Certificate::fromDer(buildCertificate(content));
}

}  // namespace kordon::testing

// Any bytes either parse as a certificate or are refused with CertificateError;
// every reader of a parsed certificate must work on whatever it holds.
#include <cstddef>
#include <cstdint>

#include "certificates/CertificateSelection.h"
#include "certificates/CertificateText.h"
#include "crypto/X509Certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kordon;
    crypto::StoredCertificate stored;
    try {
        stored.certificate = crypto::Certificate::fromDer(ByteView(data, size));
    } catch (const crypto::CertificateError&) {
        return 0;
    }
    const crypto::Certificate& certificate = stored.certificate;
    std::string serial = certificateSerialText(certificate);
    if (certificateSerialDecimal(certificate).empty())
        __builtin_trap();
    (void)certificateIssuerName(certificate);
    (void)certificateSubjectAttribute(certificate, "SN");
    (void)certificateTaxNumber(certificate);
    (void)certificatePosition(certificate);
    (void)certificateKeyIdentifier(stored);
    (void)certificateLine(certificate);
    (void)certificateInfoText(stored);
    (void)certificate.hasBignKey();
    // What was parsed must parse again to the same serial.
    if (certificateSerialText(crypto::Certificate::fromDer(certificate.der())) != serial)
        __builtin_trap();
    return 0;
}

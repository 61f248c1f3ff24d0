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
    std::string serial = certificates::certificateSerialText(certificate);
    if (certificates::certificateSerialDecimal(certificate).empty())
        __builtin_trap();
    (void)certificates::certificateIssuerName(certificate);
    (void)certificates::certificateSubjectAttribute(certificate, "SN");
    (void)certificates::certificateTaxNumber(certificate);
    (void)certificates::certificatePosition(certificate);
    (void)certificates::certificateKeyIdentifier(stored);
    (void)certificates::certificateLine(certificate);
    (void)certificates::certificateInfoText(stored);
    (void)certificate.hasBignKey();
    // What was parsed must parse again to the same serial.
    if (certificates::certificateSerialText(crypto::Certificate::fromDer(certificate.der())) !=
        serial)
        __builtin_trap();
    return 0;
}

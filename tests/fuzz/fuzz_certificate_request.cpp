// Certificate requests from outside (kordon-pki issue --request, a request
// brought back to be checked): any bytes, DER or PEM, either give a subject
// and a valid bign key or are refused with CertificateRequestError naming
// what is wrong; nothing else may escape and nothing may crash.
#include <cstddef>
#include <cstdint>

#include "crypto/Bign.h"
#include "crypto/CertificateRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const kordon::crypto::ReadCertificateRequest request =
            kordon::crypto::readCertificateRequest(kordon::ByteView(data, size));
        // A request passes only with its own signature, so its key is a valid one.
        if (!kordon::crypto::bignIsValidPublicKey(request.publicKey))
            __builtin_trap();
    } catch (const kordon::crypto::CertificateRequestError& error) {
        if (error.what()[0] == '\0')
            __builtin_trap();
    }
    return 0;
}

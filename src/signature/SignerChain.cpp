/*
 * Downgrades a valid verification result when the signer's certificate cannot be chained to the
 * trust stores at the given moment.
 */
#include "signature/SignerChain.h"

#include "base/Bytes.h"

namespace kordon::signature::xmldsig {

VerifyResult withSignerChain(VerifyResult result, const certificates::TrustStores& stores,
                             std::chrono::sys_seconds moment) {
    // An invalid result keeps the code and text that explain it.
    if (!result.valid())
        return result;
    try {
        const crypto::Certificate signer =
            crypto::Certificate::fromDer(asBytes(result.signerCertificate));
        const certificates::ChainVerdict verdict =
            certificates::checkCertificateChain(signer, stores, moment);
        if (verdict.holds)
            return result;
        result.code = VerifyCode::ChainNotTrusted;
        result.text =
            "Подпись «" + certificates::chainName(signer) + "» не подтверждена: " + verdict.problem;
    } catch (const crypto::CertificateError& failure) {
        // An undecodable certificate leaves no chain to judge, so it gets CertificateMissing
        // rather than ChainNotTrusted.
        result.code = VerifyCode::CertificateMissing;
        result.text = std::string("Сертификат подписи не читается: ") + failure.what();
    }
    return result;
}

}  // namespace kordon::signature::xmldsig

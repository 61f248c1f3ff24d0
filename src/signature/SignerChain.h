#pragma once

// A valid XML signature's signer checked against trusted certificates: the
// chain of the certificate in KeyInfo, at the moment given.

#include <chrono>

#include "certificates/CertificateChain.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon::signature::xmldsig {

// `result` as it is when it is not valid or the chain holds; otherwise
// ChainNotTrusted with the signer's name and the failing link.
VerifyResult withSignerChain(VerifyResult result, const certificates::TrustStores& stores,
                             std::chrono::sys_seconds moment);

}  // namespace kordon::signature::xmldsig

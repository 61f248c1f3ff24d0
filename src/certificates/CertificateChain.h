#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "crypto/Provider.h"
#include "crypto/X509Certificate.h"

// The checked chain of a signer's certificate: from the signer through the
// authorities that issued it to a certificate the user trusts (the store
// "ROOT"), each link's bign signature checked, each certificate valid at the
// moment of signing, every issuer an authority, the signer's key meant for
// signing, and none of them on its issuer's revocation list.
namespace kordon::certificates {

// What a chain is built from.
struct TrustStores {
    std::vector<crypto::Certificate> trusted;  // the anchors ("ROOT")
    std::vector<crypto::Certificate>
        intermediates;  // authorities found elsewhere ("CA", a message)
    std::vector<crypto::RevocationListFile> revocationLists;
};

// The provider's stores: "ROOT" as the anchors, "CA" as the intermediates,
// and its revocation lists.
TrustStores trustStoresOf(const crypto::CryptoProvider& provider);

// Trust anchors given as DER certificates (a policy's list of authorities);
// ones that do not read are left out.
TrustStores trustStoresOf(const std::vector<Bytes>& trustedAuthorities);

struct ChainVerdict {
    bool holds = false;
    // The signer first, then each issuer found, as far as the chain was built.
    std::vector<crypto::Certificate> chain;
    std::string problem;  // the failing link in the user's words; empty when it holds
};

// Checks the chain of `signer` at `moment`.
ChainVerdict checkCertificateChain(const crypto::Certificate& signer, const TrustStores& stores,
                                   std::chrono::sys_seconds moment);

// The name a certificate is shown by in the chain's messages: its CN, else
// the whole subject.
std::string chainName(const crypto::Certificate& certificate);

}  // namespace kordon::certificates

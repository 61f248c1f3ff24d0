#pragma once

// Signing an XML document in place the standard way: the Signature element
// goes in as the last child of the root, and every digest is taken over the
// Canonical XML 1.0 form of its fragment inside the finished document, so
// that any standard verifier computes the same bytes.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/Provider.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon::signature::xmldsig {

struct SignOutcome {
    VerifyCode code = VerifyCode::Valid;  // NotWellFormed, ReferenceNotFound or Valid
    std::string text;                     // what went wrong
    std::string signedXml;                // UTF-8, the whole document
};

// Signs the elements whose ID/Id equal `referenceIds` (the first one also
// names the signature: "SID-" + id, its Object "TSID-" + id) with `key`;
// KeyInfo describes `certificate`.
SignOutcome signXmlText(std::string_view xml, const std::vector<std::string>& referenceIds,
                        crypto::KeyContext& key, const crypto::StoredCertificate& certificate,
                        std::chrono::system_clock::time_point signingTime,
                        std::string_view signingTimeNamespace);

}  // namespace kordon::signature::xmldsig

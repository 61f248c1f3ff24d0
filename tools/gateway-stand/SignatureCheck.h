#pragma once
// The customs side's check of a signed document. The XML signature itself is
// verified by the program's verifier (Canonical XML 1.0 in document context,
// belt-hash digests, bign over SignedInfo with the key of the certificate in
// KeyInfo); on top of it the stand applies customs policy: exactly one
// signature, the business content covered by it and nothing unsigned beside
// it, and the signer's certificate issued by a trusted authority, valid at the
// moment of the check and carrying the user's УНП.

#include <libxml/tree.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

namespace kordon::stand {

struct SignatureProblem {
    std::string code;   // short code of the problem for the protocol
    std::string field;  // the element concerned
    std::string text;   // Russian description
};

struct XmlSignatureResult {
    bool valid = false;
    std::vector<SignatureProblem> problems;
    Bytes signerCertificate;  // DER from KeyInfo, when one was found
};

// Checks the signature of the document `xml`, which `doc` holds parsed as it
// came. `signedElementNames` are the qualified names of the elements that may
// carry the business content; one Reference must cover the last such element
// (or a `Declarant` child of the root), so that nothing a reader looks at lies
// outside the signature.
XmlSignatureResult checkXmlSignature(std::string_view xml, xmlDoc* doc,
                                     const std::vector<std::string>& signedElementNames);

struct CertificateCheck {
    std::vector<SignatureProblem> problems;
    std::string taxNumber;  // УНП found in the certificate
};

// The signer's certificate against the trusted authorities' certificates (DER),
// at `now`; and its УНП against `expectedUnp`.
CertificateCheck checkSignerCertificate(ByteView certificateDer,
                                        const std::vector<Bytes>& trustedAuthorities,
                                        std::chrono::system_clock::time_point now,
                                        const std::string& expectedUnp);

}  // namespace kordon::stand

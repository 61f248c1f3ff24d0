#pragma once
// Verification of the enveloped XML signature of a customs document, as the
// receiving side does it: each Reference's element is brought into standard
// Canonical XML 1.0 in the context of the whole document and digested with
// belt-hash; so is SignedInfo, whose bign signature is verified with the key
// of the certificate in KeyInfo. Then the certificate itself: issued by a
// trusted authority, valid at the moment of the check, carrying the УНП.
//
// Every missing piece of the crypto layer (a function that is not there yet)
// makes the check fail with "cannot be verified": nothing passes unverified.

#include <libxml/tree.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"

namespace kordon::stand {

inline constexpr const char* kXmlDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* kC14nAlgorithm = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr const char* kBignWithHbeltAlgorithm =
    "http://www.w3.org/2001/04/xmldsig-more#bign-with-hbelt";
inline constexpr const char* kHbeltAlgorithm = "http://www.w3.org/2001/04/xmldsig-more#hbelt";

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

// Standard Canonical XML 1.0 (without comments) of `element` and its subtree,
// in the context of its document (inherited namespace declarations included).
std::string canonicalizeInContext(xmlDoc* doc, xmlNode* element);

// Checks the signature of `doc`. `signedElementNames` are the qualified names
// of the elements that may carry the business content; one Reference must
// cover the last such element (or a `Declarant` that is the root's only other
// child), so that nothing a reader looks at lies outside the signature.
XmlSignatureResult verifyXmlSignature(xmlDoc* doc,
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

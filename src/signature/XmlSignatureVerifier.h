#pragma once

// Checking an XML signature (XMLDSig) made with the national algorithms:
// Canonical XML 1.0 of every referenced fragment in the context of its
// document, belt-hash digests, a bign signature over the canonical
// SignedInfo, the key from the certificate in KeyInfo. XML bytes in, a
// result code and its text out; no provider, store or window is involved.

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace kordon::signature::xmldsig {

inline constexpr std::string_view kDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view kC14n10 = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr std::string_view kC14n10WithComments =
    "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
inline constexpr std::string_view kEnvelopedSignature =
    "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr std::string_view kBignWithHbelt =
    "http://www.w3.org/2001/04/xmldsig-more#bign-with-hbelt";
inline constexpr std::string_view kHbelt = "http://www.w3.org/2001/04/xmldsig-more#hbelt";

// The outcome of a check. The numbers are stable: the SignedXml component
// returns them to its callers.
enum class VerifyCode : int {
    Valid = 0,
    NotWellFormed = 1,       // the text is not a well-formed XML document
    SignatureNotFound = 2,   // no Signature (with that Id) in the document
    MalformedSignature = 3,  // SignedInfo incomplete or an algorithm we do not know
    ReferenceNotFound = 4,   // a Reference URI names no element, or several
    DigestMismatch = 5,      // a referenced fragment changed
    SignatureInvalid = 6,    // SignatureValue does not verify over SignedInfo
    CertificateMissing = 7,  // no certificate in KeyInfo, or one that cannot be read
    ContentNotCovered = 8,   // the signed fragment or the Signature is not where the
                             // document's kind puts them: readers would take unsigned content
    ChainNotTrusted = 9,     // the signature holds, its signer's certificate chain does not
};

struct VerifyResult {
    VerifyCode code = VerifyCode::Valid;
    std::string text;  // what went wrong, in Russian; "Подпись верна" for a valid one
    std::string reference;          // the URI of the failing Reference, when one failed
    std::string signerCertificate;  // the DER of the certificate in KeyInfo, for a valid signature
    bool valid() const { return code == VerifyCode::Valid; }
};

// Checks the signature whose Id is `signatureId` (any Id when empty: then the
// first Signature element of the document is checked). Besides the digests
// and the signature value, a signature counts only when it covers what the
// program reads: the Signature is the last element of the root, and the first
// Reference names the signed fragment of the document's kind at its place
// (the envelope's Declarant, the root's first element; or the element of a
// document kept whole that the program finds by its name), with nothing else
// beside it in an envelope. Reference IDs must be unique in the document.
VerifyResult verifyXmlSignature(std::string_view xml, std::string_view signatureId = {});

// The general text of a code.
std::string verifyCodeText(VerifyCode code);

// Canonical XML 1.0 of `element` and everything below it as part of `doc`:
// the namespace declarations in scope on it are rendered on it, as the
// receiving side computes them. `excluded` (with its subtree) is left out,
// for the enveloped-signature transform. Empty on a libxml2 failure.
std::string canonicalSubtree(xmlDoc* doc, const xmlNode* element, bool withComments = false,
                             const xmlNode* excluded = nullptr);

// The element whose "ID" or "Id" attribute equals `id`; nullptr when none
// does or when more than one does (a reference must be unambiguous).
xmlNode* findElementById(xmlDoc* doc, std::string_view id);

}  // namespace kordon::signature::xmldsig

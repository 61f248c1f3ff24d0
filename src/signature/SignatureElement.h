#pragma once

// The pieces of the Signature element both signing modes write: SignedInfo
// with its references, KeyInfo with the certificate's data, the Object with
// the signing time, and the text forms of their values.

#include <libxml/tree.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "crypto/Provider.h"

namespace kordon::signature {

// The signing-time element's namespace when the settings name none.
inline constexpr std::string_view kDefaultSigningTimeNamespace =
    "http://uri.etsi.org/01903/v1.3.2#";

// What KeyInfo carries about the signer's certificate.
struct KeyInfoTexts {
    std::string issuerName;           // X.500 string
    std::string serialDecimal;        // the serial number as a decimal integer
    std::string keyIdentifierBase64;  // subject key identifier, one line
    std::string certificateBase64;    // DER, one line
};
KeyInfoTexts keyInfoTextsOf(const crypto::StoredCertificate& certificate);

struct ReferenceEntry {
    std::string uri;         // "#id"
    std::string digest;      // Base64, 44 characters (empty while not yet computed)
    bool enveloped = false;  // adds the enveloped-signature transform
};

// Appends an element named `name` in namespace `ns` (may be null) with the
// text `text` (none when empty) as the last child of `parent`.
xmlNode* appendElement(xmlNode* parent, xmlNs* ns, const char* name, std::string_view text = {});

// Fills `signedInfo` (an element in the XMLDSig namespace `ns`) with the
// canonicalization and signature methods and one Reference per entry.
// Returns the DigestValue elements in the order of the entries.
std::vector<xmlNode*> fillSignedInfo(xmlNode* signedInfo, xmlNs* ns,
                                     const std::vector<ReferenceEntry>& references);

// Appends KeyInfo / X509Data with issuer and serial, SKI and certificate.
void appendKeyInfo(xmlNode* signature, xmlNs* ns, const KeyInfoTexts& texts);

// Fills `object` with SignatureProperties / SignatureProperty (Target
// "SID-" + id) / SigningTime in its own default namespace.
void fillObject(xmlNode* object, xmlNs* ns, std::string_view baseId, std::string_view signingTime,
                std::string_view signingTimeNamespace);

// The signing time in UTC: "2024-07-05T09:03:07.1230000Z" (seven fraction digits).
std::string signingTimeText(std::chrono::system_clock::time_point moment);

// Base64 with a CR LF after every 64 characters and no final line break.
std::string signatureValueText(ByteView signature);

// The digest text: Base64 of the 32 bytes, 44 characters.
std::string digestText(ByteView digest);

}  // namespace kordon::signature

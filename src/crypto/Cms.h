#pragma once
// CMS signed-data messages (RFC 5652) with the national algorithms: the
// content carried inside the message (id-data), belt-hash as the digest
// algorithm, bign-with-hbelt as the signature algorithm, the signed
// attributes content type, message digest and signing time, the signer's
// certificate and optionally an attribute certificate (RFC 5755) beside it.
// The structures are written and walked with the DER codec of this layer;
// the arithmetic is belt and bign.

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "crypto/Bign.h"
#include "crypto/Provider.h"

namespace kordon::crypto::cms {

inline constexpr std::string_view kSignedDataOid = "1.2.840.113549.1.7.2";
inline constexpr std::string_view kDataOid = "1.2.840.113549.1.7.1";
inline constexpr std::string_view kContentTypeOid = "1.2.840.113549.1.9.3";
inline constexpr std::string_view kMessageDigestOid = "1.2.840.113549.1.9.4";
inline constexpr std::string_view kSigningTimeOid = "1.2.840.113549.1.9.5";

// What a message read from outside may be: its DER at most this long, and
// its elements nested at most this deep (a certificate needs about ten).
inline constexpr std::size_t kMaxMessageSize = std::size_t{128} * 1024 * 1024;
inline constexpr std::size_t kMaxDepth = 32;
// The longest Base64 text of such a message: four characters for every three
// bytes, and a line break (CR LF) after every 64 characters on top.
inline constexpr std::size_t kMaxMessageBase64Size =
    (kMaxMessageSize + 2) / 3 * 4 + ((kMaxMessageSize + 2) / 3 * 4 / 64 + 1) * 2;

// Bytes that are not a signed-data message this reader takes; the text says
// what is wrong, in the words shown to the user.
class CmsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Writing -------------------------------------------------------------

struct SignedDataInput {
    ByteView content;                           // carried inside the message
    ByteView certificate;                       // the signer's certificate (DER)
    std::optional<Bytes> attributeCertificate;  // DER of an RFC 5755 attribute certificate
    std::chrono::sys_seconds signingTime{};
};

// The DER of a ContentInfo holding the signed data, signed by `key`, whose
// public key must be the certificate's. Throws CmsError for a certificate
// that cannot be read or does not hold the key.
Bytes writeSignedData(const SignedDataInput& input, KeyContext& key);

// ---- Reading -------------------------------------------------------------

struct SignerInfo {
    ByteView issuer;        // the DER of the issuer's Name
    ByteView serialNumber;  // the INTEGER's content octets
    std::string digestAlgorithm;
    std::string signatureAlgorithm;
    ByteView signedAttributes;  // the whole [0] element; empty when there are none
    ByteView signature;
};

// A message read out of its DER. The views point into `der()`; the object
// can be moved but not copied.
class SignedMessage {
public:
    // Throws CmsError for bytes that are not one well-formed signed-data
    // message, that exceed kMaxMessageSize or nest deeper than kMaxDepth.
    static SignedMessage read(Bytes der);
    // Base64 text (line breaks and blanks ignored) of the DER. A text longer
    // than kMaxMessageBase64Size is refused before it is decoded.
    static SignedMessage readBase64(std::string_view text);

    SignedMessage(SignedMessage&&) = default;
    SignedMessage& operator=(SignedMessage&&) = default;
    SignedMessage(const SignedMessage&) = delete;
    SignedMessage& operator=(const SignedMessage&) = delete;

    const Bytes& der() const { return der_; }
    const std::string& contentType() const { return contentType_; }
    // The encapsulated content; nullopt for a detached signature.
    const std::optional<ByteView>& content() const { return content_; }
    const std::vector<ByteView>& certificates() const { return certificates_; }
    // The DER of each v2 attribute certificate, with its SEQUENCE tag back in place.
    const std::vector<Bytes>& attributeCertificates() const { return attributeCertificates_; }
    const std::vector<SignerInfo>& signers() const { return signers_; }

private:
    SignedMessage() = default;
    Bytes der_;
    std::string contentType_;
    std::optional<ByteView> content_;
    std::vector<ByteView> certificates_;
    std::vector<Bytes> attributeCertificates_;
    std::vector<SignerInfo> signers_;
};

// The check of one signer's signature over the content.
struct SignerCheck {
    bool valid = false;
    std::string problem;  // why not, in the user's words
    // The message was changed after signing: the content does not match its
    // signed digest, or the signature does not hold. Other problems (an
    // unknown algorithm, no certificate) say nothing about the content.
    bool signatureMismatch = false;
    ByteView certificate;  // the signer's certificate found in the message
    std::optional<std::chrono::sys_seconds> signingTime;
};

// Verifies signer `index`: its certificate is taken from the message (by
// issuer and serial number), the message digest attribute must be the
// belt-hash of the content and the content type attribute the content's type,
// and the bign signature over the signed attributes (or over the content's
// hash when there are none) must hold under the certificate's key. The
// certificate's chain and validity are not examined here.
SignerCheck verifySigner(const SignedMessage& message, std::size_t index);

}  // namespace kordon::crypto::cms

#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

namespace kordon::crypto {

// Object identifiers of the national algorithms as certificates carry them.
inline constexpr std::string_view kBignPubkeyOid = "1.2.112.0.2.0.34.101.45.2.1";
inline constexpr std::string_view kBignCurve256v1Oid = "1.2.112.0.2.0.34.101.45.3.1";
inline constexpr std::string_view kBignWithHbeltOid = "1.2.112.0.2.0.34.101.45.12";

// Extensions and name attributes the program reads.
inline constexpr std::string_view kSubjectKeyIdentifierOid = "2.5.29.14";
inline constexpr std::string_view kTaxNumberOid = "1.2.112.1.2.1.1.1.1.2";  // УНП
inline constexpr std::string_view kPositionOid = "1.2.112.1.2.1.1.5.1";     // Должность

// Raised for bytes that are not a certificate; the message says what is wrong.
class CertificateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One attribute of a distinguished name, in stored order. Attributes of one
// multi-valued relative name share `rdnIndex`.
struct NameAttribute {
    std::string oid;    // dotted
    std::string value;  // UTF-8
    int rdnIndex = 0;
};

struct CertificateExtension {
    std::string oid;
    bool critical = false;
    Bytes value;  // the DER of the extension's own value (inside the OCTET STRING)
};

// A parsed X.509 certificate. Parsing goes through OpenSSL's ASN.1 layer,
// which keeps algorithms it does not know (bign) as opaque identifiers, so
// certificates with bign keys parse like any other.
class Certificate {
public:
    // Throws CertificateError for anything but exactly one DER certificate.
    static Certificate fromDer(ByteView der);

    const Bytes& der() const { return der_; }
    // The serial number's INTEGER content octets, most significant first, as
    // stored (a leading zero sign byte included).
    const Bytes& serialNumber() const { return serial_; }
    const std::vector<NameAttribute>& issuer() const { return issuer_; }
    const std::vector<NameAttribute>& subject() const { return subject_; }
    std::chrono::sys_seconds notBefore() const { return notBefore_; }
    std::chrono::sys_seconds notAfter() const { return notAfter_; }
    const std::string& signatureAlgorithmOid() const { return signatureAlgorithm_; }
    const std::string& publicKeyAlgorithmOid() const { return publicKeyAlgorithm_; }
    // The named-curve parameter of the key's algorithm; empty when absent or not an OID.
    const std::string& publicKeyParametersOid() const { return publicKeyParameters_; }
    // The subject public key's bits (the BIT STRING content without its unused-bits byte).
    const Bytes& publicKey() const { return publicKey_; }
    const std::vector<CertificateExtension>& extensions() const { return extensions_; }
    const CertificateExtension* findExtension(std::string_view oid) const;
    // The DER of the signed part and the signature's bits.
    ByteView toBeSigned() const;
    const Bytes& signature() const { return signature_; }

    // Whether the key is a bign key on bign-curve256v1 of the right size.
    bool hasBignKey() const;

private:
    Bytes der_;
    Bytes serial_;
    std::vector<NameAttribute> issuer_;
    std::vector<NameAttribute> subject_;
    std::chrono::sys_seconds notBefore_{};
    std::chrono::sys_seconds notAfter_{};
    std::string signatureAlgorithm_;
    std::string publicKeyAlgorithm_;
    std::string publicKeyParameters_;
    Bytes publicKey_;
    std::vector<CertificateExtension> extensions_;
    std::size_t tbsOffset_ = 0;
    std::size_t tbsLength_ = 0;
    Bytes signature_;
};

// The attributes of a DER Name (as a certificate's issuer and subject are
// read); throws CertificateError for bytes that are not exactly one Name.
std::vector<NameAttribute> parseName(ByteView nameDer);

}  // namespace kordon::crypto

#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "crypto/Bign.h"
#include "crypto/X509Certificate.h"

namespace kordon::crypto {

// What a certification authority puts into a certificate. The serial number
// is given as the INTEGER's content octets so that its stored length is
// exactly what the caller chose.
struct CertificateTemplate {
    Bytes serialNumber;
    std::vector<NameAttribute> issuer;   // stored in this order
    std::vector<NameAttribute> subject;  // stored in this order
    std::chrono::sys_seconds notBefore{};
    std::chrono::sys_seconds notAfter{};
    Bytes subjectPublicKey;  // 64 bytes of a bign public key
    std::vector<CertificateExtension> extensions;
};

// The e-mail address attribute of a name (PKCS#9), stored as an IA5String.
inline constexpr std::string_view kEmailAddressOid = "1.2.840.113549.1.9.1";

// A distinguished name: the attributes in the order given, those of one
// rdnIndex in one relative name; C and serialNumber are PrintableStrings, the
// e-mail address an IA5String, everything else UTF8String.
Bytes encodeName(const std::vector<NameAttribute>& name);
// SubjectPublicKeyInfo of a bign key on bign-curve256v1 (64 octets x || y).
Bytes bignSubjectPublicKeyInfo(ByteView publicKey);
// Extensions ::= SEQUENCE OF Extension.
Bytes encodeExtensions(const std::vector<CertificateExtension>& extensions);

// The DER of the certificate's signed part (version 3, bign-with-hbelt,
// a bign-pubkey key on bign-curve256v1). Throws der::DerError for values DER
// cannot carry (a malformed serial, an OID that is not dotted text).
Bytes buildToBeSigned(const CertificateTemplate& content);

// The certificate: the signed part, the algorithm and the 48-byte signature.
Bytes assembleCertificate(ByteView toBeSigned, ByteView signature);

// Signs the signed part with bign over its belt-hash and assembles the result.
Bytes issueCertificate(const CertificateTemplate& content, const BignPrivateKey& issuerKey);

// Whether `certificate` carries a valid signature of the holder of `issuerKey`.
bool verifyCertificateSignature(const Certificate& certificate, const BignPublicKey& issuerKey);

// Extension values in the forms the program's readers expect.
CertificateExtension subjectKeyIdentifierExtension(ByteView keyIdentifier);
CertificateExtension taxNumberExtension(std::string_view digits);  // a PrintableString
CertificateExtension positionExtension(std::string_view utf8);     // a BMPString
CertificateExtension basicConstraintsExtension(bool certificationAuthority);
CertificateExtension keyUsageExtension(bool certificationAuthority);

// The key identifier this code gives a bign key: the first 20 bytes of the
// belt-hash of the key's bits.
Bytes bignKeyIdentifier(const BignPublicKey& key);

}  // namespace kordon::crypto

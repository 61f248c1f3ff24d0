#pragma once
// Certificate requests (PKCS#10, RFC 2986) for a bign key in the profile of
// STB 34.101.17: version 0, the subject, the key's SubjectPublicKeyInfo
// (bign-pubkey on bign-curve256v1), the extensions the certificate should
// carry in an extensionRequest attribute, signed with bign-with-hbelt over
// the belt-hash of the CertificationRequestInfo.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "crypto/Bign.h"
#include "crypto/X509Certificate.h"

namespace kordon::crypto {

inline constexpr std::string_view kExtensionRequestOid = "1.2.840.113549.1.9.14";

// A value the request cannot carry; the message is the user's (Russian).
class CertificateRequestError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Who asks for the certificate.
struct DeclarantRequest {
    std::string fullName;  // "Фамилия Имя Отчество": CN; the first word SN, the rest G
    std::string taxNumber;     // УНП, nine digits
    std::string organisation;  // O; empty leaves it out
    std::string email;         // emailAddress; empty leaves it out
};

// The subject of a declarant's request: CN, SN, G, C = BY, then O and the
// e-mail address when given. Throws CertificateRequestError for a name
// without a given name, an УНП that is not nine digits or an address that is
// not an e-mail address.
std::vector<NameAttribute> declarantSubject(const DeclarantRequest& request);

// The DER of the CertificationRequestInfo.
Bytes buildCertificationRequestInfo(const std::vector<NameAttribute>& subject,
                                    const BignPublicKey& publicKey,
                                    const std::vector<CertificateExtension>& extensions);

// The whole signed request of a declarant, the УНП in the extension the
// program reads from certificates.
Bytes buildDeclarantRequest(const DeclarantRequest& request, const BignPrivateKey& key);

// The PEM form: "-----BEGIN CERTIFICATE REQUEST-----", Base64 in lines of
// 64 characters, "-----END CERTIFICATE REQUEST-----", each line ended by "\n".
std::string certificateRequestPem(ByteView der);

// A request as a certification authority reads it.
struct ReadCertificateRequest {
    std::vector<NameAttribute> subject;
    BignPublicKey publicKey{};
    // The extensions of the extensionRequest attribute; empty without one.
    std::vector<CertificateExtension> extensions;
};

// Reads a request in DER or PEM ("CERTIFICATE REQUEST" or "NEW CERTIFICATE
// REQUEST") and checks its signature under the key it carries. Throws
// CertificateRequestError: "Запрос на сертификат повреждён: …" for bytes that
// are not a PKCS#10 request, "Запрос на сертификат не поддерживается: …" for
// another key or signature algorithm than bign on bign-curve256v1, "Подпись
// запроса на сертификат неверна." when the signature does not verify.
ReadCertificateRequest readCertificateRequest(ByteView file);

}  // namespace kordon::crypto

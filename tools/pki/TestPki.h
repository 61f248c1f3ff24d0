#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "crypto/SoftwareProvider.h"

// The test public-key infrastructure: a certification authority named like
// the national one (and marked as a test one), user certificates with bign
// keys, written into a provider root with their key containers. Authorities
// and users begin their validity by 1 January 2024 at the latest, so that
// runs on a fixed clock from then on find them valid.
namespace kordon::pki {

inline constexpr std::string_view kTestAuthorityName =
    "Республиканский удостоверяющий центр ГосСУОК";
inline constexpr std::string_view kTestAuthorityMark = "ТЕСТОВЫЙ УЦ Kordon, не для работы";
inline constexpr std::string_view kOtherAuthorityName = "Тестовый удостоверяющий центр Kordon";

class PkiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One user certificate to issue.
struct IssueRequest {
    std::string name;          // the holder: CN; the first word is SN, the rest G
    std::string taxNumber;     // УНП; empty leaves the extension out
    std::string position;      // Должность; empty leaves the extension out
    int days = 365;            // validity from now
    bool expired = false;      // valid until yesterday
    bool otherIssuer = false;  // issued by an authority that is not ГосСУОК
    std::string intermediate;  // issued by this intermediate authority (made by addIntermediate)
    bool signingKeyUsage =
        true;  // keyUsage digitalSignature + nonRepudiation, else keyEncipherment
    std::optional<std::chrono::sys_seconds> notBefore;  // override the validity
    std::optional<std::chrono::sys_seconds> notAfter;
    std::size_t serialBytes = 12;       // random serial of exactly this many bytes
    std::optional<Bytes> serial;        // or exactly this serial (INTEGER content octets)
    bool subjectKeyIdentifier = true;   // the 2.5.29.14 extension
    bool keyIdentifierProperty = true;  // the store's key-identifier property
    std::string containerName;          // generated when empty
    std::string password;               // the new container's password
};

// An authority below the test authority, put into the store "CA".
struct IntermediateRequest {
    std::string name;                    // its CN
    bool expired = false;                // valid until yesterday
    bool certificationAuthority = true;  // basicConstraints cA; false leaves the flag out
    bool selfSigned = false;             // its own root, not issued by the test authority
};

struct IssuedCertificate {
    std::filesystem::path certificateFile;
    std::string serialText;
    std::string containerName;
    Bytes der;
};

// One attribute of an attribute certificate: its type and one value. The
// value is a BMPString unless `tag` names another string type (the readers
// must cope with such certificates too).
struct AttributeValue {
    std::string oid;
    std::string value;  // UTF-8
    std::uint8_t tag = 0x1E;
};

// The organisation attributes the program reads, in the order they are written.
inline constexpr std::string_view kUnpAttributeOid = "1.2.112.1.2.1.1.1.1.2";
inline constexpr std::string_view kAttribute41Oid = "1.2.112.1.2.1.1.1.4.1";
inline constexpr std::string_view kLocalityOid = "2.5.4.7";
inline constexpr std::string_view kStreetOid = "2.5.4.9";
inline constexpr std::string_view kOrganisationOid = "2.5.4.10";
inline constexpr std::string_view kTitleOid = "2.5.4.12";

// One RFC 5755 attribute certificate to issue for a holder's public-key
// certificate, signed by the test authority with bign.
struct AttributeCertificateRequest {
    Bytes holderCertificate;  // DER of the holder's public-key certificate
    std::vector<AttributeValue> attributes;
    int days = 365;  // validity from now
    std::optional<std::chrono::sys_seconds> notBefore;
    std::optional<std::chrono::sys_seconds> notAfter;
    std::size_t serialBytes = 12;  // random serial of exactly this many bytes
    std::optional<Bytes> serial;   // or exactly this serial (INTEGER content octets)
};

// The attributes of an organisation in the program's order; empty values are left out.
std::vector<AttributeValue> organisationAttributes(
    std::string_view unp, std::string_view attribute41, std::string_view locality,
    std::string_view street, std::string_view organisation, std::string_view title);

class TestPki {
public:
    // Works on the provider root; `authorityPassword` opens the authorities' containers.
    TestPki(std::filesystem::path root, std::string authorityPassword);

    // Creates the test authority (self-signed, into the store "ROOT"); throws
    // PkiError when the root already has one. Returns its certificate's path.
    std::filesystem::path init();

    // Issues a user certificate into "MY" with its key-provider data and
    // creates its key container. The other authority is made on first use.
    IssuedCertificate issue(const IssueRequest& request);

    // A user certificate for a request (DER or PEM) made elsewhere: its
    // signature checked, its subject, key and УНП copied, valid for `days`
    // from now. Nothing goes into the stores (the key is not here). Throws
    // crypto::CertificateRequestError for a request that does not hold.
    IssuedCertificate issueForRequest(ByteView request, int days = 365);

    // An intermediate authority with its key container; returns its certificate's path.
    std::filesystem::path addIntermediate(const IntermediateRequest& request);

    // A revocation list of the test authority (or of the named intermediate)
    // naming these serial numbers (hex, spaces ignored), signed with bign.
    Bytes revocationList(const std::vector<std::string>& serials,
                         const std::string& intermediate = {});

    // The DER of an attribute certificate issued by the test authority.
    Bytes issueAttributeCertificate(const AttributeCertificateRequest& request);

    crypto::SoftwareProvider& provider() { return provider_; }

private:
    struct Authority {
        crypto::BignPrivateKey key{};
        Bytes certificate;
    };
    std::filesystem::path createAuthority(std::string_view section, std::string_view name);
    std::string authoritySection(const std::string& intermediate) const;
    Authority openAuthority(std::string_view section);

    crypto::SoftwareProvider provider_;
    std::string authorityPassword_;
};

// A new random serial of `length` bytes whose first byte is 0x01-0x7F, so
// that the stored INTEGER has exactly that many content bytes.
Bytes randomSerial(std::size_t length);

}  // namespace kordon::pki

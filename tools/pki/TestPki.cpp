/*
 * Builds a small test PKI inside one provider root: bign key pairs, the certificates over them,
 * their key containers, and revocation lists and attribute certificates signed with an authority's
 * key. The file test-pki.ini ties it together, with one section per authority naming its container
 * and its certificate file. Creating an authority writes such a section, and signing with a stored
 * authority goes through openAuthority, which reads it back and unseals the key. The main
 * authority must therefore exist before users, attribute certificates or subordinate intermediates
 * are issued under it, while the other authority is made on demand. Private keys are held in plain
 * arrays and wiped once they have signed or been sealed.
 */
#include "TestPki.h"

#include <openssl/rand.h>

#include <algorithm>

#include "base/Hex.h"
#include "base/IniFile.h"
#include "base/Secret.h"
#include "certificates/CertificateText.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/CertificateRequest.h"
#include "crypto/Der.h"
#include "crypto/FileIo.h"
#include "crypto/KeyContainer.h"
#include "crypto/RevocationList.h"
#include "crypto/StandardKeyContainer.h"

namespace kordon::pki {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The index of authorities in the provider root. Each section holds two entries, Container and
// Certificate, and openAuthority needs both.
constexpr std::string_view kPkiFile = "test-pki.ini";
constexpr std::string_view kMainSection = "Authority";
constexpr std::string_view kOtherSection = "OtherAuthority";

std::vector<crypto::NameAttribute> authorityName(std::string_view commonName) {
    return {{"2.5.4.3", std::string(commonName), 0},
            {"2.5.4.11", std::string(kTestAuthorityMark), 1},
            {"2.5.4.10", "Kordon", 2},
            {"2.5.4.6", "BY", 3}};
}

// Cut to whole seconds, the precision of sys_seconds and of the times used in the certificates.
sys_seconds now() {
    return floor<seconds>(system_clock::now());
}

// Where validity begins: before the fixed clocks tests run on.
sys_seconds authorityStart() {
    // The earlier of the two moments wins: a clock in 2026 gives 1 January 2023, a clock at 1 June
    // 2022 gives 31 May 2022.
    return std::min(now() - days(1), sys_seconds(sys_days(year(2023) / 1 / 1)));
}
// Both candidates here are later than their counterparts in authorityStart, so for the same clock
// a user's validity does not begin before the authority's. Keep that order when changing either
// date.
sys_seconds userStart() {
    return std::min(now() - minutes(5), sys_seconds(sys_days(year(2024) / 1 / 1)));
}

// Keeps intermediates apart from the two fixed sections: one named "Authority" is stored under
// "Intermediate Authority" and cannot take the main authority's place.
constexpr std::string_view kIntermediatePrefix = "Intermediate ";

// The issuer name and serial number of a certificate, as stored.
struct IssuerAndSerial {
    Bytes issuerName;  // the Name's DER
    Bytes serial;      // the INTEGER's DER
};

// Walks the to-be-signed part field by field up to the issuer. Both results keep their tag and
// length, because issueAttributeCertificate puts them into new structures byte for byte instead of
// encoding them again.
IssuerAndSerial issuerAndSerialOf(ByteView certificate) {
    using namespace crypto::der;
    try {
        Reader outer(readSingle(certificate).content);
        Reader toBeSigned(outer.expect(kSequence).content);
        // The version is an explicit [0] field that a v1 certificate leaves out, so it is skipped
        // only when present. Otherwise the serial would be consumed in its place.
        if (!toBeSigned.atEnd() && toBeSigned.peekTag() == contextTag(0))
            toBeSigned.next();
        IssuerAndSerial found;
        ByteView serial = toBeSigned.expect(kInteger).whole;
        // The signature algorithm stands between serial and issuer. It is read only to move past
        // it, and a wrong tag here raises DerError.
        toBeSigned.expect(kSequence);
        ByteView issuer = toBeSigned.expect(kSequence).whole;
        // Copied into owned bytes, so the result does not depend on the caller's certificate
        // buffer staying alive.
        found.serial.assign(serial.begin(), serial.end());
        found.issuerName.assign(issuer.begin(), issuer.end());
        return found;
    } catch (const DerError& error) {
        // Parsing errors leave as PkiError, the type the callers of this class get for other bad
        // input.
        throw PkiError(std::string("the holder's certificate is not a certificate: ") +
                       error.what());
    }
}

// GeneralNames holding one directoryName ([4], explicit: Name is a CHOICE).
Bytes directoryNames(ByteView name) {
    return crypto::der::sequence({crypto::der::explicitTag(4, name)});
}

// Encodes the value under the string type its tag names. The three listed types go through their
// own encoders; under another tag the UTF-8 bytes are written as they are, with no conversion or
// check of the character set.
Bytes attributeString(const AttributeValue& attribute) {
    using namespace crypto::der;
    switch (attribute.tag) {
        case kBmpString:
            return bmpString(attribute.value);
        case kUtf8String:
            return utf8String(attribute.value);
        case kPrintableString:
            return printableString(attribute.value);
        default:
            return tlv(attribute.tag, asBytes(attribute.value));
    }
}

}  // namespace

// The order of the table below is the order of the result, whatever was left out: a UNP and a
// title alone give two entries, UNP first. The tag is not set, so each value keeps the BMPString
// default.
std::vector<AttributeValue> organisationAttributes(
    std::string_view unp, std::string_view attribute41, std::string_view locality,
    std::string_view street, std::string_view organisation, std::string_view title) {
    std::vector<AttributeValue> attributes;
    const std::pair<std::string_view, std::string_view> values[] = {
        {kUnpAttributeOid, unp}, {kAttribute41Oid, attribute41},   {kLocalityOid, locality},
        {kStreetOid, street},    {kOrganisationOid, organisation}, {kTitleOid, title}};
    for (const auto& [oid, value] : values) {
        if (!value.empty())
            attributes.push_back({std::string(oid), std::string(value)});
    }
    return attributes;
}

// The upper limit of 20 bytes is the longest serial number that RFC 5280 allows in a certificate.
Bytes randomSerial(std::size_t length) {
    if (length == 0 || length > 20)
        throw PkiError("a serial number has 1 to 20 bytes");
    Bytes serial(length);
    if (RAND_bytes(serial.data(), static_cast<int>(serial.size())) != 1)
        throw PkiError("no random source");
    // A set top bit would make the INTEGER negative or cost an extra zero byte, and a leading zero
    // byte would be dropped in DER; either changes the length. Clearing the top bit and setting
    // the lowest prevents both: 0x80 becomes 0x01 and 0xFE becomes 0x7F.
    serial[0] = static_cast<std::uint8_t>((serial[0] & 0x7F) | 0x01);
    return serial;
}

// The callback given to the provider returns no value; passwords are passed explicitly wherever a
// container is made or unsealed. One password serves all the authorities of the root. Only
// emptiness is checked here, so a wrong one shows up first when openAuthority unseals a container.
TestPki::TestPki(std::filesystem::path root, std::string authorityPassword)
    : provider_(std::move(root), [] { return std::optional<std::string>(); }),
      authorityPassword_(std::move(authorityPassword)) {
    if (authorityPassword_.empty())
        throw PkiError("the authority's container needs a password");
}

// A second run is refused, not treated as a renewal: a new key under the same name would no longer
// verify the certificates already issued.
std::filesystem::path TestPki::init() {
    IniFile pki = IniFile::load(provider_.root() / kPkiFile);
    if (pki.hasSection(kMainSection))
        throw PkiError("the provider root already holds a test authority");
    return createAuthority(kMainSection, kTestAuthorityName);
}

// Makes a self-signed authority for either fixed section. The section is written last, after the
// container and the certificate are stored, so a failure on the way does not leave an index entry
// pointing at something that was never created.
std::filesystem::path TestPki::createAuthority(std::string_view section, std::string_view name) {
    crypto::BignPrivateKey key = crypto::bignGenerateKey();
    crypto::BignPublicKey publicKey = crypto::bignPublicKey(key);
    crypto::CertificateTemplate content;
    content.serialNumber = randomSerial(16);
    content.issuer = authorityName(name);
    // Issuer and subject are the same name and the certificate is signed with its own key, which
    // makes it a root.
    content.subject = content.issuer;
    content.notBefore = authorityStart();
    content.notAfter = now() + years(10);
    content.subjectPublicKey.assign(publicKey.begin(), publicKey.end());
    Bytes keyIdentifier = crypto::bignKeyIdentifier(publicKey);
    content.extensions = {crypto::basicConstraintsExtension(true), crypto::keyUsageExtension(true),
                          crypto::subjectKeyIdentifierExtension(keyIdentifier)};
    Bytes der = crypto::issueCertificate(content, key);

    // The container name is fixed per section, so a root has at most one container for each of the
    // two authorities.
    const std::string container =
        section == kMainSection ? "kordon-test-ca" : "kordon-test-ca-other";
    provider_.createContainer(container, key, authorityPassword_);
    // The key has to last through signing and sealing; from here on the container is its only
    // keeper.
    wipeSecret(key);
    // No key-provider data is stored with an authority's certificate. Its container is found
    // through test-pki.ini instead.
    fs::path file = provider_.addCertificate(crypto::kStoreRoot, der, std::nullopt, keyIdentifier);

    IniFile pki = IniFile::load(provider_.root() / kPkiFile);
    pki.writeString(section, "Container", container);
    // Stored relative to the root and with forward slashes, so the entry still holds when the
    // whole root is moved or copied. openAuthority joins it to the root again.
    pki.writeString(section, "Certificate", fs::relative(file, provider_.root()).generic_string());
    pki.save(provider_.root() / kPkiFile);
    return file;
}

// Reads the index afresh on each call, so an authority created a moment ago by issue is found. The
// returned key is in the clear, and the caller has to wipe it after signing.
TestPki::Authority TestPki::openAuthority(std::string_view section) {
    IniFile pki = IniFile::load(provider_.root() / kPkiFile);
    auto container = pki.value(section, "Container");
    auto certificate = pki.value(section, "Certificate");
    if (!container || !certificate)
        throw PkiError("the provider root holds no test authority (run init)");
    Authority authority;
    try {
        Bytes file = crypto::readKeyContainerFile(provider_.containerPath(*container));
        authority.key = crypto::unsealAnyKeyContainer(file, authorityPassword_);
        authority.certificate = crypto::readWholeFile(provider_.root() / *certificate);
    } catch (const crypto::KeyContainerError& error) {
        // Told apart from other container errors so that the message says which password is wrong:
        // the authority's, not the one for a new user container.
        if (error.kind() == crypto::KeyContainerError::Kind::WrongPassword) {
            throw PkiError("wrong password of the authority's key container");
        }
        throw PkiError(error.what());
    } catch (const crypto::FileIoError& error) {
        throw PkiError(error.what());
    }
    return authority;
}

// Checks the request, opens the issuing authority, then makes the key and signs. The container is
// created before the certificate is stored, because the stored certificate refers to it by name.
IssuedCertificate TestPki::issue(const IssueRequest& request) {
    if (request.name.empty())
        throw PkiError("a certificate needs the holder's name");
    if (request.password.empty())
        throw PkiError("a key container needs a password");
    // The other authority is made by the first request that asks for it and reused by later ones,
    // under the same authority password.
    if (request.otherIssuer) {
        IniFile pki = IniFile::load(provider_.root() / kPkiFile);
        if (!pki.hasSection(kOtherSection))
            createAuthority(kOtherSection, kOtherAuthorityName);
    }
    // A named intermediate takes precedence over otherIssuer, and the main authority is the
    // fallback. An intermediate that was never added ends in openAuthority's PkiError.
    Authority authority =
        openAuthority(!request.intermediate.empty() ? authoritySection(request.intermediate)
                      : request.otherIssuer         ? std::string(kOtherSection)
                                                    : std::string(kMainSection));
    crypto::Certificate issuer = crypto::Certificate::fromDer(authority.certificate);

    crypto::BignPrivateKey key = crypto::bignGenerateKey();
    crypto::BignPublicKey publicKey = crypto::bignPublicKey(key);
    crypto::CertificateTemplate content;
    // An explicit serial wins, and serialBytes is then ignored.
    content.serialNumber = request.serial ? *request.serial : randomSerial(request.serialBytes);
    content.issuer = issuer.subject();
    // Splits at the first space: "Surname First Middle" gives the surname "Surname" and the given
    // names "First Middle". With no space, find returns npos, the surname is the whole name, and
    // the given name stays empty and is left out of the subject.
    std::string surname = request.name.substr(0, request.name.find(' '));
    std::string given =
        request.name.size() > surname.size() ? request.name.substr(surname.size() + 1) : "";
    content.subject = {{"2.5.4.3", request.name, 0}, {"2.5.4.4", surname, 1}};
    if (!given.empty())
        content.subject.push_back({"2.5.4.42", given, 2});
    content.subject.push_back({"2.5.4.6", "BY", 3});
    // The whole period is moved into the past and keeps its length: with 365 days it runs from 366
    // days ago to yesterday.
    if (request.expired) {
        content.notBefore = now() - days(request.days + 1);
        content.notAfter = now() - days(1);
    } else {
        content.notBefore = userStart();
        content.notAfter = now() + days(request.days);
    }
    // Each override replaces only its own end of the period; the other end keeps the value chosen
    // above.
    if (request.notBefore)
        content.notBefore = *request.notBefore;
    if (request.notAfter)
        content.notAfter = *request.notAfter;
    content.subjectPublicKey.assign(publicKey.begin(), publicKey.end());
    Bytes keyIdentifier = crypto::bignKeyIdentifier(publicKey);
    // Key usage bits count from the top of the byte: 0x80 is bit 0, so 0x20 is bit 2,
    // keyEncipherment. The leading 0x05 says that the five bits below it are unused.
    content.extensions = {
        crypto::basicConstraintsExtension(false),
        request.signingKeyUsage
            ? crypto::keyUsageExtension(false)
            // keyEncipherment alone: a key that is not for signing
            : crypto::CertificateExtension{
                  "2.5.29.15", true, crypto::der::tlv(crypto::der::kBitString, Bytes{0x05, 0x20})}};
    // Independent of keyIdentifierProperty further down: the identifier can be in the certificate,
    // in the store's property, in both or in neither, which lets tests cover each way of finding
    // it.
    if (request.subjectKeyIdentifier) {
        content.extensions.push_back(crypto::subjectKeyIdentifierExtension(keyIdentifier));
    }
    if (!request.taxNumber.empty())
        content.extensions.push_back(crypto::taxNumberExtension(request.taxNumber));
    if (!request.position.empty())
        content.extensions.push_back(crypto::positionExtension(request.position));
    Bytes der = crypto::issueCertificate(content, authority.key);
    wipeSecret(authority.key);

    IssuedCertificate issued;
    // The serial in lower-case hex makes the default name, so a serial of 01 AB gives
    // "kordon-01ab".
    issued.containerName = request.containerName.empty()
                               ? "kordon-" + toHex(content.serialNumber, HexCase::Lower)
                               : request.containerName;
    provider_.createContainer(issued.containerName, key, request.password);
    wipeSecret(key);
    crypto::KeyProviderInfo keyProvider{issued.containerName,
                                        std::string(crypto::kSoftwareProviderName),
                                        crypto::kSoftwareProviderType};
    issued.certificateFile = provider_.addCertificate(
        crypto::kStoreMy, der, keyProvider,
        request.keyIdentifierProperty ? std::optional<Bytes>(keyIdentifier) : std::nullopt);
    issued.serialText = certificates::certificateSerialText(crypto::Certificate::fromDer(der));
    // Moved last, since the store and the serial text above still read it.
    issued.der = std::move(der);
    return issued;
}

// Reads the request before opening the authority, so a bad request fails without the authority's
// key being unsealed. The result's certificateFile and containerName stay empty.
IssuedCertificate TestPki::issueForRequest(ByteView requestFile, int days) {
    const crypto::ReadCertificateRequest request = crypto::readCertificateRequest(requestFile);
    Authority authority = openAuthority(kMainSection);
    const crypto::Certificate issuer = crypto::Certificate::fromDer(authority.certificate);
    crypto::CertificateTemplate content;
    content.serialNumber = randomSerial(12);
    content.issuer = issuer.subject();
    content.subject = request.subject;
    content.notBefore = userStart();
    content.notAfter = now() + std::chrono::days(days);
    content.subjectPublicKey.assign(request.publicKey.begin(), request.publicKey.end());
    content.extensions = {
        crypto::basicConstraintsExtension(false), crypto::keyUsageExtension(false),
        crypto::subjectKeyIdentifierExtension(crypto::bignKeyIdentifier(request.publicKey))};
    // Of the extensions asked for, only the tax number is copied. A request that asks for the
    // authority flag or another key usage still gets the end-user values set above.
    for (const crypto::CertificateExtension& asked : request.extensions) {
        if (asked.oid == crypto::kTaxNumberOid)
            content.extensions.push_back(asked);
    }
    IssuedCertificate issued;
    issued.der = crypto::issueCertificate(content, authority.key);
    wipeSecret(authority.key);
    issued.serialText =
        certificates::certificateSerialText(crypto::Certificate::fromDer(issued.der));
    return issued;
}

// Adding, issuing and listing revocations all build the section name here, so an intermediate
// written by one is found by the others.
std::string TestPki::authoritySection(const std::string& intermediate) const {
    return std::string(kIntermediatePrefix) + intermediate;
}

// Follows createAuthority's order, with the index entry last, but stores into "CA" and can be
// signed by the main authority. The main authority is not needed when selfSigned is set.
std::filesystem::path TestPki::addIntermediate(const IntermediateRequest& request) {
    if (request.name.empty())
        throw PkiError("an intermediate authority needs a name");
    const std::string section = authoritySection(request.name);
    if (IniFile::load(provider_.root() / kPkiFile).hasSection(section))
        throw PkiError("the provider root already holds the authority " + request.name);
    crypto::BignPrivateKey key = crypto::bignGenerateKey();
    crypto::BignPublicKey publicKey = crypto::bignPublicKey(key);
    crypto::CertificateTemplate content;
    content.serialNumber = randomSerial(16);
    content.subject = authorityName(request.name);
    // Empty for a self-signed authority. Besides giving the issuer name, it decides below whose
    // key signs, so name and signature cannot disagree.
    std::optional<Authority> parent;
    if (request.selfSigned) {
        content.issuer = content.subject;
    } else {
        parent = openAuthority(kMainSection);
        content.issuer = crypto::Certificate::fromDer(parent->certificate).subject();
    }
    if (request.expired) {
        content.notBefore = now() - days(400);
        content.notAfter = now() - days(1);
    } else {
        content.notBefore = authorityStart();
        content.notAfter = now() + years(5);
    }
    content.subjectPublicKey.assign(publicKey.begin(), publicKey.end());
    const Bytes keyIdentifier = crypto::bignKeyIdentifier(publicKey);
    // Only basicConstraints follows the request. With certificationAuthority false the key usage
    // is still an authority's, so the missing flag is the one thing that marks it as no authority.
    content.extensions = {crypto::basicConstraintsExtension(request.certificationAuthority),
                          crypto::keyUsageExtension(true),
                          crypto::subjectKeyIdentifierExtension(keyIdentifier)};
    const Bytes der = crypto::issueCertificate(content, parent ? parent->key : key);
    if (parent)
        wipeSecret(parent->key);
    // Named by the first 8 of the 16 serial bytes, 16 hex digits, so the container's name does not
    // depend on the authority's.
    const std::string container =
        "kordon-test-ca-" + toHex(ByteView(content.serialNumber).first(8), HexCase::Lower);
    provider_.createContainer(container, key, authorityPassword_);
    wipeSecret(key);
    fs::path file = provider_.addCertificate(crypto::kStoreCa, der, std::nullopt, keyIdentifier);
    IniFile pki = IniFile::load(provider_.root() / kPkiFile);
    pki.writeString(section, "Container", container);
    pki.writeString(section, "Certificate", fs::relative(file, provider_.root()).generic_string());
    pki.save(provider_.root() / kPkiFile);
    return file;
}

// Converts all the serials before the authority is opened, so a mistyped one fails before any key
// is unsealed. No serials at all gives a list that revokes nothing.
Bytes TestPki::revocationList(const std::vector<std::string>& serials,
                              const std::string& intermediate) {
    std::vector<Bytes> listed;
    for (const std::string& text : serials) {
        std::string digits;
        for (char c : text) {
            if (c != ' ')
                digits.push_back(c);
        }
        try {
            listed.push_back(fromHex(digits));
        } catch (const HexError&) {
            throw PkiError("not a serial number in hex: " + text);
        }
        // Reached by a text without digits, such as one made of spaces alone.
        if (listed.back().empty())
            throw PkiError("an empty serial number");
    }
    Authority authority = openAuthority(intermediate.empty() ? std::string(kMainSection)
                                                             : authoritySection(intermediate));
    const crypto::Certificate issuer = crypto::Certificate::fromDer(authority.certificate);
    Bytes list;
    try {
        // The list begins five minutes back, so a reader whose clock is slightly behind does not
        // take it as not yet valid, and it runs for 30 days.
        list = crypto::issueRevocationList(issuer.subject(), now() - minutes(5), now() + days(30),
                                           listed, authority.key);
    } catch (const crypto::der::DerError& error) {
        // Wiped here as well, because the throw skips the wipe after the block.
        wipeSecret(authority.key);
        throw PkiError(std::string("a serial number DER cannot carry: ") + error.what());
    }
    wipeSecret(authority.key);
    return list;
}

// Assembles the RFC 5755 structure by hand from DER pieces. The holder is identified by its
// certificate's issuer and serial, and the issuer by the subject of the authority's own
// certificate.
Bytes TestPki::issueAttributeCertificate(const AttributeCertificateRequest& request) {
    using namespace crypto::der;
    if (request.attributes.empty())
        throw PkiError("an attribute certificate needs at least one attribute");
    const IssuerAndSerial holder = issuerAndSerialOf(request.holderCertificate);
    Authority authority = openAuthority(kMainSection);
    const IssuerAndSerial issuer = [&] {
        // The authority's own name is the subject of its certificate.
        Reader outer(readSingle(authority.certificate).content);
        Reader toBeSigned(outer.expect(kSequence).content);
        // Skipped without a check: authority certificates made here carry extensions, which makes
        // them v3, and v3 always writes the version.
        toBeSigned.next();             // version
        toBeSigned.expect(kInteger);   // serial
        toBeSigned.expect(kSequence);  // algorithm
        toBeSigned.expect(kSequence);  // issuer
        toBeSigned.expect(kSequence);  // validity
        ByteView subject = toBeSigned.expect(kSequence).whole;
        return IssuerAndSerial{Bytes(subject.begin(), subject.end()), {}};
    }();

    // Given an end of 1 January 2024 and 365 days, the start becomes 1 January 2023. With no dates
    // given, the end minus the days is about now, so the start is now less five minutes.
    const sys_seconds notAfter = request.notAfter.value_or(now() + days(request.days));
    // A certificate that ended in the past began `days` before its end.
    const sys_seconds notBefore =
        request.notBefore.value_or(std::min(now() - minutes(5), notAfter - days(request.days)));
    // The computed start lies before the end for a positive number of days, so this concerns dates
    // given by the caller; equal moments are refused too.
    if (notBefore >= notAfter)
        throw PkiError("an attribute certificate must begin before it ends");
    // Each attribute is its type followed by a SET, here with exactly one value.
    std::vector<Bytes> attributes;
    for (const auto& attribute : request.attributes)
        attributes.push_back(sequence({oid(attribute.oid), set({attributeString(attribute)})}));
    // Used twice, inside the signed part and beside the signature; the two must be identical.
    const Bytes algorithm = sequence({oid(crypto::kBignWithHbeltOid)});

    // Holder: baseCertificateID [0] IssuerSerial; issuer: v2Form [0] V2Form
    // holding the authority's name (both implicitly tagged).
    Bytes holderSerial = directoryNames(holder.issuerName);
    // Issuer names first, then the serial with its own tag. The implicit [0] tag added below
    // replaces the SEQUENCE header of IssuerSerial, so the two are simply joined here without one.
    holderSerial.insert(holderSerial.end(), holder.serial.begin(), holder.serial.end());
    // The order of the fields is set by the standard and readers parse by position, so nothing
    // here can be rearranged.
    const Bytes info = sequence({
        integer(1),  // v2
        sequence({tlv(contextTag(0), holderSerial)}),
        tlv(contextTag(0), directoryNames(issuer.issuerName)),
        algorithm,
        integerContent(request.serial ? *request.serial : randomSerial(request.serialBytes)),
        sequence({generalizedTime(notBefore), generalizedTime(notAfter)}),
        sequence(attributes),
    });
    // The hash covers exactly the bytes of info that go into the result. Encoding it a second
    // time, with a fresh random serial, would break the signature.
    const crypto::BignSignature signature =
        crypto::bignSign(authority.key, crypto::BeltHash::digest(info));
    wipeSecret(authority.key);
    return sequence({info, algorithm, bitString(signature)});
}

}  // namespace kordon::pki

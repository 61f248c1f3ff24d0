#include "crypto/CertificateBuilder.h"

#include "crypto/Der.h"

namespace kordon::crypto {
namespace {

Bytes attributeValue(const NameAttribute& attribute) {
    // Country and serial number are PrintableStrings by the X.520 rules, an
    // e-mail address an IA5String by PKCS#9.
    if (attribute.oid == "2.5.4.6" || attribute.oid == "2.5.4.5") {
        return der::printableString(attribute.value);
    }
    if (attribute.oid == kEmailAddressOid)
        return der::tlv(der::kIa5String, asBytes(attribute.value));
    return der::utf8String(attribute.value);
}

}  // namespace

Bytes encodeName(const std::vector<NameAttribute>& name) {
    std::vector<Bytes> relativeNames;
    std::vector<Bytes> current;
    int currentIndex = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i > 0 && name[i].rdnIndex != currentIndex) {
            relativeNames.push_back(der::set(current));
            current.clear();
        }
        currentIndex = name[i].rdnIndex;
        current.push_back(der::sequence({der::oid(name[i].oid), attributeValue(name[i])}));
    }
    if (!current.empty())
        relativeNames.push_back(der::set(current));
    return der::sequence(relativeNames);
}

namespace {

Bytes signatureAlgorithm() {
    return der::sequence({der::oid(kBignWithHbeltOid)});
}

}  // namespace

Bytes buildToBeSigned(const CertificateTemplate& content) {
    std::vector<Bytes> fields;
    fields.push_back(der::explicitTag(0, der::integer(2)));
    fields.push_back(der::integerContent(content.serialNumber));
    fields.push_back(signatureAlgorithm());
    fields.push_back(encodeName(content.issuer));
    fields.push_back(der::sequence({der::time(content.notBefore), der::time(content.notAfter)}));
    fields.push_back(encodeName(content.subject));
    fields.push_back(bignSubjectPublicKeyInfo(content.subjectPublicKey));
    if (!content.extensions.empty())
        fields.push_back(der::explicitTag(3, encodeExtensions(content.extensions)));
    return der::sequence(fields);
}

Bytes bignSubjectPublicKeyInfo(ByteView publicKey) {
    return der::sequence({der::sequence({der::oid(kBignPubkeyOid), der::oid(kBignCurve256v1Oid)}),
                          der::bitString(publicKey)});
}

Bytes encodeExtensions(const std::vector<CertificateExtension>& extensions) {
    std::vector<Bytes> encoded;
    for (const auto& extension : extensions) {
        std::vector<Bytes> parts{der::oid(extension.oid)};
        if (extension.critical)
            parts.push_back(der::boolean(true));
        parts.push_back(der::octetString(extension.value));
        encoded.push_back(der::sequence(parts));
    }
    return der::sequence(encoded);
}

Bytes assembleCertificate(ByteView toBeSigned, ByteView signature) {
    return der::sequence({Bytes(toBeSigned.begin(), toBeSigned.end()), signatureAlgorithm(),
                          der::bitString(signature)});
}

Bytes issueCertificate(const CertificateTemplate& content, const BignPrivateKey& issuerKey) {
    Bytes toBeSigned = buildToBeSigned(content);
    BignSignature signature = bignSign(issuerKey, BeltHash::digest(toBeSigned));
    return assembleCertificate(toBeSigned, signature);
}

bool verifyCertificateSignature(const Certificate& certificate, const BignPublicKey& issuerKey) {
    if (certificate.signatureAlgorithmOid() != kBignWithHbeltOid)
        return false;
    if (certificate.signature().size() != BignSignature{}.size())
        return false;
    BignSignature signature{};
    std::copy(certificate.signature().begin(), certificate.signature().end(), signature.begin());
    return bignVerify(issuerKey, BeltHash::digest(certificate.toBeSigned()), signature);
}

CertificateExtension subjectKeyIdentifierExtension(ByteView keyIdentifier) {
    return {std::string(kSubjectKeyIdentifierOid), false, der::octetString(keyIdentifier)};
}

CertificateExtension taxNumberExtension(std::string_view digits) {
    return {std::string(kTaxNumberOid), false, der::printableString(digits)};
}

CertificateExtension positionExtension(std::string_view utf8) {
    return {std::string(kPositionOid), false, der::bmpString(utf8)};
}

CertificateExtension basicConstraintsExtension(bool certificationAuthority) {
    std::vector<Bytes> parts;
    if (certificationAuthority)
        parts.push_back(der::boolean(true));
    return {"2.5.29.19", true, der::sequence(parts)};
}

CertificateExtension keyUsageExtension(bool certificationAuthority) {
    // digitalSignature + nonRepudiation for a user; keyCertSign + cRLSign for an authority.
    const Bytes bits = certificationAuthority ? Bytes{0x01, 0x06} : Bytes{0x06, 0xC0};
    return {"2.5.29.15", true, der::tlv(der::kBitString, bits)};
}

Bytes bignKeyIdentifier(const BignPublicKey& key) {
    BeltHashValue hash = BeltHash::digest(key);
    return Bytes(hash.begin(), hash.begin() + 20);
}

}  // namespace kordon::crypto

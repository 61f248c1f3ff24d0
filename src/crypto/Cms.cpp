#include "crypto/Cms.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Base64.h"
#include "crypto/Der.h"
#include "crypto/X509Certificate.h"

namespace kordon::crypto::cms {

namespace {

constexpr std::uint8_t kImplicitSet0 = 0xA0;            // [0] IMPLICIT SET OF
constexpr std::uint8_t kImplicitCrls1 = 0xA1;           // [1] IMPLICIT SET OF
constexpr std::uint8_t kAttributeCertificateV2 = 0xA2;  // [2] IMPLICIT AttributeCertificate
constexpr std::uint8_t kUnsignedAttributes = 0xA1;      // [1] IMPLICIT SET OF

// The bign-pubkey identifier some writers put where the signature algorithm goes.
constexpr std::string_view kBignPubkeyAsSignatureOid = "1.2.112.0.2.0.34.101.45.2.1";

[[noreturn]] void refuse(const std::string& what) {
    throw CmsError(what);
}

// The DER SET OF order: encodings compared as octet strings, the shorter one
// padded with zeros.
std::vector<Bytes> sortedForSet(std::vector<Bytes> items) {
    std::sort(items.begin(), items.end(), [](const Bytes& a, const Bytes& b) {
        const std::size_t n = std::max(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t x = i < a.size() ? a[i] : 0;
            const std::uint8_t y = i < b.size() ? b[i] : 0;
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    });
    return items;
}

Bytes attribute(std::string_view oid, const Bytes& value) {
    return der::sequence({der::oid(oid), der::set({value})});
}

// The issuer Name and the serial number of a certificate as stored.
struct IssuerAndSerial {
    ByteView issuer;
    ByteView serial;
};

IssuerAndSerial issuerAndSerialOf(ByteView certificate) {
    der::Reader outer(der::readSingle(certificate).content);
    der::Reader tbs(outer.expect(der::kSequence).content);
    if (!tbs.atEnd() && tbs.peekTag() == der::contextTag(0))
        tbs.next();  // version
    ByteView serial = tbs.expect(der::kInteger).content;
    tbs.expect(der::kSequence);  // signature algorithm
    ByteView issuer = tbs.expect(der::kSequence).whole;
    return {issuer, serial};
}

bool sameBytes(ByteView a, ByteView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::string algorithmOf(const der::Element& identifier) {
    der::Reader reader(identifier.content);
    return der::oidText(reader.expect(der::kOid).content);
}

// The nesting of constructed elements, walked without recursion: deeper than
// kMaxDepth is refused before anything is interpreted.
void checkNesting(ByteView data) {
    std::vector<der::Reader> open;
    open.emplace_back(data);
    while (!open.empty()) {
        if (open.back().atEnd()) {
            open.pop_back();
            continue;
        }
        der::Element element = open.back().next();
        if ((element.tag & 0x20) != 0 && !element.content.empty()) {
            if (open.size() >= kMaxDepth)
                refuse("Сообщение CMS вложено глубже " + std::to_string(kMaxDepth) +
                       " уровней: такое сообщение не читается");
            open.emplace_back(element.content);
        }
    }
}

SignerInfo readSignerInfo(const der::Element& element) {
    der::Reader reader(element.content);
    SignerInfo signer;
    const der::Element version = reader.expect(der::kInteger);
    if (version.content.size() != 1 || version.content[0] != 1)
        refuse("Сообщение CMS: подписант указан не издателем и серийным номером сертификата");
    der::Reader sid(reader.expect(der::kSequence).content);
    signer.issuer = sid.expect(der::kSequence).whole;
    signer.serialNumber = sid.expect(der::kInteger).content;
    sid.expectEnd();
    signer.digestAlgorithm = algorithmOf(reader.expect(der::kSequence));
    if (!reader.atEnd() && reader.peekTag() == kImplicitSet0)
        signer.signedAttributes = reader.next().whole;
    signer.signatureAlgorithm = algorithmOf(reader.expect(der::kSequence));
    signer.signature = reader.expect(der::kOctetString).content;
    if (!reader.atEnd() && reader.peekTag() == kUnsignedAttributes)
        reader.next();
    reader.expectEnd();
    return signer;
}

}  // namespace

Bytes writeSignedData(const SignedDataInput& input, KeyContext& key) {
    IssuerAndSerial signerId;
    try {
        signerId = issuerAndSerialOf(input.certificate);
        const Certificate certificate = Certificate::fromDer(input.certificate);
        const BignPublicKey publicKey = key.publicKey();
        if (!sameBytes(certificate.publicKey(), publicKey))
            refuse("Ключ подписи не соответствует сертификату подписанта");
    } catch (const der::DerError& error) {
        refuse(std::string("Сертификат подписанта не читается: ") + error.what());
    } catch (const CertificateError& error) {
        refuse(std::string("Сертификат подписанта не читается: ") + error.what());
    }
    const BeltHashValue digest = BeltHash::digest(input.content);
    const Bytes digestAlgorithm = der::sequence({der::oid(kBeltHashOid), der::null()});
    const Bytes signatureAlgorithm = der::sequence({der::oid(kBignWithHbeltOid)});

    const std::vector<Bytes> attributes = sortedForSet({
        attribute(kContentTypeOid, der::oid(kDataOid)),
        attribute(kSigningTimeOid, der::time(input.signingTime)),
        attribute(kMessageDigestOid, der::octetString(ByteView(digest))),
    });
    // The signature covers the attributes as a SET; the message carries them
    // under [0].
    Bytes signedAttributes = der::set(attributes);
    HashObject hash;
    hash.update(signedAttributes);
    const BignSignature signature = key.signHash(hash);
    signedAttributes[0] = kImplicitSet0;

    const Bytes signerInfo = der::sequence({
        der::integer(1),
        der::sequence({Bytes(signerId.issuer.begin(), signerId.issuer.end()),
                       der::integerContent(signerId.serial)}),
        digestAlgorithm,
        signedAttributes,
        signatureAlgorithm,
        der::octetString(ByteView(signature)),
    });

    std::vector<Bytes> certificates{Bytes(input.certificate.begin(), input.certificate.end())};
    if (input.attributeCertificate) {
        Bytes attributeCertificate = *input.attributeCertificate;
        if (attributeCertificate.empty() || attributeCertificate[0] != der::kSequence)
            refuse("Атрибутный сертификат не является структурой DER");
        attributeCertificate[0] = kAttributeCertificateV2;
        certificates.push_back(std::move(attributeCertificate));
    }
    Bytes certificateSet = der::set(sortedForSet(std::move(certificates)));
    certificateSet[0] = kImplicitSet0;

    const Bytes signedData = der::sequence({
        der::integer(input.attributeCertificate ? 4 : 1),
        der::set({digestAlgorithm}),
        der::sequence({der::oid(kDataOid), der::explicitTag(0, der::octetString(input.content))}),
        certificateSet,
        der::set({signerInfo}),
    });
    return der::sequence({der::oid(kSignedDataOid), der::explicitTag(0, signedData)});
}

SignedMessage SignedMessage::readBase64(std::string_view text) {
    if (text.size() > kMaxMessageBase64Size)
        refuse("Сообщение CMS больше " + std::to_string(kMaxMessageSize / (1024 * 1024)) +
               " МБ: такое сообщение не читается");
    Bytes der;
    try {
        der = decodeBase64(text);
    } catch (const Base64Error& error) {
        refuse(std::string("Сообщение CMS не является текстом Base64: ") + error.what());
    }
    return read(std::move(der));
}

SignedMessage SignedMessage::read(Bytes bytes) {
    if (bytes.size() > kMaxMessageSize)
        refuse("Сообщение CMS больше " + std::to_string(kMaxMessageSize / (1024 * 1024)) +
               " МБ: такое сообщение не читается");
    if (bytes.empty())
        refuse("Сообщение CMS пусто");
    SignedMessage message;
    message.der_ = std::move(bytes);
    try {
        checkNesting(message.der_);
        der::Reader contentInfo(der::readSingle(message.der_).content);
        if (der::readSingle(message.der_).tag != der::kSequence)
            refuse("Сообщение CMS не начинается структурой ContentInfo");
        if (der::oidText(contentInfo.expect(der::kOid).content) != kSignedDataOid)
            refuse("Сообщение CMS не является подписанным сообщением (SignedData)");
        der::Reader explicitContent(contentInfo.expect(der::contextTag(0)).content);
        contentInfo.expectEnd();
        der::Reader signedData(explicitContent.expect(der::kSequence).content);
        explicitContent.expectEnd();

        signedData.expect(der::kInteger);  // version
        signedData.expect(der::kSet);      // digest algorithms
        der::Reader encapsulated(signedData.expect(der::kSequence).content);
        message.contentType_ = der::oidText(encapsulated.expect(der::kOid).content);
        if (!encapsulated.atEnd()) {
            der::Reader explicitOctets(encapsulated.expect(der::contextTag(0)).content);
            message.content_ = explicitOctets.expect(der::kOctetString).content;
            explicitOctets.expectEnd();
        }
        encapsulated.expectEnd();
        if (!signedData.atEnd() && signedData.peekTag() == kImplicitSet0) {
            der::Reader certificates(signedData.next().content);
            while (!certificates.atEnd()) {
                const der::Element choice = certificates.next();
                if (choice.tag == der::kSequence) {
                    message.certificates_.push_back(choice.whole);
                } else if (choice.tag == kAttributeCertificateV2) {
                    // The [2] tag stands for the certificate's own SEQUENCE.
                    Bytes attributeCertificate{der::kSequence};
                    attributeCertificate.insert(attributeCertificate.end(),
                                                choice.whole.begin() + 1, choice.whole.end());
                    message.attributeCertificates_.push_back(std::move(attributeCertificate));
                }
            }
        }
        if (!signedData.atEnd() && signedData.peekTag() == kImplicitCrls1)
            signedData.next();
        der::Reader signers(signedData.expect(der::kSet).content);
        signedData.expectEnd();
        while (!signers.atEnd())
            message.signers_.push_back(readSignerInfo(signers.expect(der::kSequence)));
    } catch (const der::DerError& error) {
        refuse(std::string("Структура сообщения CMS нарушена: ") + error.what());
    }
    return message;
}

SignerCheck verifySigner(const SignedMessage& message, std::size_t index) {
    SignerCheck check;
    if (index >= message.signers().size()) {
        check.problem = "В сообщении CMS нет подписанта " + std::to_string(index);
        return check;
    }
    if (!message.content()) {
        check.problem = "Сообщение CMS не содержит подписанных данных";
        return check;
    }
    const SignerInfo& signer = message.signers()[index];
    if (signer.digestAlgorithm != kBeltHashOid) {
        check.problem = "Алгоритм хеширования " + signer.digestAlgorithm + " не поддерживается";
        return check;
    }
    if (signer.signatureAlgorithm != kBignWithHbeltOid &&
        signer.signatureAlgorithm != kBignPubkeyAsSignatureOid) {
        check.problem = "Алгоритм подписи " + signer.signatureAlgorithm + " не поддерживается";
        return check;
    }
    for (ByteView candidate : message.certificates()) {
        try {
            const IssuerAndSerial id = issuerAndSerialOf(candidate);
            if (sameBytes(id.issuer, signer.issuer) && sameBytes(id.serial, signer.serialNumber)) {
                check.certificate = candidate;
                break;
            }
        } catch (const der::DerError&) {
            // Not a certificate this reader knows; another may be the signer's.
        }
    }
    if (check.certificate.empty()) {
        check.problem = "Сертификат подписанта не найден в сообщении CMS";
        return check;
    }
    BignPublicKey publicKey{};
    try {
        const Certificate certificate = Certificate::fromDer(check.certificate);
        if (!certificate.hasBignKey()) {
            check.problem = "Ключ сертификата подписанта не является ключом bign";
            return check;
        }
        std::copy(certificate.publicKey().begin(), certificate.publicKey().end(),
                  publicKey.begin());
    } catch (const CertificateError& error) {
        check.problem = std::string("Сертификат подписанта не читается: ") + error.what();
        return check;
    }
    if (signer.signature.size() != BignSignature{}.size()) {
        check.problem = "Длина подписи не равна 48 байтам";
        return check;
    }
    BignSignature signature{};
    std::copy(signer.signature.begin(), signer.signature.end(), signature.begin());

    const BeltHashValue contentDigest = BeltHash::digest(*message.content());
    BeltHashValue signedHash = contentDigest;
    if (!signer.signedAttributes.empty()) {
        std::optional<ByteView> digestValue;
        std::optional<std::string> contentType;
        try {
            der::Reader attributes(der::readSingle(signer.signedAttributes).content);
            while (!attributes.atEnd()) {
                der::Reader attributeReader(attributes.expect(der::kSequence).content);
                const std::string type = der::oidText(attributeReader.expect(der::kOid).content);
                der::Reader values(attributeReader.expect(der::kSet).content);
                if (values.atEnd())
                    continue;
                const der::Element value = values.next();
                if (type == kMessageDigestOid && value.tag == der::kOctetString)
                    digestValue = value.content;
                else if (type == kContentTypeOid && value.tag == der::kOid)
                    contentType = der::oidText(value.content);
                else if (type == kSigningTimeOid)
                    check.signingTime = der::readTime(value);
            }
        } catch (const der::DerError& error) {
            check.problem = std::string("Подписанные атрибуты нарушены: ") + error.what();
            check.signatureMismatch = true;
            return check;
        }
        if (!digestValue || !contentType) {
            check.problem = "Среди подписанных атрибутов нет типа содержимого или его хеша";
            check.signatureMismatch = true;
            return check;
        }
        if (*contentType != message.contentType()) {
            check.problem = "Тип содержимого в подписанных атрибутах другой";
            check.signatureMismatch = true;
            return check;
        }
        if (!sameBytes(*digestValue, ByteView(contentDigest))) {
            check.problem = "Хеш содержимого не совпадает с подписанным";
            check.signatureMismatch = true;
            return check;
        }
        // The signature covers the attributes with the SET tag in place of [0].
        BeltHash hash;
        const std::uint8_t setTag = der::kSet;
        hash.update(ByteView(&setTag, 1));
        hash.update(signer.signedAttributes.subspan(1));
        signedHash = hash.finish();
    }
    if (!bignVerify(publicKey, signedHash, signature)) {
        check.problem = "Подпись неверна";
        check.signatureMismatch = true;
        return check;
    }
    check.valid = true;
    return check;
}

}  // namespace kordon::crypto::cms

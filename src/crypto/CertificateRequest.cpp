/*
 * Builds signed PKCS#10 certificate requests from a declarant's details and reads such requests
 * back. On the way out the details are checked and turned into a subject, the info part is
 * encoded, hashed and signed, and the result can be wrapped as PEM. On the way in PEM is unwrapped
 * if present, the DER is taken apart field by field, and the signature is verified last under the
 * key found inside. Bad input of either kind ends in a CertificateRequestError with a message for
 * the user.
 */
#include "crypto/CertificateRequest.h"

#include <algorithm>

#include "base/Base64.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Der.h"

namespace kordon::crypto {
namespace {

// Splits at spaces and tabs; runs of them, and those at either end, produce no empty words. Both
// are ASCII, so UTF-8 letters are never cut.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // word.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

bool isEmailAddress(std::string_view text) {
    const std::size_t at = text.find('@');
    // Exactly one @ with something on both sides. The npos test has to come before at + 1, which
    // would wrap to 0.
    if (at == 0 || at == std::string_view::npos || at + 1 >= text.size() ||
        text.find('@', at + 1) != std::string_view::npos)
        return false;
    // Visible ASCII only, because the address is stored as an IA5String, which cannot hold other
    // letters.
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code > 0x20 && code < 0x7F;
    });
}

}  // namespace

// Checks the details in the order name, tax number, e-mail address, and reports the first that
// fails.
std::vector<NameAttribute> declarantSubject(const DeclarantRequest& request) {
    const std::vector<std::string> words = wordsOf(request.fullName);
    if (words.size() < 2)
        throw CertificateRequestError("В имени «" + request.fullName +
                                      "» нужны фамилия и имя (и отчество, если есть).");
    if (request.taxNumber.size() != 9 ||
        !std::all_of(request.taxNumber.begin(), request.taxNumber.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        throw CertificateRequestError("УНП «" + request.taxNumber + "» — не девять цифр.");
    if (!request.email.empty() && !isEmailAddress(request.email))
        throw CertificateRequestError("«" + request.email + "» — не адрес электронной почты.");

    // Both names are put together from the words again, so stray blanks vanish: "Фамилия  Имя
    // Отчество" gives the surname "Фамилия", the given part "Имя Отчество" and a full name with
    // single spaces.
    std::string fullName = words[0];
    std::string given;
    for (std::size_t i = 1; i < words.size(); ++i) {
        given += (i > 1 ? " " : "") + words[i];
        fullName += " " + words[i];
    }
    // Each attribute has an rdnIndex of its own, so encodeName puts each into a separate relative
    // name.
    std::vector<NameAttribute> subject = {{"2.5.4.3", fullName, 0},
                                          {"2.5.4.4", words[0], 1},
                                          {"2.5.4.42", given, 2},
                                          {"2.5.4.6", "BY", 3}};
    // The index moves on only when an attribute is added: the e-mail address gets 5 after an
    // organisation and 4 without one.
    int index = 4;
    if (!request.organisation.empty())
        subject.push_back({"2.5.4.10", request.organisation, index++});
    if (!request.email.empty())
        subject.push_back({std::string(kEmailAddressOid), request.email, index++});
    return subject;
}

Bytes buildCertificationRequestInfo(const std::vector<NameAttribute>& subject,
                                    const BignPublicKey& publicKey,
                                    const std::vector<CertificateExtension>& extensions) {
    // attributes [0] IMPLICIT SET OF Attribute: the attributes directly inside [0].
    Bytes attributes;
    // Without extensions the content stays empty, but the [0] field is still written below, as
    // PKCS#10 does not make it optional.
    if (!extensions.empty()) {
        attributes = der::sequence(
            {der::oid(kExtensionRequestOid), der::set({encodeExtensions(extensions)})});
    }
    return der::sequence({der::integer(0), encodeName(subject), bignSubjectPublicKeyInfo(publicKey),
                          der::tlv(der::contextTag(0), attributes)});
}

Bytes buildDeclarantRequest(const DeclarantRequest& request, const BignPrivateKey& key) {
    // Throws on bad details before the private key is used.
    const std::vector<NameAttribute> subject = declarantSubject(request);
    // The tax number travels as a requested extension and is not part of the subject.
    const Bytes info = buildCertificationRequestInfo(subject, bignPublicKey(key),
                                                     {taxNumberExtension(request.taxNumber)});
    // The same info octets are hashed here and embedded below; encoding them a second time would
    // risk a mismatch.
    const BignSignature signature = bignSign(key, BeltHash::digest(info));
    // Here the algorithm carries a NULL parameter, unlike in certificates; the reader below
    // accepts it with or without.
    return der::sequence({info, der::sequence({der::oid(kBignWithHbeltOid), der::null()}),
                          der::bitString(signature)});
}

std::string certificateRequestPem(ByteView der) {
    const std::string base64 = encodeBase64(der);
    std::string pem = "-----BEGIN CERTIFICATE REQUEST-----\n";
    // substr shortens the last piece by itself: 100 characters become lines of 64 and 36.
    for (std::size_t at = 0; at < base64.size(); at += 64)
        pem += base64.substr(at, 64) + "\n";
    pem += "-----END CERTIFICATE REQUEST-----\n";
    return pem;
}

}  // namespace kordon::crypto

namespace kordon::crypto {
namespace {

// Being [[noreturn]], this and unsupported let the callers go on without a return or else. What
// they throw is not a DerError, so it passes the DerError handler in readCertificateRequest
// unchanged.
[[noreturn]] void damaged(const std::string& what) {
    throw CertificateRequestError("Запрос на сертификат повреждён: " + what + ".");
}

[[noreturn]] void unsupported(const std::string& what) {
    throw CertificateRequestError("Запрос на сертификат не поддерживается: " + what + ".");
}

// The DER of a PEM request; the file itself when it is not PEM.
Bytes derOfRequestFile(ByteView file) {
    const std::string text = toString(file);
    for (const char* label : {"CERTIFICATE REQUEST", "NEW CERTIFICATE REQUEST"}) {
        // The dashes and BEGIN are part of the search, so the shorter label does not match inside
        // the longer one.
        const std::string begin = std::string("-----BEGIN ") + label + "-----";
        const std::size_t first = text.find(begin);
        if (first == std::string::npos)
            continue;
        // Searched from the opening line onwards, so text in front of the PEM block does no harm.
        const std::size_t last = text.find(std::string("-----END ") + label + "-----", first);
        if (last == std::string::npos)
            damaged("в PEM нет строки конца");
        try {
            return decodeBase64(text.substr(first + begin.size(), last - first - begin.size()));
        } catch (const Base64Error&) {
            damaged("PEM не в Base64");
        }
    }
    // No PEM label was found: the octets are taken as DER, and if they are something else the
    // parser reports it.
    return Bytes(file.begin(), file.end());
}

// Expects the complete SEQUENCE with its tag and length, which is why the caller passes whole and
// not content.
std::vector<CertificateExtension> readExtensions(ByteView sequenceOfExtensions) {
    std::vector<CertificateExtension> extensions;
    der::Reader list(der::readSingle(sequenceOfExtensions).content);
    while (!list.atEnd()) {
        der::Reader fields(list.expect(der::kSequence).content);
        CertificateExtension extension;
        extension.oid = der::oidText(fields.expect(der::kOid).content);
        // The flag is optional; atEnd is asked first so that peekTag has an element to look at.
        if (!fields.atEnd() && fields.peekTag() == der::kBoolean) {
            const ByteView flag = fields.expect(der::kBoolean).content;
            extension.critical = flag.size() == 1 && flag[0] != 0;
        }
        const ByteView value = fields.expect(der::kOctetString).content;
        extension.value.assign(value.begin(), value.end());
        // Leftover elements inside an extension make the request damaged.
        fields.expectEnd();
        extensions.push_back(std::move(extension));
    }
    return extensions;
}

}  // namespace

ReadCertificateRequest readCertificateRequest(ByteView file) {
    // info and signatureBits are views into this buffer, so it has to live until the signature has
    // been verified.
    const Bytes bytes = derOfRequestFile(file);
    ReadCertificateRequest request;
    ByteView info;
    ByteView signatureBits;
    try {
        const der::Element outer = der::readSingle(bytes);
        if (outer.tag != der::kSequence)
            damaged("это не SEQUENCE");
        der::Reader parts(outer.content);
        const der::Element infoElement = parts.expect(der::kSequence);
        // The tag and length are signed too, so the view takes in the whole element and not just
        // its content.
        info = infoElement.whole;
        der::Reader algorithm(parts.expect(der::kSequence).content);
        const std::string algorithmOid = der::oidText(algorithm.expect(der::kOid).content);
        // The parameters may be absent or NULL; anything else is an error.
        if (!algorithm.atEnd())
            algorithm.expect(der::kNull);
        algorithm.expectEnd();
        signatureBits = parts.expect(der::kBitString).content;
        parts.expectEnd();

        der::Reader fields(infoElement.content);
        const ByteView version = fields.expect(der::kInteger).content;
        // Version 1 is encoded as 0, hence the wording of the message.
        if (version.size() != 1 || version[0] != 0)
            unsupported("версия запроса не 1");
        const ByteView subject = fields.expect(der::kSequence).whole;
        // parseName reports failure with its own exception type, which is translated here to the
        // request's.
        try {
            request.subject = parseName(subject);
        } catch (const CertificateError& error) {
            damaged(std::string("имя владельца не читается (") + error.what() + ")");
        }
        der::Reader keyInfo(fields.expect(der::kSequence).content);
        der::Reader keyAlgorithm(keyInfo.expect(der::kSequence).content);
        const std::string keyOid = der::oidText(keyAlgorithm.expect(der::kOid).content);
        // Curve parameters that are missing or not an OID leave this empty, so the request ends as
        // unsupported below and not as damaged.
        const std::string curveOid = keyAlgorithm.atEnd() || keyAlgorithm.peekTag() != der::kOid
                                         ? std::string()
                                         : der::oidText(keyAlgorithm.expect(der::kOid).content);
        const ByteView keyBits = keyInfo.expect(der::kBitString).content;
        keyInfo.expectEnd();
        if (keyOid != kBignPubkeyOid || curveOid != kBignCurve256v1Oid)
            unsupported("ключ не bign на кривой bign-curve256v1 (" + keyOid + ")");
        // A BIT STRING's content starts with its count of unused bits, which must be 0 here; a key
        // therefore takes 65 octets.
        if (keyBits.size() != 1 + request.publicKey.size() || keyBits[0] != 0)
            damaged("открытый ключ не из 64 октетов");
        std::copy(keyBits.begin() + 1, keyBits.end(), request.publicKey.begin());
        // The point is checked before the key is used for the signature.
        if (!bignIsValidPublicKey(request.publicKey))
            damaged("открытый ключ не лежит на кривой");

        der::Reader attributes(fields.expect(der::contextTag(0)).content);
        fields.expectEnd();
        while (!attributes.atEnd()) {
            der::Reader attribute(attributes.expect(der::kSequence).content);
            const std::string type = der::oidText(attribute.expect(der::kOid).content);
            der::Reader values(attribute.expect(der::kSet).content);
            attribute.expectEnd();
            // Attributes of other types are passed over with their values unread.
            if (type != kExtensionRequestOid)
                continue;
            request.extensions = readExtensions(values.expect(der::kSequence).whole);
            values.expectEnd();
        }
        // Tested after the key, so a request that is foreign in both is reported for its key.
        if (algorithmOid != kBignWithHbeltOid)
            unsupported("подпись не bign-with-hbelt (" + algorithmOid + ")");
    } catch (const der::DerError& error) {
        // A structural error from any of the readers above ends up here as a damaged request.
        damaged(error.what());
    }
    BignSignature signature{};
    // As with the key, one octet for the unused bits comes first: 49 octets in all.
    if (signatureBits.size() != 1 + signature.size() || signatureBits[0] != 0)
        damaged("подпись не из 48 октетов");
    std::copy(signatureBits.begin() + 1, signatureBits.end(), signature.begin());
    // Shows that the sender holds the private key belonging to the public one. The hash runs over
    // the octets as received, and the request is returned only after this check.
    if (!bignVerify(request.publicKey, BeltHash::digest(info), signature))
        throw CertificateRequestError("Подпись запроса на сертификат неверна.");
    return request;
}

}  // namespace kordon::crypto

/*
 * Reads X.509 revocation lists, checks their signatures and issues new ones. Reading unpacks PEM
 * if present, walks the DER once and copies the fields out, keeping the exact signed bytes beside
 * the signature. It does not verify that signature: a caller has to pass the result to
 * verifyRevocationListSignature with the issuer's key before relying on what lists() answers.
 * Issuing builds the same structure that the reader accepts.
 */
#include "crypto/RevocationList.h"

#include <algorithm>

#include "base/Base64.h"
#include "crypto/Belt.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Der.h"

namespace kordon::crypto {
namespace {

[[noreturn]] void damaged(const std::string& what) {
    throw RevocationListError("Список отозванных сертификатов повреждён: " + what + ".");
}

// The DER of a PEM list; the file itself when it is not PEM.
Bytes derOfListFile(ByteView file) {
    // The marker may stand anywhere, so text in front of it is skipped, and just the first list in
    // the file is used.
    const std::string text = toString(file);
    const std::string begin = "-----BEGIN X509 CRL-----";
    const std::size_t first = text.find(begin);
    if (first == std::string::npos)
        return Bytes(file.begin(), file.end());
    // Searching from the begin line ignores an end line that stands earlier.
    const std::size_t last = text.find("-----END X509 CRL-----", first);
    if (last == std::string::npos)
        damaged("в PEM нет строки конца");
    try {
        // Takes what lies between the markers: with the 24-character begin line at 0 and the end
        // line at 224, that is 200 characters from position 24.
        return decodeBase64(text.substr(first + begin.size(), last - first - begin.size()));
    } catch (const Base64Error&) {
        damaged("PEM не в Base64");
    }
}

std::chrono::sys_seconds timeField(const der::Element& element, const char* which) {
    std::optional<std::chrono::sys_seconds> moment = der::readTime(element);
    if (!moment)
        damaged(std::string("дата ") + which + " не читается");
    return *moment;
}

bool isTime(std::uint8_t tag) {
    return tag == der::kUtcTime || tag == der::kGeneralizedTime;
}

}  // namespace

// Compares content octets and length, not numeric values. Serial 128 is 00 80 in DER, so asking
// for a bare 80 finds nothing; pass the INTEGER content as encoded.
bool RevocationList::lists(ByteView serialNumber) const {
    return std::any_of(revoked.begin(), revoked.end(), [&](const RevokedCertificate& entry) {
        return std::equal(entry.serialNumber.begin(), entry.serialNumber.end(),
                          serialNumber.begin(), serialNumber.end());
    });
}

RevocationList readRevocationList(ByteView file) {
    // The readers and elements below are views into this buffer, so it must outlive them; what
    // goes into the list is copied.
    const Bytes bytes = derOfListFile(file);
    RevocationList list;
    try {
        const der::Element outer = der::readSingle(bytes);
        if (outer.tag != der::kSequence)
            damaged("это не SEQUENCE");
        der::Reader parts(outer.content);
        const der::Element info = parts.expect(der::kSequence);
        der::Reader algorithm(parts.expect(der::kSequence).content);
        list.signatureAlgorithmOid = der::oidText(algorithm.expect(der::kOid).content);
        const der::Element bits = parts.expect(der::kBitString);
        parts.expectEnd();
        // The first octet of a BIT STRING counts the unused bits at its end. A signature is whole
        // octets, so it must be 0, and it is dropped from the stored signature.
        if (bits.content.empty() || bits.content[0] != 0)
            damaged("у подписи неполные октеты");
        list.signature.assign(bits.content.begin() + 1, bits.content.end());
        // Tag and length are kept too, since the signature is made over the complete encoded
        // element.
        list.toBeSigned.assign(info.whole.begin(), info.whole.end());

        der::Reader fields(info.content);
        // The version is optional, and a list without it is accepted. When present it must be 1,
        // which stands for version 2.
        if (!fields.atEnd() && fields.peekTag() == der::kInteger) {
            const ByteView version = fields.expect(der::kInteger).content;
            if (version.size() != 1 || version[0] != 1)
                damaged("неизвестная версия списка");
        }
        der::Reader innerAlgorithm(fields.expect(der::kSequence).content);
        // The outer identifier lies outside the signed bytes and this one inside, so requiring
        // equality ties the algorithm used to the signed content.
        if (der::oidText(innerAlgorithm.expect(der::kOid).content) != list.signatureAlgorithmOid)
            damaged("алгоритм подписи указан по-разному");
        const der::Element issuer = fields.expect(der::kSequence);
        // Caught here because the handler at the end takes DerError, and this message can name the
        // issuer.
        try {
            list.issuer = parseName(issuer.whole);
        } catch (const CertificateError& error) {
            damaged(std::string("имя издателя не читается (") + error.what() + ")");
        }
        if (fields.atEnd() || !isTime(fields.peekTag()))
            damaged("нет даты выпуска");
        list.thisUpdate = timeField(fields.next(), "выпуска");
        // Optional, so the tag decides: without a second time, nextUpdate keeps its initial value.
        if (!fields.atEnd() && isTime(fields.peekTag()))
            list.nextUpdate = timeField(fields.next(), "следующего выпуска");
        // A list that revokes nothing may leave this sequence out; revoked then stays empty.
        if (!fields.atEnd() && fields.peekTag() == der::kSequence) {
            der::Reader entries(fields.expect(der::kSequence).content);
            while (!entries.atEnd()) {
                der::Reader entry(entries.expect(der::kSequence).content);
                RevokedCertificate revoked;
                const ByteView serial = entry.expect(der::kInteger).content;
                if (serial.empty())
                    damaged("пустой серийный номер");
                revoked.serialNumber.assign(serial.begin(), serial.end());
                if (entry.atEnd() || !isTime(entry.peekTag()))
                    damaged("у записи нет даты отзыва");
                revoked.revocationDate = timeField(entry.next(), "отзыва");
                if (!entry.atEnd())
                    entry.expect(der::kSequence);  // the entry's extensions
                entry.expectEnd();
                list.revoked.push_back(std::move(revoked));
            }
        }
        // contextTag(0) is 0x80 | 0x20 | 0 = 0xA0. Anything else left at this point is an error.
        if (!fields.atEnd())
            fields.expect(der::contextTag(0));  // the list's extensions
        fields.expectEnd();
    } catch (const der::DerError& error) {
        damaged(error.what());
    }
    // Holds the decoded DER even when the file was PEM.
    list.der = bytes;
    return list;
}

// An unexpected algorithm or signature length gives false and no exception. Dates and the issuer's
// name are not compared here, so that is left to the caller.
bool verifyRevocationListSignature(const RevocationList& list, const BignPublicKey& issuerKey) {
    if (list.signatureAlgorithmOid != kBignWithHbeltOid)
        return false;
    BignSignature signature{};
    // The target array has a fixed size, so the length must match before the copy.
    if (list.signature.size() != signature.size())
        return false;
    std::copy(list.signature.begin(), list.signature.end(), signature.begin());
    return bignVerify(issuerKey, BeltHash::digest(list.toBeSigned), signature);
}

// Serial numbers are INTEGER content octets, the form lists() compares; an empty or non-minimal
// one makes integerContent throw DerError. Every entry gets thisUpdate as its revocation date.
Bytes issueRevocationList(const std::vector<NameAttribute>& issuer,
                          std::chrono::sys_seconds thisUpdate, std::chrono::sys_seconds nextUpdate,
                          const std::vector<Bytes>& serialNumbers,
                          const BignPrivateKey& issuerKey) {
    const Bytes algorithm = der::sequence({der::oid(kBignWithHbeltOid)});
    std::vector<Bytes> fields = {der::integer(1), algorithm, encodeName(issuer),
                                 der::time(thisUpdate), der::time(nextUpdate)};
    // With nothing revoked the field is left out instead of written as an empty sequence, as X.509
    // requires.
    if (!serialNumbers.empty()) {
        std::vector<Bytes> entries;
        for (const Bytes& serial : serialNumbers)
            entries.push_back(der::sequence({der::integerContent(serial), der::time(thisUpdate)}));
        fields.push_back(der::sequence(entries));
    }
    // These bytes are both hashed and embedded unchanged; encoding them anew after signing could
    // break the signature. The same algorithm element is used inside and outside, which the reader
    // insists on.
    const Bytes info = der::sequence(fields);
    const BignSignature signature = bignSign(issuerKey, BeltHash::digest(info));
    return der::sequence({info, algorithm, der::bitString(signature)});
}

}  // namespace kordon::crypto

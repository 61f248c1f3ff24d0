/*
 * Writes and reads password-protected bign private keys as a DER structure: PBES2 with PBKDF2 over
 * hmac-hbelt and the belt-kwp256 key wrap. Sealing builds a PrivateKeyInfo, derives a wrapping key
 * from the password and encodes the wrapped result with its salt and iteration count. Unsealing
 * runs the same steps backwards, and the header is fully checked before any key is derived. The
 * "any" functions choose between this format and the older one by the first octet. Faults are
 * sorted into damaged, unsupported and wrong password, and callers act on that kind.
 */
#include "crypto/StandardKeyContainer.h"

#include <openssl/rand.h>

#include <algorithm>
#include <optional>

#include "base/Secret.h"
#include "crypto/Belt.h"
#include "crypto/Der.h"
#include "crypto/X509Certificate.h"

namespace kordon::crypto {
namespace {

// Salt lengths accepted on reading; sealing uses kStandardContainerSaltLength.
constexpr std::size_t kMinSaltLength = 8;
constexpr std::size_t kMaxSaltLength = 64;
// In octets, that is 256 bits, the key size of belt-kwp256.
constexpr std::size_t kWrapKeyLength = 32;

// For a structure that breaks its own rules. A well-formed container that uses something this code
// does not handle goes to unsupported() instead; acquireContainer turns the two into different
// error codes and messages.
[[noreturn]] void damaged(const std::string& what) {
    throw KeyContainerError(KeyContainerError::Kind::Corrupted, what);
}

[[noreturn]] void unsupported(const std::string& what) {
    throw KeyContainerError(KeyContainerError::Kind::Unsupported, what);
}

// Reads one part of the structure; a DER fault is damage to the part named.
template <typename Read>
auto part(const char* name, Read read) {
    // Only DerError is translated. A KeyContainerError raised inside `read` passes through with
    // its own kind.
    try {
        return read();
    } catch (const der::DerError&) {
        damaged(std::string("нарушена структура DER в части «") + name + "»");
    }
}

// The content of a non-negative INTEGER of at most 32 bits; nullopt for a
// negative or larger one. A content that is not minimal is damage.
std::optional<std::uint32_t> smallUnsigned(const der::Element& element, const char* name) {
    ByteView content = element.content;
    // DER wants the shortest form: 00 7F is refused because 7F says the same, while 00 80 is
    // right, since 80 alone would be negative.
    if (content.empty() || (content.size() > 1 && ((content[0] == 0x00 && content[1] < 0x80) ||
                                                   (content[0] == 0xFF && content[1] >= 0x80))))
        damaged(std::string("число «") + name + "» записано не по правилам DER");
    // The top bit of the first octet is the sign, so a negative number ends here.
    if (content[0] & 0x80)
        return std::nullopt;
    // Drops the sign octet, so that 00 FF FF FF FF still fits in four octets. A lone 00 becomes
    // empty content, and the loop below then yields 0.
    if (content[0] == 0x00)
        content = content.subspan(1);
    if (content.size() > 4)
        return std::nullopt;
    // Big-endian, so the octets 27 10 give 0x27 * 256 + 0x10 = 10000.
    std::uint32_t value = 0;
    for (std::uint8_t octet : content)
        value = (value << 8) | octet;
    return value;
}

std::string oidOf(const der::Element& element) {
    return der::oidText(element.content);
}

// The parameters of an algorithm that takes none: NULL or nothing.
void expectNoParameters(der::Reader& reader) {
    if (!reader.atEnd())
        reader.expect(der::kNull);
    reader.expectEnd();
}

// Words the refusal of a curve other than bign-curve256v1; that one is accepted before this is
// called and would be described as unknown here.
std::string levelText(std::string_view curveOid) {
    if (curveOid == kBignCurve384v1Oid)
        return "ключ уровня стойкости 192 (кривая bign-curve384v1)";
    if (curveOid == kBignCurve512v1Oid)
        return "ключ уровня стойкости 256 (кривая bign-curve512v1)";
    return "ключ на неизвестной кривой " + std::string(curveOid);
}

}  // namespace

// Looks at the first octet only, which is enough to choose a format; whether the rest holds
// together is for readStandardKeyContainerHeader to find out.
bool isStandardKeyContainer(ByteView file) {
    return !file.empty() && file[0] == der::kSequence;
}

// Walks the nested sequences from the outside in and closes each with expectEnd, so extra fields
// count as damage. No password is needed. The header it returns has a salt, an iteration count and
// a wrapped key within the accepted limits, which decryptPrivateKeyInfo relies on.
StandardContainerHeader readStandardKeyContainerHeader(ByteView file) {
    if (file.empty())
        damaged("файл пуст");
    if (!isStandardKeyContainer(file))
        damaged("это не контейнер ключа СТБ 34.101.78 (файл не начинается с SEQUENCE)");
    StandardContainerHeader header;

    der::Element outer = part("EncryptedPrivateKeyInfo", [&] { return der::readSingle(file); });
    if (outer.tag != der::kSequence)
        damaged("это не контейнер ключа СТБ 34.101.78");
    der::Reader fields(outer.content);
    der::Element algorithm =
        part("encryptionAlgorithm", [&] { return fields.expect(der::kSequence); });
    der::Element encrypted =
        part("encryptedData", [&] { return fields.expect(der::kOctetString); });
    part("EncryptedPrivateKeyInfo", [&] {
        fields.expectEnd();
        return 0;
    });

    // encryptionAlgorithm: PBES2 and its parameters.
    der::Reader pbes2(algorithm.content);
    const std::string schemeOid =
        part("encryptionAlgorithm", [&] { return oidOf(pbes2.expect(der::kOid)); });
    // The OID is judged before the parameters are read. Another scheme has parameters of another
    // shape, and reading them first would report a foreign container as a damaged one. The same
    // order is kept for the three algorithms below.
    if (schemeOid != kPbes2Oid)
        unsupported("ключ защищён схемой " + schemeOid + ", а не PBES2");
    der::Element pbes2Parameters =
        part("PBES2-params", [&] { return pbes2.expect(der::kSequence); });
    part("encryptionAlgorithm", [&] {
        pbes2.expectEnd();
        return 0;
    });
    der::Reader schemes(pbes2Parameters.content);
    der::Element derivation =
        part("keyDerivationFunc", [&] { return schemes.expect(der::kSequence); });
    der::Element encryption =
        part("encryptionScheme", [&] { return schemes.expect(der::kSequence); });
    part("PBES2-params", [&] {
        schemes.expectEnd();
        return 0;
    });

    // keyDerivationFunc: PBKDF2 with hmac-hbelt.
    der::Reader kdf(derivation.content);
    const std::string kdfOid =
        part("keyDerivationFunc", [&] { return oidOf(kdf.expect(der::kOid)); });
    if (kdfOid != kPbkdf2Oid)
        unsupported("ключ пароля выводится функцией " + kdfOid + ", а не PBKDF2");
    der::Element kdfParameters = part("PBKDF2-params", [&] { return kdf.expect(der::kSequence); });
    part("keyDerivationFunc", [&] {
        kdf.expectEnd();
        return 0;
    });
    der::Reader pbkdf2(kdfParameters.content);
    der::Element salt = part("salt", [&] { return pbkdf2.expect(der::kOctetString); });
    der::Element count = part("iterationCount", [&] { return pbkdf2.expect(der::kInteger); });
    std::optional<std::uint32_t> iterations = smallUnsigned(count, "iterationCount");
    // keyLength is optional, so an INTEGER here can only be that field; otherwise the next element
    // is taken as prf.
    if (!pbkdf2.atEnd() && pbkdf2.peekTag() == der::kInteger) {
        der::Element length = part("keyLength", [&] { return pbkdf2.next(); });
        // An empty optional differs from any number, so a negative or oversized length is refused
        // here too.
        if (smallUnsigned(length, "keyLength") != kWrapKeyLength)
            unsupported("длина ключа защиты не 32 октета");
    }
    // An absent prf means hmac-sha1 by the standard's default, which would derive a different key,
    // so it cannot be passed over.
    if (pbkdf2.atEnd())
        unsupported("PBKDF2 без указания hmac-hbelt (по умолчанию это hmac-sha1)");
    der::Element prf = part("prf", [&] { return pbkdf2.expect(der::kSequence); });
    part("PBKDF2-params", [&] {
        pbkdf2.expectEnd();
        return 0;
    });
    der::Reader prfFields(prf.content);
    const std::string prfOid = part("prf", [&] { return oidOf(prfFields.expect(der::kOid)); });
    if (prfOid != kHmacHbeltOid)
        unsupported("PBKDF2 с функцией " + prfOid + ", а не hmac-hbelt");
    part("prf", [&] {
        expectNoParameters(prfFields);
        return 0;
    });

    // encryptionScheme: belt-kwp256.
    der::Reader scheme(encryption.content);
    const std::string wrapOid =
        part("encryptionScheme", [&] { return oidOf(scheme.expect(der::kOid)); });
    if (wrapOid != kBeltKwp256Oid)
        unsupported("ключ зашифрован алгоритмом " + wrapOid + ", а не belt-kwp256");
    part("encryptionScheme", [&] {
        expectNoParameters(scheme);
        return 0;
    });

    if (salt.content.size() < kMinSaltLength || salt.content.size() > kMaxSaltLength)
        damaged("длина salt: " + std::to_string(salt.content.size()) + " (ожидается от " +
                std::to_string(kMinSaltLength) + " до " + std::to_string(kMaxSaltLength) +
                " октетов)");
    // The upper bound is checked before derivation, because the count comes from the file and sets
    // how long PBKDF2 runs. A count outside the range is called unsupported, not damaged, since
    // another program may have chosen it.
    if (!iterations || *iterations < kKeyContainerMinIterations ||
        *iterations > kKeyContainerMaxIterations) {
        unsupported("число итераций PBKDF2 " +
                    (iterations ? std::to_string(*iterations) : std::string("вне диапазона")) +
                    " (программа принимает от " + std::to_string(kKeyContainerMinIterations) +
                    " до " + std::to_string(kKeyContainerMaxIterations) + ")");
    }
    // The wrap adds 16 octets to a key of at least 16, so nothing valid is shorter than 32.
    if (encrypted.content.size() < 32)
        damaged("зашифрованный ключ короче 32 октетов");

    // Copied into the header, which therefore does not depend on the caller's buffer.
    header.salt.assign(salt.content.begin(), salt.content.end());
    header.iterations = *iterations;
    header.encryptedData.assign(encrypted.content.begin(), encrypted.content.end());
    return header;
}

// The arguments are checked first, and a bad one raises std::invalid_argument: it is the caller's
// mistake, not a fault of a container. The iteration limits are those the reader applies, so what
// is written here can be read back.
Bytes encryptPrivateKeyInfo(ByteView privateKeyInfo, std::string_view password,
                            std::uint32_t iterations) {
    if (password.empty())
        throw std::invalid_argument("a key container needs a password");
    if (iterations < kKeyContainerMinIterations || iterations > kKeyContainerMaxIterations)
        throw std::invalid_argument("the iteration count of a key container is out of range");
    if (privateKeyInfo.size() < 16)
        throw std::invalid_argument("belt-kwp wraps at least 16 octets");
    Bytes salt(kStandardContainerSaltLength);
    // A fresh salt for each container gives the same password a different wrapping key each time.
    // A failure must stop the sealing, or the salt would not be random.
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("the system random source failed");

    Secret<Bytes> derived(beltPbkdf2(asBytes(password), salt, iterations, kWrapKeyLength));
    Secret<BeltKey> kek;
    // Takes as many octets as the key array holds, so kWrapKeyLength must not be less than that
    // size.
    std::copy_n(derived.value().begin(), kek.value().size(), kek.value().begin());
    // decryptPrivateKeyInfo passes the same BeltBlock{} as the header; the two must stay equal, or
    // unwrapping fails even with the right password.
    const Bytes wrapped = beltKeyWrap(privateKeyInfo, BeltBlock{}, kek.value());

    const Bytes prf = der::sequence({der::oid(kHmacHbeltOid), der::null()});
    // keyLength is left out, as the reader allows, but prf is written out, as the reader demands.
    const Bytes kdf =
        der::sequence({der::oid(kPbkdf2Oid),
                       der::sequence({der::octetString(salt),
                                      der::integer(static_cast<std::int64_t>(iterations)), prf})});
    const Bytes scheme = der::sequence({der::oid(kBeltKwp256Oid), der::null()});
    // The nesting is the one the reader expects: the PBES2 OID, then a sequence of the derivation
    // and the wrap, in that order.
    const Bytes algorithm = der::sequence({der::oid(kPbes2Oid), der::sequence({kdf, scheme})});
    return der::sequence({algorithm, der::octetString(wrapped)});
}

// Returns the unwrapped PrivateKeyInfo in plain Bytes, so a caller should move it into a Secret at
// once, as unsealStandardKeyContainer does.
Bytes decryptPrivateKeyInfo(ByteView file, std::string_view password) {
    const StandardContainerHeader header = readStandardKeyContainerHeader(file);
    Secret<Bytes> derived(
        beltPbkdf2(asBytes(password), header.salt, header.iterations, kWrapKeyLength));
    Secret<BeltKey> kek;
    std::copy_n(derived.value().begin(), kek.value().size(), kek.value().begin());
    std::optional<Bytes> unwrapped = beltKeyUnwrap(header.encryptedData, BeltBlock{}, kek.value());
    // The unwrap checks integrity but cannot tell a wrong password from altered data, so the kind
    // is WrongPassword and the text mentions both.
    if (!unwrapped) {
        throw KeyContainerError(KeyContainerError::Kind::WrongPassword,
                                "пароль не открывает контейнер; если пароль набран верно, файл "
                                "контейнера повреждён");
    }
    return std::move(*unwrapped);
}

Bytes bignPrivateKeyInfo(const BignPrivateKey& key) {
    // Checked before sealing, because bignKeyOfPrivateKeyInfo refuses an invalid key and such a
    // container could never be opened.
    if (!bignIsValidPrivateKey(key))
        throw std::invalid_argument("not a valid bign private key");
    return der::sequence({der::integer(0),
                          der::sequence({der::oid(kBignPubkeyOid), der::oid(kBignCurve256v1Oid)}),
                          der::octetString(key)});
}

BignPrivateKey bignKeyOfPrivateKeyInfo(ByteView privateKeyInfo) {
    // The password opened the wrap, so what is inside is as it was written:
    // a fault here is a container written wrongly.
    der::Element info = part("PrivateKeyInfo", [&] { return der::readSingle(privateKeyInfo); });
    if (info.tag != der::kSequence)
        damaged("внутри контейнера нет PrivateKeyInfo");
    der::Reader fields(info.content);
    der::Element version = part("version", [&] { return fields.expect(der::kInteger); });
    // A version that does not fit 32 bits comes back as nullopt, which also differs from 0 and is
    // refused here.
    if (smallUnsigned(version, "version") != 0u)
        unsupported("PrivateKeyInfo версии, отличной от 0");
    der::Element algorithm =
        part("privateKeyAlgorithm", [&] { return fields.expect(der::kSequence); });
    der::Element key = part("privateKey", [&] { return fields.expect(der::kOctetString); });
    // Attributes [0] may follow; the program needs none of them.
    if (!fields.atEnd())
        part("attributes", [&] { return fields.expect(der::contextTag(0)); });
    part("PrivateKeyInfo", [&] {
        fields.expectEnd();
        return 0;
    });

    der::Reader algorithmFields(algorithm.content);
    const std::string algorithmOid =
        part("privateKeyAlgorithm", [&] { return oidOf(algorithmFields.expect(der::kOid)); });
    if (algorithmOid != kBignPubkeyOid)
        unsupported("ключ алгоритма " + algorithmOid + ", а не bign");
    // The curve must be named by an OID; parameters spelled out in full, or missing, are
    // unsupported, not damaged.
    if (algorithmFields.atEnd() || algorithmFields.peekTag() != der::kOid)
        unsupported("параметры ключа bign не названы идентификатором кривой");
    const std::string curveOid =
        part("privateKeyAlgorithm", [&] { return oidOf(algorithmFields.expect(der::kOid)); });
    part("privateKeyAlgorithm", [&] {
        algorithmFields.expectEnd();
        return 0;
    });
    // Tested before the key length, so a longer key on a stronger curve is reported by its level
    // and not as a damaged 32-octet key.
    if (curveOid != kBignCurve256v1Oid) {
        unsupported(levelText(curveOid) +
                    "; программа работает с ключами уровня стойкости 128 (кривая "
                    "bign-curve256v1)");
    }

    Secret<BignPrivateKey> d;
    // Must precede the copy, which writes into a fixed-size array.
    if (key.content.size() != d.value().size())
        damaged("длина личного ключа: " + std::to_string(key.content.size()) +
                " (ожидается 32 октета)");
    std::copy(key.content.begin(), key.content.end(), d.value().begin());
    // The right length is not enough: the number must also lie in the range the curve allows.
    if (!bignIsValidPrivateKey(d.value()))
        damaged("личный ключ вне допустимого диапазона");
    return d.value();
}

Bytes sealStandardKeyContainer(const BignPrivateKey& key, std::string_view password,
                               std::uint32_t iterations) {
    // PrivateKeyInfo contains the private key in the clear, so the intermediate form is kept in a
    // Secret as well.
    const Secret<Bytes> info(bignPrivateKeyInfo(key));
    return encryptPrivateKeyInfo(info.value(), password, iterations);
}

BignPrivateKey unsealStandardKeyContainer(ByteView file, std::string_view password) {
    const Secret<Bytes> info(decryptPrivateKeyInfo(file, password));
    return bignKeyOfPrivateKeyInfo(info.value());
}

// Throws KeyContainerError when the header does not pass and otherwise returns nothing. It must
// choose the format the same way as unsealAnyKeyContainer, or a file could be checked as one
// format and opened as the other.
void checkAnyKeyContainer(ByteView file) {
    if (isStandardKeyContainer(file))
        readStandardKeyContainerHeader(file);
    else
        readKeyContainerHeader(file);
}

// A file that does not start with a SEQUENCE, an empty one included, goes to the reader of the
// older layout, which then has to accept or refuse it.
BignPrivateKey unsealAnyKeyContainer(ByteView file, std::string_view password) {
    if (isStandardKeyContainer(file))
        return unsealStandardKeyContainer(file, password);
    return unsealKeyContainer(file, password);
}

std::string keyContainerErrorText(const KeyContainerError& error, std::string_view name) {
    const std::string container(name);
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. Io leaves the switch for the text after it, which also covers a
    // value outside the enumeration.
    switch (error.kind()) {
        case KeyContainerError::Kind::WrongPassword:
            return "Неверный пароль контейнера ключа «" + container + "»: " + error.what();
        case KeyContainerError::Kind::Corrupted:
            return "Контейнер ключа «" + container + "» повреждён: " + error.what();
        case KeyContainerError::Kind::Unsupported:
            return "Контейнер ключа «" + container + "» не поддерживается: " + error.what();
        case KeyContainerError::Kind::Io:
            break;
    }
    return "Контейнер ключа «" + container + "» не читается: " + error.what();
}

}  // namespace kordon::crypto

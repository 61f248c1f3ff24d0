#pragma once
// The private key container of STB 34.101.78, the one certification
// authorities and other programs exchange keys in: a PKCS#8
// EncryptedPrivateKeyInfo whose PrivateKeyInfo (bign-pubkey on a named
// curve, d as an OCTET STRING) is wrapped by belt-kwp under a key that PBKDF2
// with hmac-hbelt derives from the password (PBES2, RFC 8018):
//
//   SEQUENCE {
//     SEQUENCE { id-PBES2, SEQUENCE {
//         SEQUENCE { id-PBKDF2, SEQUENCE { salt OCTET STRING, iterationCount INTEGER,
//                                          [keyLength INTEGER,] prf SEQUENCE { hmac-hbelt, NULL } }
//                                          }
//         SEQUENCE { belt-kwp256, NULL } } }
//     encryptedData OCTET STRING }   -- belt-kwp(PrivateKeyInfo, 16 zero octets)
//
// Nothing but the wrap's header guards the encrypted part, so a wrong password
// and a changed salt, iteration count or encrypted octet look alike: both say
// that the password does not open the container. Damage to the structure
// itself is told apart and named.
//
// The messages of KeyContainerError raised here are Russian: they end up in
// front of the user after the name of the container (keyContainerErrorText).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "crypto/Bign.h"
#include "crypto/KeyContainer.h"

namespace kordon::crypto {

inline constexpr std::string_view kPbes2Oid = "1.2.840.113549.1.5.13";
inline constexpr std::string_view kPbkdf2Oid = "1.2.840.113549.1.5.12";
inline constexpr std::string_view kHmacHbeltOid = "1.2.112.0.2.0.34.101.47.12";
inline constexpr std::string_view kBeltKwp256Oid = "1.2.112.0.2.0.34.101.31.73";
inline constexpr std::string_view kBignCurve384v1Oid = "1.2.112.0.2.0.34.101.45.3.2";
inline constexpr std::string_view kBignCurve512v1Oid = "1.2.112.0.2.0.34.101.45.3.3";

// The salt of a container written here, as the reference implementation writes it.
inline constexpr std::size_t kStandardContainerSaltLength = 8;

// What the outer structure gives without the password.
struct StandardContainerHeader {
    Bytes salt;
    std::uint32_t iterations = 0;
    Bytes encryptedData;
};

// Whether the file is meant to be the standard container (a DER SEQUENCE)
// rather than the program's own older layout: which reader to ask.
bool isStandardKeyContainer(ByteView file);

// The outer structure; throws KeyContainerError Corrupted for bytes that are
// not an EncryptedPrivateKeyInfo and Unsupported for one protected by other
// algorithms than PBES2 / PBKDF2 with hmac-hbelt / belt-kwp256, or by an
// iteration count outside [kKeyContainerMinIterations,
// kKeyContainerMaxIterations].
StandardContainerHeader readStandardKeyContainerHeader(ByteView file);

// The EncryptedPrivateKeyInfo of `privateKeyInfo` under `password` with a
// fresh random salt. Throws std::invalid_argument for an empty password, an
// iteration count out of range or fewer than 16 octets of key data.
Bytes encryptPrivateKeyInfo(ByteView privateKeyInfo, std::string_view password,
                            std::uint32_t iterations = kKeyContainerIterations);
// The PrivateKeyInfo inside (a secret: wipe it); throws KeyContainerError
// WrongPassword when the wrap's header does not come out, and what
// readStandardKeyContainerHeader throws.
Bytes decryptPrivateKeyInfo(ByteView file, std::string_view password);

// The PrivateKeyInfo of a level-128 bign key (bign-pubkey, bign-curve256v1).
Bytes bignPrivateKeyInfo(const BignPrivateKey& key);
// The key of a PrivateKeyInfo; throws KeyContainerError Corrupted for one
// that is not well formed or holds no valid key, and Unsupported for another
// algorithm or another security level than 128.
BignPrivateKey bignKeyOfPrivateKeyInfo(ByteView privateKeyInfo);

// A whole container for `key`; the arguments as encryptPrivateKeyInfo takes them.
Bytes sealStandardKeyContainer(const BignPrivateKey& key, std::string_view password,
                               std::uint32_t iterations = kKeyContainerIterations);
// The key of a whole container; throws what the functions above throw.
BignPrivateKey unsealStandardKeyContainer(ByteView file, std::string_view password);

// Either layout, chosen by isStandardKeyContainer: what can be checked
// without the password, and the key.
void checkAnyKeyContainer(ByteView file);
BignPrivateKey unsealAnyKeyContainer(ByteView file, std::string_view password);

// The message for the user: "Неверный пароль контейнера ключа «NAME»: …",
// "Контейнер ключа «NAME» повреждён: …", "Контейнер ключа «NAME» не
// поддерживается: …" or "Контейнер ключа «NAME» не читается: …".
std::string keyContainerErrorText(const KeyContainerError& error, std::string_view name);

}  // namespace kordon::crypto

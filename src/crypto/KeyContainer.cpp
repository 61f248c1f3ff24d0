#include "crypto/KeyContainer.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

#include "base/AtomicFile.h"
#include "base/Secret.h"
#include "crypto/Belt.h"
#include "crypto/FileIo.h"

namespace kordon::crypto {
namespace {

constexpr std::string_view kMagic = "KORDONKC";
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kSaltLength = 16;
constexpr std::size_t kChecksumLength = 32;

void appendBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

BeltBlock wrapHeader(const BignPublicKey& publicKey) {
    BeltHashValue hash = BeltHash::digest(publicKey);
    BeltBlock header{};
    std::copy_n(hash.begin(), header.size(), header.begin());
    return header;
}

void deriveKek(BeltKey& kek, std::string_view password, ByteView salt, std::uint32_t iterations) {
    Secret<Bytes> derived(beltPbkdf2(asBytes(password), salt, iterations, kek.size()));
    std::copy_n(derived.value().begin(), kek.size(), kek.begin());
}

[[noreturn]] void corrupted(const std::string& what) {
    throw KeyContainerError(KeyContainerError::Kind::Corrupted,
                            "the key container is damaged: " + what);
}

// Reads fields front to back, refusing to run past the end.
class FieldReader {
public:
    explicit FieldReader(ByteView data) : data_(data) {}
    ByteView take(std::size_t count, const char* what) {
        if (count > data_.size() - offset_)
            corrupted(std::string("it ends inside the ") + what);
        ByteView part = data_.subspan(offset_, count);
        offset_ += count;
        return part;
    }
    std::uint32_t number(int bytes, const char* what) {
        ByteView part = take(static_cast<std::size_t>(bytes), what);
        std::uint32_t value = 0;
        for (auto byte : part)
            value = (value << 8) | byte;
        return value;
    }
    std::size_t offset() const { return offset_; }

private:
    ByteView data_;
    std::size_t offset_ = 0;
};

}  // namespace

Bytes sealKeyContainer(const BignPrivateKey& key, std::string_view password,
                       std::uint32_t iterations) {
    if (password.empty())
        throw std::invalid_argument("a key container needs a password");
    if (iterations < kKeyContainerMinIterations || iterations > kKeyContainerMaxIterations) {
        throw std::invalid_argument("the iteration count of a key container is out of range");
    }
    if (!bignIsValidPrivateKey(key))
        throw std::invalid_argument("not a valid bign private key");
    BignPublicKey publicKey = bignPublicKey(key);

    Bytes salt(kSaltLength);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw std::runtime_error("the system random source failed");
    }
    Secret<BeltKey> kek;
    deriveKek(kek.value(), password, salt, iterations);
    Bytes wrapped = beltKeyWrap(key, wrapHeader(publicKey), kek.value());

    Bytes file(kMagic.begin(), kMagic.end());
    file.push_back(kVersion);
    appendBigEndian(file, iterations, 4);
    file.push_back(static_cast<std::uint8_t>(salt.size()));
    file.insert(file.end(), salt.begin(), salt.end());
    file.insert(file.end(), publicKey.begin(), publicKey.end());
    appendBigEndian(file, static_cast<std::uint32_t>(wrapped.size()), 2);
    file.insert(file.end(), wrapped.begin(), wrapped.end());
    BeltHashValue checksum = BeltHash::digest(file);
    file.insert(file.end(), checksum.begin(), checksum.end());
    return file;
}

KeyContainerHeader readKeyContainerHeader(ByteView file) {
    FieldReader reader(file);
    ByteView magic = reader.take(kMagic.size(), "file signature");
    if (!std::equal(magic.begin(), magic.end(), kMagic.begin()))
        corrupted("it is not a key container file");
    std::uint8_t version = reader.take(1, "version")[0];
    if (version != kVersion)
        corrupted("unknown format version " + std::to_string(version));

    KeyContainerHeader header;
    header.iterations = reader.number(4, "iteration count");
    if (header.iterations < kKeyContainerMinIterations ||
        header.iterations > kKeyContainerMaxIterations) {
        corrupted("the iteration count " + std::to_string(header.iterations) + " is out of range");
    }
    std::size_t saltLength = reader.take(1, "salt length")[0];
    if (saltLength < 8)
        corrupted("the salt is too short");
    ByteView salt = reader.take(saltLength, "salt");
    header.salt.assign(salt.begin(), salt.end());
    ByteView publicKey = reader.take(header.publicKey.size(), "public key");
    std::copy(publicKey.begin(), publicKey.end(), header.publicKey.begin());
    std::size_t wrappedLength = reader.number(2, "wrapped key length");
    if (wrappedLength != 48)
        corrupted("the wrapped key has " + std::to_string(wrappedLength) + " bytes");
    ByteView wrapped = reader.take(wrappedLength, "wrapped key");
    header.wrappedKey.assign(wrapped.begin(), wrapped.end());

    std::size_t signedLength = reader.offset();
    ByteView checksum = reader.take(kChecksumLength, "checksum");
    if (reader.offset() != file.size())
        corrupted("unexpected bytes after the checksum");
    BeltHashValue expected = BeltHash::digest(file.first(signedLength));
    if (CRYPTO_memcmp(expected.data(), checksum.data(), expected.size()) != 0) {
        corrupted("the checksum does not match its contents");
    }
    if (!bignIsValidPublicKey(header.publicKey))
        corrupted("the public key is not a valid bign key");
    return header;
}

BignPrivateKey unsealKeyContainer(ByteView file, std::string_view password) {
    KeyContainerHeader header = readKeyContainerHeader(file);
    Secret<BeltKey> kek;
    deriveKek(kek.value(), password, header.salt, header.iterations);
    std::optional<Bytes> unwrapping =
        beltKeyUnwrap(header.wrappedKey, wrapHeader(header.publicKey), kek.value());
    if (!unwrapping) {
        // The checksum held, so the bytes are as written: the password is wrong.
        throw KeyContainerError(KeyContainerError::Kind::WrongPassword,
                                "пароль не открывает контейнер");
    }
    const Secret<Bytes> unwrapped(std::move(*unwrapping));
    Secret<BignPrivateKey> key;
    if (unwrapped.value().size() != key.value().size())
        corrupted("the wrapped key has the wrong size");
    std::copy(unwrapped.value().begin(), unwrapped.value().end(), key.value().begin());
    if (!bignIsValidPrivateKey(key.value()) || bignPublicKey(key.value()) != header.publicKey)
        corrupted("the private key does not match the public key");
    return key.value();
}

void writeKeyContainerFile(const std::filesystem::path& path, ByteView bytes) {
    try {
        writeFileAtomically(path, bytes, FileAccess::OwnerOnly);
    } catch (const FileWriteError& error) {
        throw KeyContainerError(KeyContainerError::Kind::Io, error.what());
    }
}

Bytes readKeyContainerFile(const std::filesystem::path& path) {
    try {
        return readWholeFile(path);
    } catch (const FileIoError& error) {
        throw KeyContainerError(KeyContainerError::Kind::Io, error.what());
    }
}

bool isValidContainerName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

}  // namespace kordon::crypto

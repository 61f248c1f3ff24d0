#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "crypto/Bign.h"

namespace kordon::crypto {

// The program's own older key container, still read where it was written
// (new keys go into the standard container, StandardKeyContainer.h).
// A key container file holds one bign private key wrapped (belt-kwp) under a
// key derived from the container's password (PBKDF2 over hmac-hbelt with a
// random salt), next to the matching public key and a checksum of the whole
// file. The private key never touches the disk in the clear.
//
// Layout (integers big-endian):
//   "KORDONKC"  magic, 8 bytes
//   version     1 byte (1)
//   iterations  4 bytes
//   salt        1 byte length, then the salt (16 bytes when written here)
//   public key  64 bytes
//   wrapped     2 bytes length, then the belt-kwp result (48 bytes)
//   checksum    32 bytes: belt-hash of everything before it
// The wrap's header is the first 16 bytes of the belt-hash of the public key,
// so a wrapped key cannot be moved under another public key.

inline constexpr std::uint32_t kKeyContainerIterations = 10000;
inline constexpr std::uint32_t kKeyContainerMinIterations = 10000;
// A file from outside may not make opening it take more than a few seconds.
inline constexpr std::uint32_t kKeyContainerMaxIterations = 1000000;

class KeyContainerError : public std::runtime_error {
public:
    // Unsupported: a well-formed container of another algorithm or security
    // level than the program works with.
    enum class Kind { Corrupted, WrongPassword, Unsupported, Io };
    KeyContainerError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The parts of a container file that can be read without the password.
struct KeyContainerHeader {
    std::uint32_t iterations = 0;
    Bytes salt;
    BignPublicKey publicKey{};
    Bytes wrappedKey;
};

// The file bytes for `key` under `password`. Throws std::invalid_argument for
// an invalid key, an empty password or iterations below the minimum.
Bytes sealKeyContainer(const BignPrivateKey& key, std::string_view password,
                       std::uint32_t iterations = kKeyContainerIterations);

// Reads the parts of a file; throws KeyContainerError(Corrupted) naming what
// is wrong for anything that is not a whole, intact container.
KeyContainerHeader readKeyContainerHeader(ByteView file);

// The private key; throws KeyContainerError(WrongPassword) when the password
// does not open it and KeyContainerError(Corrupted) for a damaged file.
BignPrivateKey unsealKeyContainer(ByteView file, std::string_view password);

// Writes a container file atomically (a temporary file in the same folder,
// flushed, then renamed over the target), readable by its owner only.
// Throws KeyContainerError(Io).
void writeKeyContainerFile(const std::filesystem::path& path, ByteView bytes);

// Reads a whole container file; throws KeyContainerError(Io) when it cannot.
Bytes readKeyContainerFile(const std::filesystem::path& path);

// Container names become file names: letters, digits, '-', '_' and '.', not
// starting with '.', at most 100 characters.
bool isValidContainerName(std::string_view name);

}  // namespace kordon::crypto

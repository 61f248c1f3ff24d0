/*
 * Makes random tokens in GUID form and turns token text into a hex digest.
 */
#include "gateway-stand/TokenHash.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "base/Hex.h"

namespace kordon::stand {

std::string tokenDigest(std::string_view token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(token.data(), token.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    // Only the 32 bytes written are converted, giving 64 digits.
    return toHex(ByteView(digest.data(), length), HexCase::Lower);
}

std::string newToken() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the system's random source failed");
    // Marks a version 4 GUID: 0xFF becomes 0x4F here and 0xBF in byte 8, fixing 6 of the 128 bits.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string hex = toHex(ByteView(bytes.data(), bytes.size()));
    // Splits the 32 digits 8-4-4-4-12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace kordon::stand

#include "base/Guid.h"

#include <array>
#include <cstdint>
#include <random>

#include "base/Hex.h"

namespace kordon {

std::string newGuid() {
    // std::random_device reads the system's random source; GUIDs need to be
    // unique, not secret, so this is enough and keeps base free of OpenSSL.
    static thread_local std::random_device source;
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = source();
        for (size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string hex = toHex(ByteView(bytes));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace kordon

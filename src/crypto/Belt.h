#pragma once
// belt (STB 34.101.31): the block cipher, belt-hash, and the modes built on
// them that the key containers use (hmac-hbelt, key wrap, PBKDF2).
// Octet strings follow the standard's little-endian conventions.

#include <array>
#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace kordon::crypto {

using BeltKey = std::array<std::uint8_t, 32>;
using BeltBlock = std::array<std::uint8_t, 16>;
using BeltHashValue = std::array<std::uint8_t, 32>;

BeltBlock beltEncryptBlock(const BeltBlock& x, const BeltKey& key);
BeltBlock beltDecryptBlock(const BeltBlock& y, const BeltKey& key);

// What goes through belt. A private key, or anything derived from one, is
// looked up in constant time: no memory address and no branch depends on it.
// That costs several times the fast table lookups that public data takes.
enum class BeltData { Public, Secret };

// belt-hash, streaming
class BeltHash {
public:
    explicit BeltHash(BeltData data = BeltData::Public);
    void update(ByteView data);
    BeltHashValue finish();  // object may not be updated after finish
    static BeltHashValue digest(ByteView data);

private:
    std::array<std::uint32_t, 4> s_{};  // running sum of the compression outputs
    std::array<std::uint32_t, 8> h_{};  // chaining value
    std::array<std::uint8_t, 32> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t lengthLow_ = 0;  // message length in octets, 128 bits
    std::uint64_t lengthHigh_ = 0;
    bool finished_ = false;
    BeltData secrecy_ = BeltData::Public;
};

BeltHashValue beltHmac(ByteView key, ByteView message);  // hmac-hbelt (STB 34.101.47)
Bytes beltKeyWrap(ByteView key, const BeltBlock& header, const BeltKey& kek);  // belt-kwp
// nullopt on a wrong kek or corrupted data
std::optional<Bytes> beltKeyUnwrap(ByteView wrapped, const BeltBlock& header, const BeltKey& kek);
// PBKDF2 with hmac-hbelt
Bytes beltPbkdf2(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t length);

}  // namespace kordon::crypto

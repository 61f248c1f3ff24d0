#pragma once
// Pieces of belt that other crypto code and the tests use directly.

#include <array>
#include <cstdint>
#include <span>

#include "crypto/Belt.h"

namespace kordon::crypto::detail {

// The substitution table H.
std::span<const std::uint8_t, 256> beltSbox();

// belt-block on each 16-octet block of `data` in place (electronic codebook
// over whole blocks); the size must be a multiple of 16. Two blocks go
// through the rounds side by side.
void beltEncryptBlocks(std::span<std::uint8_t> data, const BeltKey& key);

// belt-wblock: encrypts or decrypts `data` (at least 32 octets) in place.
void beltWideEncrypt(std::span<std::uint8_t> data, const BeltKey& key,
                     BeltData secrecy = BeltData::Public);
void beltWideDecrypt(std::span<std::uint8_t> data, const BeltKey& key,
                     BeltData secrecy = BeltData::Public);

// belt-compress of a 64-octet input: the 16-octet S and the 32-octet Y.
void beltCompress(std::span<const std::uint8_t, 64> x, std::span<std::uint8_t, 16> s,
                  std::span<std::uint8_t, 32> y);

}  // namespace kordon::crypto::detail

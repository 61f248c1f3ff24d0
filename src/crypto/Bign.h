#pragma once
// bign (STB 34.101.45), security level 128 on the curve bign-curve256v1:
// keys, signatures with the deterministic k, verification. Keys, hashes and
// signatures are octet strings in the standard's little-endian order.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/Bytes.h"
#include "crypto/Belt.h"

namespace kordon::crypto {

using BignPrivateKey = std::array<std::uint8_t, 32>;
using BignPublicKey = std::array<std::uint8_t, 64>;
using BignSignature = std::array<std::uint8_t, 48>;

inline constexpr std::string_view kBeltHashOid = "1.2.112.0.2.0.34.101.31.81";

bool bignIsValidPrivateKey(const BignPrivateKey& d);
bool bignIsValidPublicKey(const BignPublicKey& q);
BignPublicKey bignPublicKey(
    const BignPrivateKey& d);      // throws std::invalid_argument on an invalid d
BignPrivateKey bignGenerateKey();  // system random source
// Signature with the standard's deterministic k (the hash OID is belt-hash's;
// `t` optional extra data)
BignSignature bignSign(const BignPrivateKey& d, const BeltHashValue& hash, ByteView t = {});
bool bignVerify(const BignPublicKey& q, const BeltHashValue& hash, const BignSignature& s);

}  // namespace kordon::crypto

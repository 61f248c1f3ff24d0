#pragma once
// Steps of bign signing that the tests check one by one.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "crypto/Bign.h"

namespace kordon::crypto::detail {

// DER of an object identifier given in dotted form, with tag and length.
Bytes encodeOidDer(std::string_view dotted);

// The deterministic k for (d, H, t), 32 octets little-endian.
BignPrivateKey bignDeterministicK(const BignPrivateKey& d, const BeltHashValue& hash, ByteView t);

// Signing in its three steps. The commitment x_R, the x of k·G, and the
// response s1 = (k - H - (s0 + 2^128)·d) mod q are the arithmetic on the
// secrets, in constant time; the challenge s0, the first half of
// belt-hash(OID ‖ x_R ‖ H), is computed from public values only.
using BignCommitment = std::array<std::uint8_t, 32>;
BignCommitment bignCommitment(const BignPrivateKey& k);
std::array<std::uint8_t, 16> bignChallenge(const BignCommitment& xR, const BeltHashValue& hash);
std::array<std::uint8_t, 32> bignResponse(const BignPrivateKey& k, const BignPrivateKey& d,
                                          const BeltHashValue& hash,
                                          const std::array<std::uint8_t, 16>& s0);

// The signature for a given k (0 < k < q).
BignSignature bignSignWithK(const BignPrivateKey& d, const BeltHashValue& hash,
                            const BignPrivateKey& k);

}  // namespace kordon::crypto::detail

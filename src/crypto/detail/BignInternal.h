#pragma once
// Steps of bign signing that the tests check one by one.

#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "crypto/Bign.h"

namespace kordon::crypto::detail {

// DER of an object identifier given in dotted form, with tag and length.
Bytes encodeOidDer(std::string_view dotted);

// The deterministic k for (d, H, t), 32 octets little-endian.
BignPrivateKey bignDeterministicK(const BignPrivateKey& d, const BeltHashValue& hash, ByteView t);

// The signature for a given k (0 < k < q).
BignSignature bignSignWithK(const BignPrivateKey& d, const BeltHashValue& hash,
                            const BignPrivateKey& k);

}  // namespace kordon::crypto::detail

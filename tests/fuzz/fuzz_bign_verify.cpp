// bignVerify on arbitrary public keys, hashes and signatures. Raw bytes almost
// never make a point of the curve, so half of the inputs take a valid key (from
// a private key in the input) and a real signature that the input then alters.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "crypto/Bign.h"

using namespace kordon::crypto;

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> take(const std::uint8_t*& data, std::size_t& size) {
    std::array<std::uint8_t, N> out{};
    const std::size_t n = std::min(N, size);
    std::copy(data, data + n, out.begin());
    data += n;
    size -= n;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    if ((mode & 1) == 0) {
        const auto q = take<64>(data, size);
        const auto hash = take<32>(data, size);
        const auto signature = take<48>(data, size);
        const bool valid = bignIsValidPublicKey(q);
        if (bignVerify(q, hash, signature) && !valid)
            __builtin_trap();
        return 0;
    }
    const auto d = take<32>(data, size);
    const auto hash = take<32>(data, size);
    const auto damage = take<48>(data, size);
    if (!bignIsValidPrivateKey(d))
        return 0;
    const BignPublicKey q = bignPublicKey(d);
    BignSignature signature = bignSign(d, hash);
    if (!bignVerify(q, hash, signature))
        __builtin_trap();
    bool changed = false;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        signature[i] ^= damage[i];
        changed |= damage[i] != 0;
    }
    if (bignVerify(q, hash, signature) && changed)
        __builtin_trap();
    return 0;
}

// bign level 128 on bign-curve256v1: keys, signing with the deterministic k,
// verification.
#include "crypto/Bign.h"

#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>

#include "base/Secret.h"
#include "crypto/detail/BeltInternal.h"
#include "crypto/detail/BignArith.h"
#include "crypto/detail/BignInternal.h"
#include "crypto/detail/Declassify.h"

namespace kordon::crypto {

namespace {

using detail::Limbs;

// DER of belt-hash's OID, which both the deterministic k and s0 hash first.
const Bytes& hashOidDer() {
    static const Bytes der = detail::encodeOidDer(kBeltHashOid);
    return der;
}

// Without a branch: a private key and k go through here.
bool isValidScalar(const Limbs& d) {
    const std::uint64_t nonzero = detail::isZero(d) ? 0 : 1;
    const std::uint64_t below = detail::lessThanMask(d, detail::kQ) & 1;
    return (nonzero & below) != 0;
}

}  // namespace

namespace detail {

Bytes encodeOidDer(std::string_view dotted) {
    std::vector<std::uint64_t> arcs;
    std::size_t start = 0;
    while (start <= dotted.size()) {
        const std::size_t dot = std::min(dotted.find('.', start), dotted.size());
        std::uint64_t arc = 0;
        const auto [end, error] = std::from_chars(dotted.data() + start, dotted.data() + dot, arc);
        if (error != std::errc() || end != dotted.data() + dot || dot == start) {
            throw std::invalid_argument("not an object identifier: " + std::string(dotted));
        }
        arcs.push_back(arc);
        start = dot + 1;
    }
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39)) {
        throw std::invalid_argument("not an object identifier: " + std::string(dotted));
    }
    Bytes body;
    auto append = [&body](std::uint64_t value) {
        std::uint8_t groups[10];
        int count = 0;
        do {
            groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 0) {
            --count;
            body.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
        }
    };
    append(arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i)
        append(arcs[i]);
    if (body.size() > 127)
        throw std::invalid_argument("object identifier too long");
    body.insert(body.begin(), {std::uint8_t{0x06}, static_cast<std::uint8_t>(body.size())});
    return body;
}

BignPrivateKey bignDeterministicK(const BignPrivateKey& d, const BeltHashValue& hash, ByteView t) {
    // θ and k come from d: belt takes its constant-time path for both.
    BeltHash h(BeltData::Secret);
    h.update(hashOidDer());
    h.update(d);
    h.update(t);
    BeltHashValue theta = h.finish();
    BignPrivateKey r = hash;
    for (;;) {
        detail::beltWideEncrypt(r, theta, BeltData::Secret);
        Limbs k = limbsFromBytes(r);
        // Whether k is in range may be told: the chance of another round is
        // about 2^-130 (q is that close to 2^256), and the k that is kept
        // tells nothing of the ones that were not.
        const bool valid = isValidScalar(k);
        wipeSecret(k);
        detail::declassify(valid);
        if (valid)
            break;
    }
    wipeSecret(theta);
    return r;
}

BignCommitment bignCommitment(const BignPrivateKey& k) {
    Limbs kL = limbsFromBytes(k);
    const Affine r = toAffine(mulBase(kL));
    wipeSecret(kL);
    BignCommitment x;
    limbsToBytes(r.x, x);
    return x;
}

std::array<std::uint8_t, 32> bignResponse(const BignPrivateKey& k, const BignPrivateKey& d,
                                          const BeltHashValue& hash,
                                          const std::array<std::uint8_t, 16>& s0) {
    Limbs kL = limbsFromBytes(k);
    Limbs dL = limbsFromBytes(d);
    const Limbs h = scReduceOnce(limbsFromBytes(hash));
    Limbs s0Plus{};  // s0 + 2^128
    for (std::size_t i = 0; i < 16; ++i)
        s0Plus[i / 8] |= static_cast<std::uint64_t>(s0[i]) << (8 * (i % 8));
    s0Plus[2] = 1;
    Limbs product = scMul(s0Plus, dL);
    const Limbs s1 = scSub(scSub(kL, h), product);
    std::array<std::uint8_t, 32> out;
    limbsToBytes(s1, out);
    wipeSecret(kL);
    wipeSecret(dL);
    wipeSecret(product);
    return out;
}

std::array<std::uint8_t, 16> bignChallenge(const BignCommitment& xR, const BeltHashValue& hash) {
    BeltHash h;
    h.update(hashOidDer());
    h.update(xR);
    h.update(hash);
    const BeltHashValue value = h.finish();
    std::array<std::uint8_t, 16> out;
    std::copy(value.begin(), value.begin() + 16, out.begin());
    return out;
}

BignSignature bignSignWithK(const BignPrivateKey& d, const BeltHashValue& hash,
                            const BignPrivateKey& k) {
    // Whether k and d are in range is public: out of range, nothing is
    // computed from them.
    // Both checked without a branch between them.
    const unsigned kInRange = isValidScalar(limbsFromBytes(k)) ? 1u : 0u;
    const unsigned dInRange = isValidScalar(limbsFromBytes(d)) ? 1u : 0u;
    const bool inRange = (kInRange & dInRange) != 0;
    detail::declassify(inRange);
    if (!inRange)
        throw std::invalid_argument("bign: k or d out of range");
    const BignCommitment xR = bignCommitment(k);
    const auto s0 = bignChallenge(xR, hash);
    const auto s1 = bignResponse(k, d, hash, s0);
    BignSignature signature;
    std::copy(s0.begin(), s0.end(), signature.begin());
    std::copy(s1.begin(), s1.end(), signature.begin() + 16);
    return signature;
}

}  // namespace detail

bool bignIsValidPrivateKey(const BignPrivateKey& d) {
    return isValidScalar(detail::limbsFromBytes(d));
}

bool bignIsValidPublicKey(const BignPublicKey& q) {
    const Limbs x = detail::limbsFromBytes(std::span<const std::uint8_t, 32>(q.data(), 32));
    const Limbs y = detail::limbsFromBytes(std::span<const std::uint8_t, 32>(q.data() + 32, 32));
    if (detail::lessThanMask(x, detail::kP) == 0 || detail::lessThanMask(y, detail::kP) == 0)
        return false;
    return detail::isOnCurve(detail::Affine{x, y});
}

BignPublicKey bignPublicKey(const BignPrivateKey& d) {
    Limbs dL = detail::limbsFromBytes(d);
    if (!isValidScalar(dL))
        throw std::invalid_argument("bign: the private key is out of range");
    const detail::Affine q = detail::toAffine(detail::mulBase(dL));
    wipeSecret(dL);
    BignPublicKey out;
    detail::limbsToBytes(q.x, std::span<std::uint8_t, 32>(out.data(), 32));
    detail::limbsToBytes(q.y, std::span<std::uint8_t, 32>(out.data() + 32, 32));
    return out;
}

BignPrivateKey bignGenerateKey() {
    BignPrivateKey d;
    for (;;) {
        if (RAND_bytes(d.data(), static_cast<int>(d.size())) != 1) {
            throw std::runtime_error("the system random source failed");
        }
        if (bignIsValidPrivateKey(d))
            return d;
    }
}

BignSignature bignSign(const BignPrivateKey& d, const BeltHashValue& hash, ByteView t) {
    if (!bignIsValidPrivateKey(d))
        throw std::invalid_argument("bign: the private key is out of range");
    BignPrivateKey k = detail::bignDeterministicK(d, hash, t);
    const BignSignature signature = detail::bignSignWithK(d, hash, k);
    wipeSecret(k);
    return signature;
}

bool bignVerify(const BignPublicKey& q, const BeltHashValue& hash, const BignSignature& s) {
    if (!bignIsValidPublicKey(q))
        return false;
    const Limbs s1 = detail::limbsFromBytes(std::span<const std::uint8_t, 32>(s.data() + 16, 32));
    if (detail::lessThanMask(s1, detail::kQ) == 0)
        return false;
    const Limbs h = detail::scReduceOnce(detail::limbsFromBytes(hash));
    const Limbs u1 = detail::scAdd(s1, h);
    Limbs u2{};  // s0 + 2^128
    for (std::size_t i = 0; i < 16; ++i)
        u2[i / 8] |= static_cast<std::uint64_t>(s[i]) << (8 * (i % 8));
    u2[2] = 1;
    const detail::Affine point{
        detail::limbsFromBytes(std::span<const std::uint8_t, 32>(q.data(), 32)),
        detail::limbsFromBytes(std::span<const std::uint8_t, 32>(q.data() + 32, 32))};
    const detail::Jacobian r = detail::mulDouble(u1, point, u2);
    if (detail::isInfinity(r))
        return false;
    detail::BignCommitment xR;
    detail::limbsToBytes(detail::toAffine(r).x, xR);
    const auto expected = detail::bignChallenge(xR, hash);
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < 16; ++i)
        difference |= expected[i] ^ s[i];
    return difference == 0;
}

}  // namespace kordon::crypto

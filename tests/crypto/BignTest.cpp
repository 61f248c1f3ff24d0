// bign signatures: round trips, and every kind of damage refused.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <random>

#include "crypto/Bign.h"
#include "crypto/detail/BignArith.h"
#include "crypto/detail/BignInternal.h"

namespace kordon::crypto {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> randomArray(std::mt19937& random) {
    std::array<std::uint8_t, N> out;
    for (auto& octet : out)
        octet = static_cast<std::uint8_t>(random());
    return out;
}

BignPrivateKey bytesOf(const detail::Limbs& limbs) {
    BignPrivateKey out;
    detail::limbsToBytes(limbs, out);
    return out;
}

struct KeyPair {
    BignPrivateKey d;
    BignPublicKey q;
};

KeyPair newKeyPair() {
    KeyPair pair;
    pair.d = bignGenerateKey();
    pair.q = bignPublicKey(pair.d);
    return pair;
}

TEST(Bign, SignaturesOfRandomKeysAndMessagesVerify) {
    std::mt19937 random(21);
    for (int i = 0; i < 25; ++i) {
        const KeyPair pair = newKeyPair();
        ASSERT_TRUE(bignIsValidPublicKey(pair.q));
        Bytes message(random() % 300);
        for (auto& octet : message)
            octet = static_cast<std::uint8_t>(random());
        const auto hash = BeltHash::digest(message);
        const BignSignature signature = bignSign(pair.d, hash);
        EXPECT_TRUE(bignVerify(pair.q, hash, signature));
        // Deterministic: the same inputs give the same signature.
        EXPECT_EQ(bignSign(pair.d, hash), signature);
        // Another key pair does not verify it.
        EXPECT_FALSE(bignVerify(newKeyPair().q, hash, signature));
    }
}

TEST(Bign, ExtraDataChangesTheSignatureNotItsValidity) {
    std::mt19937 random(22);
    const KeyPair pair = newKeyPair();
    const auto hash = randomArray<32>(random);
    const auto extra = randomArray<23>(random);
    const BignSignature plain = bignSign(pair.d, hash);
    const BignSignature withExtra = bignSign(pair.d, hash, extra);
    EXPECT_NE(plain, withExtra);
    EXPECT_TRUE(bignVerify(pair.q, hash, withExtra));
}

TEST(Bign, HashesAtOrAboveTheGroupOrderAreSignedModuloIt) {
    const KeyPair pair = newKeyPair();
    BeltHashValue high;
    high.fill(0xFF);
    EXPECT_TRUE(bignVerify(pair.q, high, bignSign(pair.d, high)));
    BeltHashValue equalToQ = bytesOf(detail::kQ);
    const BignSignature signature = bignSign(pair.d, equalToQ);
    EXPECT_TRUE(bignVerify(pair.q, equalToQ, signature));
    // H = q and H = 0 are the same number, yet s0 hashes the octets: no confusion.
    EXPECT_FALSE(bignVerify(pair.q, BeltHashValue{}, signature));
}

TEST(Bign, EveryFlippedBitIsRefused) {
    std::mt19937 random(23);
    const KeyPair pair = newKeyPair();
    const auto hash = randomArray<32>(random);
    const BignSignature signature = bignSign(pair.d, hash);
    ASSERT_TRUE(bignVerify(pair.q, hash, signature));
    for (std::size_t bit = 0; bit < 8 * hash.size(); ++bit) {
        auto changed = hash;
        changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(bignVerify(pair.q, changed, signature)) << "hash bit " << bit;
    }
    for (std::size_t bit = 0; bit < 8 * signature.size(); ++bit) {
        auto changed = signature;
        changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(bignVerify(pair.q, hash, changed)) << "signature bit " << bit;
    }
    for (std::size_t bit = 0; bit < 8 * pair.q.size(); bit += 3) {
        auto changed = pair.q;
        changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(bignVerify(changed, hash, signature)) << "key bit " << bit;
    }
}

// A key made so that the signature has s1 = 1: then s1 + q is a 256-bit
// string that passes every check but the range check.
TEST(Bign, S1AtOrAboveQIsRefused) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* q = BN_lebin2bn(bytesOf(detail::kQ).data(), 32, nullptr);
    std::mt19937 random(24);
    const auto hash = randomArray<32>(random);
    BignPrivateKey k = bignGenerateKey();
    // s0 does not depend on d; sign once with any key to learn it.
    const BignSignature probe = detail::bignSignWithK(bignGenerateKey(), hash, k);
    std::array<std::uint8_t, 32> s0Plus{};
    std::copy(probe.begin(), probe.begin() + 16, s0Plus.begin());
    s0Plus[16] = 1;
    // d = (k - H - 1) / (s0 + 2^128) mod q
    BIGNUM* kBn = BN_lebin2bn(k.data(), 32, nullptr);
    BIGNUM* hBn = BN_lebin2bn(hash.data(), 32, nullptr);
    BIGNUM* sBn = BN_lebin2bn(s0Plus.data(), 32, nullptr);
    BIGNUM* d = BN_new();
    BN_mod_sub(d, kBn, hBn, q, ctx);
    BN_mod_sub(d, d, BN_value_one(), q, ctx);
    BN_mod_inverse(sBn, sBn, q, ctx);
    BN_mod_mul(d, d, sBn, q, ctx);
    BignPrivateKey dBytes{};
    ASSERT_EQ(BN_bn2lebinpad(d, dBytes.data(), 32), 32);
    ASSERT_TRUE(bignIsValidPrivateKey(dBytes));
    const BignSignature signature = detail::bignSignWithK(dBytes, hash, k);
    std::array<std::uint8_t, 32> one{};
    one[0] = 1;
    ASSERT_TRUE(std::equal(one.begin(), one.end(), signature.begin() + 16));
    const BignPublicKey publicKey = bignPublicKey(dBytes);
    EXPECT_TRUE(bignVerify(publicKey, hash, signature));
    BignSignature shifted = signature;
    std::array<std::uint8_t, 32> qBytes = bytesOf(detail::kQ);
    qBytes[0] += 1;  // q + 1; q's lowest octet is 0x07, so no carry
    std::copy(qBytes.begin(), qBytes.end(), shifted.begin() + 16);
    EXPECT_FALSE(bignVerify(publicKey, hash, shifted));
    BN_free(kBn);
    BN_free(hBn);
    BN_free(sBn);
    BN_free(d);
    BN_free(q);
    BN_CTX_free(ctx);
}

// s1 = -(H + (s0 + 2^128)·d) makes R the point at infinity: refused, whatever s0.
TEST(Bign, SignatureGivingThePointAtInfinityIsRefused) {
    std::mt19937 random(25);
    const KeyPair pair = newKeyPair();
    const auto hash = randomArray<32>(random);
    const auto s0 = randomArray<16>(random);
    detail::Limbs s0Plus{};
    for (std::size_t i = 0; i < 16; ++i)
        s0Plus[i / 8] |= static_cast<std::uint64_t>(s0[i]) << (8 * (i % 8));
    s0Plus[2] = 1;
    const detail::Limbs h = detail::scReduceOnce(detail::limbsFromBytes(hash));
    const detail::Limbs sum =
        detail::scAdd(h, detail::scMul(s0Plus, detail::limbsFromBytes(pair.d)));
    const detail::Limbs s1 = detail::scSub(detail::Limbs{}, sum);
    BignSignature signature{};
    std::copy(s0.begin(), s0.end(), signature.begin());
    detail::limbsToBytes(s1, std::span<std::uint8_t, 32>(signature.data() + 16, 32));
    const detail::Jacobian r = detail::mulDouble(
        detail::scAdd(s1, h),
        detail::Affine{
            detail::limbsFromBytes(std::span<const std::uint8_t, 32>(pair.q.data(), 32)),
            detail::limbsFromBytes(std::span<const std::uint8_t, 32>(pair.q.data() + 32, 32))},
        s0Plus);
    ASSERT_TRUE(detail::isInfinity(r));
    EXPECT_FALSE(bignVerify(pair.q, hash, signature));
}

TEST(Bign, PrivateKeysOutsideOneToQMinusOneAreRefused) {
    const std::uint64_t all = ~std::uint64_t{0};
    const detail::Limbs qMinusOne = {detail::kQ[0] - 1, detail::kQ[1], detail::kQ[2],
                                     detail::kQ[3]};
    const detail::Limbs qPlusOne = {detail::kQ[0] + 1, detail::kQ[1], detail::kQ[2], detail::kQ[3]};
    for (const auto& bad :
         {detail::Limbs{}, detail::kQ, qPlusOne, detail::Limbs{all, all, all, all}}) {
        const BignPrivateKey d = bytesOf(bad);
        EXPECT_FALSE(bignIsValidPrivateKey(d));
        EXPECT_THROW(bignPublicKey(d), std::invalid_argument);
        EXPECT_THROW(bignSign(d, BeltHashValue{}), std::invalid_argument);
    }
    for (const auto& good : {detail::Limbs{1, 0, 0, 0}, qMinusOne}) {
        const BignPrivateKey d = bytesOf(good);
        EXPECT_TRUE(bignIsValidPrivateKey(d));
        EXPECT_TRUE(bignIsValidPublicKey(bignPublicKey(d)));
    }
}

TEST(Bign, PublicKeysOffTheCurveOrOutOfRangeAreRefused) {
    const KeyPair pair = newKeyPair();
    const BeltHashValue hash{};
    const BignSignature signature = bignSign(pair.d, hash);
    ASSERT_TRUE(bignVerify(pair.q, hash, signature));

    auto withY = [&](const detail::Limbs& y) {
        BignPublicKey key = pair.q;
        detail::limbsToBytes(y, std::span<std::uint8_t, 32>(key.data() + 32, 32));
        return key;
    };
    const detail::Limbs y =
        detail::limbsFromBytes(std::span<const std::uint8_t, 32>(pair.q.data() + 32, 32));
    // Off the curve: (0, 0), and y + 1.
    std::vector<BignPublicKey> bad = {BignPublicKey{},
                                      withY(detail::feAdd(y, detail::Limbs{1, 0, 0, 0}))};
    // Coordinates at or above p.
    BignPublicKey xAllOnes = pair.q;
    std::fill(xAllOnes.begin(), xAllOnes.begin() + 32, 0xFF);
    bad.push_back(xAllOnes);
    BignPublicKey xEqualToP = pair.q;
    detail::limbsToBytes(detail::kP, std::span<std::uint8_t, 32>(xEqualToP.data(), 32));
    bad.push_back(xEqualToP);
    bad.push_back(withY(detail::kP));
    for (const auto& key : bad) {
        EXPECT_FALSE(bignIsValidPublicKey(key));
        EXPECT_FALSE(bignVerify(key, hash, signature));
    }
}

TEST(Bign, GeneratedKeysDiffer) {
    const BignPrivateKey a = bignGenerateKey();
    const BignPrivateKey b = bignGenerateKey();
    EXPECT_TRUE(bignIsValidPrivateKey(a));
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kordon::crypto

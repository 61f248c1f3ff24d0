// The curve arithmetic cross-checked against OpenSSL's BIGNUM (for numbers)
// and between its own fast and plain paths (for points).
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <vector>

#include "crypto/detail/BignArith.h"
#include "crypto/detail/BignFieldAdx.h"
#include "crypto/detail/CryptoPath.h"

namespace kordon::crypto::detail {
namespace {

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct CtxFree {
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn toBn(const Limbs& limbs) {
    std::array<std::uint8_t, 32> bytes;
    limbsToBytes(limbs, bytes);
    return Bn(BN_lebin2bn(bytes.data(), 32, nullptr));
}

Limbs fromBn(const BIGNUM* bn) {
    std::array<std::uint8_t, 32> bytes{};
    EXPECT_GE(BN_bn2lebinpad(bn, bytes.data(), 32), 0);
    return limbsFromBytes(bytes);
}

class Reference {
public:
    Reference() : ctx_(BN_CTX_new()), p_(toBn(kP)), q_(toBn(kQ)) {}
    Limbs add(const Limbs& a, const Limbs& b, bool modQ = false) {
        Bn r(BN_new());
        BN_mod_add(r.get(), toBn(a).get(), toBn(b).get(), modulus(modQ), ctx_.get());
        return fromBn(r.get());
    }
    Limbs sub(const Limbs& a, const Limbs& b, bool modQ = false) {
        Bn r(BN_new());
        BN_mod_sub(r.get(), toBn(a).get(), toBn(b).get(), modulus(modQ), ctx_.get());
        return fromBn(r.get());
    }
    Limbs mul(const Limbs& a, const Limbs& b, bool modQ = false) {
        Bn r(BN_new());
        BN_mod_mul(r.get(), toBn(a).get(), toBn(b).get(), modulus(modQ), ctx_.get());
        return fromBn(r.get());
    }
    Limbs reduce(const Limbs& a, bool modQ) {
        Bn r(BN_new());
        BN_nnmod(r.get(), toBn(a).get(), modulus(modQ), ctx_.get());
        return fromBn(r.get());
    }
    Limbs inverse(const Limbs& a) {
        Bn r(BN_new());
        BN_mod_inverse(r.get(), toBn(a).get(), p_.get(), ctx_.get());
        return fromBn(r.get());
    }

private:
    const BIGNUM* modulus(bool modQ) const { return modQ ? q_.get() : p_.get(); }
    std::unique_ptr<BN_CTX, CtxFree> ctx_;
    Bn p_;
    Bn q_;
};

Limbs minus(const Limbs& m, std::uint64_t k) {
    Limbs r = m;
    for (unsigned i = 0; i < 4; ++i) {
        const std::uint64_t before = r[i];
        r[i] -= k;
        if (r[i] <= before)
            break;
        k = 1;
    }
    return r;
}

// Values near 0 and near the modulus, and patterns that stress the carries.
std::vector<Limbs> edgeValues(const Limbs& modulus) {
    const std::uint64_t all = ~std::uint64_t{0};
    return {Limbs{0, 0, 0, 0},
            Limbs{1, 0, 0, 0},
            Limbs{2, 0, 0, 0},
            Limbs{188, 0, 0, 0},
            Limbs{189, 0, 0, 0},
            Limbs{190, 0, 0, 0},
            Limbs{all, 0, 0, 0},
            Limbs{0, 1, 0, 0},
            Limbs{all, all, 0, 0},
            Limbs{0, 0, 0, 1ull << 63},
            Limbs{all, all, all, all >> 1},
            minus(modulus, 1),
            minus(modulus, 2),
            minus(modulus, 189),
            minus(modulus, 190),
            Limbs{all - 189, all, all, all},
            Limbs{0, 0, all, all},
            Limbs{all, 0, all, 0}};
}

Limbs randomBelow(std::mt19937_64& random, const Limbs& modulus) {
    for (;;) {
        const Limbs r = {random(), random(), random(), random()};
        if (lessThanMask(r, modulus) != 0)
            return r;
    }
}

// Edge and random values below the modulus: the operations' inputs are reduced.
std::vector<Limbs> testValues(const Limbs& modulus, std::mt19937_64& random) {
    std::vector<Limbs> values;
    for (const Limbs& value : edgeValues(modulus)) {
        if (lessThanMask(value, modulus) != 0)
            values.push_back(value);
    }
    for (int i = 0; i < 40; ++i)
        values.push_back(randomBelow(random, modulus));
    return values;
}

std::string show(const Limbs& a) {
    char text[80];
    std::snprintf(text, sizeof text, "%016llx%016llx%016llx%016llx",
                  static_cast<unsigned long long>(a[3]), static_cast<unsigned long long>(a[2]),
                  static_cast<unsigned long long>(a[1]), static_cast<unsigned long long>(a[0]));
    return text;
}

TEST(FieldArithmetic, AgreesWithBignumOnEdgeAndRandomValues) {
    Reference reference;
    std::mt19937_64 random(1);
    const auto values = testValues(kP, random);
    for (const Limbs& a : values) {
        EXPECT_EQ(feSqr(a), reference.mul(a, a)) << show(a);
        EXPECT_EQ(feNeg(a), reference.sub(Limbs{}, a)) << show(a);
        if (!isZero(a)) {
            EXPECT_EQ(feInvert(a), reference.inverse(a)) << show(a);
        }
        for (const Limbs& b : values) {
            SCOPED_TRACE(show(a) + " " + show(b));
            EXPECT_EQ(feAdd(a, b), reference.add(a, b));
            EXPECT_EQ(feSub(a, b), reference.sub(a, b));
            EXPECT_EQ(feMul(a, b), reference.mul(a, b));
        }
    }
    EXPECT_TRUE(isZero(feInvert(Limbs{})));
}

// The mulx/adcx/adox multiplication against BIGNUM on the same values, when
// the processor has it (else there is nothing to run it on).
TEST(FieldArithmetic, AdxMultiplicationAgreesWithBignum) {
    if (!cpuHasBmi2Adx())
        GTEST_SKIP() << "the processor has no BMI2 and ADX";
    Reference reference;
    std::mt19937_64 random(6);
    const auto values = testValues(kP, random);
    for (const Limbs& a : values) {
        EXPECT_EQ(feSqrAdx(a), reference.mul(a, a)) << show(a);
        for (const Limbs& b : values)
            EXPECT_EQ(feMulAdx(a, b), reference.mul(a, b)) << show(a) << " " << show(b);
    }
    // Products whose folded top is largest, and whose fold carries out.
    const std::uint64_t all = ~std::uint64_t{0};
    const Limbs top = minus(kP, 1);
    const Limbs carries = {all, all, all, 0};
    EXPECT_EQ(feMulAdx(top, top), reference.mul(top, top));
    EXPECT_EQ(feMulAdx(top, carries), reference.mul(top, carries));
    EXPECT_EQ(feSqrAdx(top), reference.mul(top, top));
    EXPECT_EQ(feSqrAdx(carries), reference.mul(carries, carries));
}

// KORDON_CRYPTO_PATH's values: each names a set of paths, or is refused with
// a message and the best set is taken.
TEST(CryptoPath, VariableNamesThePaths) {
    struct Case {
        const char* value;
        CryptoPaths expected;
        bool refused;
    };
    const bool adx = cpuHasBmi2Adx();
    const bool bmi = cpuHasBmi1();
    const bool ssse3 = cpuHasSsse3();
    const CryptoPaths all{adx, bmi, ssse3};
    const Case cases[] = {
        {nullptr, all, false},
        {"", all, false},
        {"portable", CryptoPaths{}, false},
        {"adx", CryptoPaths{.bignAdx = adx}, !adx},
        {"bmi", CryptoPaths{.beltBextr = bmi}, !bmi},
        {"ssse3", CryptoPaths{.beltPshufb = ssse3}, !ssse3},
        {"ADX", all, true},
        {"avx9", all, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        std::string error;
        const CryptoPaths paths = cryptoPathsFor(c.value, &error);
        EXPECT_EQ(paths.bignAdx, c.expected.bignAdx);
        EXPECT_EQ(paths.beltBextr, c.expected.beltBextr);
        EXPECT_EQ(paths.beltPshufb, c.expected.beltPshufb);
        EXPECT_EQ(!error.empty(), c.refused) << error;
        if (c.refused) {
            EXPECT_NE(error.find("KORDON_CRYPTO_PATH="), std::string::npos) << error;
        }
    }
}

TEST(FieldArithmetic, CanonicalFormOfValuesFromPUpTo2To256) {
    Reference reference;
    const std::uint64_t all = ~std::uint64_t{0};
    for (const Limbs& a :
         {kP, Limbs{all, all, all, all}, Limbs{all - 100, all, all, all}, minus(kP, 1)}) {
        EXPECT_EQ(feCanonical(a), reference.reduce(a, false)) << show(a);
    }
}

TEST(ScalarArithmetic, AgreesWithBignumModuloQ) {
    Reference reference;
    std::mt19937_64 random(2);
    const auto values = testValues(kQ, random);
    for (const Limbs& a : values) {
        for (const Limbs& b : values) {
            SCOPED_TRACE(show(a) + " " + show(b));
            EXPECT_EQ(scAdd(a, b), reference.add(a, b, true));
            EXPECT_EQ(scSub(a, b), reference.sub(a, b, true));
            EXPECT_EQ(scMul(a, b), reference.mul(a, b, true));
        }
    }
    // Any 256-bit number, also those at or above q, reduces in one step.
    const std::uint64_t all = ~std::uint64_t{0};
    for (const Limbs& a : {kQ, Limbs{all, all, all, all}, minus(kQ, 1), Limbs{0, 0, 0, all}}) {
        EXPECT_EQ(scReduceOnce(a), reference.reduce(a, true)) << show(a);
    }
}

bool samePoint(const Jacobian& a, const Jacobian& b) {
    if (isInfinity(a) || isInfinity(b))
        return isInfinity(a) && isInfinity(b);
    const Affine x = toAffine(a);
    const Affine y = toAffine(b);
    return x.x == y.x && x.y == y.y;
}

std::vector<Limbs> edgeScalars() {
    const std::uint64_t all = ~std::uint64_t{0};
    const std::uint64_t eights = 0x8888888888888888ull;
    const std::uint64_t nines = 0x9999999999999999ull;
    return {Limbs{1, 0, 0, 0},
            Limbs{2, 0, 0, 0},
            Limbs{7, 0, 0, 0},
            Limbs{8, 0, 0, 0},
            Limbs{9, 0, 0, 0},
            Limbs{15, 0, 0, 0},
            Limbs{16, 0, 0, 0},
            Limbs{17, 0, 0, 0},
            Limbs{all, 0, 0, 0},
            Limbs{0, 0, 0, 1ull << 63},
            minus(kQ, 1),
            minus(kQ, 2),
            minus(kQ, 16),
            Limbs{eights, eights, eights, eights},
            Limbs{nines, nines, nines, nines},
            Limbs{all, all, all, all >> 1},
            Limbs{~kQ[0] + 1, ~kQ[1], 0, 0}};
}

TEST(PointArithmetic, FixedBaseTableAgreesWithDoubleAndAdd) {
    std::mt19937_64 random(3);
    std::vector<Limbs> scalars = edgeScalars();
    for (int i = 0; i < 30; ++i)
        scalars.push_back(randomBelow(random, kQ));
    for (const Limbs& k : scalars) {
        EXPECT_TRUE(samePoint(mulBase(k), mulGeneric(basePoint(), k))) << show(k);
        if (!isZero(k)) {
            EXPECT_TRUE(isOnCurve(toAffine(mulBase(k)))) << show(k);
        }
    }
    EXPECT_TRUE(isInfinity(mulBase(Limbs{})));
    // (q - 1)·G = -G
    const Affine minusG = toAffine(mulBase(minus(kQ, 1)));
    EXPECT_EQ(minusG.x, basePoint().x);
    EXPECT_EQ(minusG.y, feNeg(basePoint().y));
}

// Every field path the processor has gives k·G, its affine form and a·G + b·Q
// exactly as the portable one does.
TEST(PointArithmetic, EveryFieldPathAgreesWithThePortableOne) {
    std::vector<CryptoPaths> paths = {CryptoPaths{false}};
    if (cpuHasBmi2Adx())
        paths.push_back(CryptoPaths{true});
    const CryptoPaths before = cryptoPaths();
    std::mt19937_64 random(7);
    std::vector<Limbs> scalars = edgeScalars();
    for (int i = 0; i < 20; ++i)
        scalars.push_back(randomBelow(random, kQ));
    const Affine q = toAffine(mulGeneric(basePoint(), randomBelow(random, kQ)));
    for (const CryptoPaths& path : paths) {
        SCOPED_TRACE(path.bignAdx ? "adx" : "portable");
        setCryptoPathsForTesting(path);
        for (const Limbs& k : scalars) {
            const Jacobian fast = mulBase(k);
            const Jacobian portable = mulBasePortable(k);
            EXPECT_EQ(fast.x, portable.x) << show(k);
            EXPECT_EQ(fast.y, portable.y) << show(k);
            EXPECT_EQ(fast.z, portable.z) << show(k);
            const Affine affine = toAffine(fast);
            EXPECT_TRUE(isOnCurve(affine)) << show(k);
            EXPECT_TRUE(samePoint(fast, mulGeneric(basePoint(), k))) << show(k);
            const Limbs b = {random(), random(), random(), 0};
            EXPECT_TRUE(samePoint(mulDouble(k, q, b),
                                  pointAdd(mulGeneric(basePoint(), k), mulGeneric(q, b))))
                << show(k);
        }
    }
    setCryptoPathsForTesting(before);
}

TEST(PointArithmetic, JointMultiplicationAgreesWithTwoPlainOnes) {
    std::mt19937_64 random(4);
    const Affine q = toAffine(mulGeneric(basePoint(), randomBelow(random, kQ)));
    for (int i = 0; i < 20; ++i) {
        const Limbs a = randomBelow(random, kQ);
        const Limbs b = {random(), random(), random() & 1, 0};
        const Jacobian expected = pointAdd(mulGeneric(basePoint(), a), mulGeneric(q, b));
        EXPECT_TRUE(samePoint(mulDouble(a, q, b), expected)) << show(a) << " " << show(b);
    }
    // The sum meeting the point at infinity and a doubling in the middle.
    const Limbs k = {12345, 0, 0, 0};
    const Affine kG = toAffine(mulBase(k));
    EXPECT_TRUE(isInfinity(mulDouble(minus(kQ, 12345), kG, Limbs{1, 0, 0, 0})));
    EXPECT_TRUE(samePoint(mulDouble(k, kG, Limbs{1, 0, 0, 0}), mulBase(Limbs{24690, 0, 0, 0})));
    EXPECT_TRUE(
        samePoint(mulDouble(Limbs{}, kG, Limbs{3, 0, 0, 0}), mulBase(Limbs{37035, 0, 0, 0})));
}

TEST(PointArithmetic, AdditionLawHolds) {
    std::mt19937_64 random(5);
    const Limbs a = randomBelow(random, kQ);
    const Limbs b = randomBelow(random, kQ);
    const Jacobian pa = mulBase(a);
    const Jacobian pb = mulBase(b);
    EXPECT_TRUE(samePoint(pointAdd(pa, pb), mulBase(scAdd(a, b))));
    EXPECT_TRUE(samePoint(pointAdd(pa, pa), pointDouble(pa)));
    EXPECT_TRUE(samePoint(pointDouble(pa), mulBase(scAdd(a, a))));
    Jacobian negated = pa;
    negated.y = feNeg(negated.y);
    EXPECT_TRUE(isInfinity(pointAdd(pa, negated)));
}

}  // namespace
}  // namespace kordon::crypto::detail

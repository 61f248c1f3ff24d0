// Scalar multiplication on bign-curve256v1 and the group-order arithmetic.
//
// The point arithmetic is written once over a field backend F (F::mul,
// F::sqr) and built twice: on the portable products and on mulx/adcx/adox.
// Each entry point picks the backend in force (CryptoPath.h) once per call.
#include "crypto/detail/BignArith.h"

#include <memory>
#include <mutex>
#include <vector>

#include "crypto/detail/BignFieldAdx.h"
#include "crypto/detail/CryptoPath.h"

namespace kordon::crypto::detail {

namespace {

constexpr Limbs kOne = {1, 0, 0, 0};

struct PortableField {
    static Limbs mul(const Limbs& a, const Limbs& b) { return feMul(a, b); }
    static Limbs sqr(const Limbs& a) { return feSqr(a); }
};

struct AdxField {
    static Limbs mul(const Limbs& a, const Limbs& b) { return feMulAdx(a, b); }
    static Limbs sqr(const Limbs& a) { return feSqrAdx(a); }
};

bool adxInForce() {
    return kHaveAdxField && cryptoPaths().bignAdx;
}

template <class F>
Limbs sqrTimes(Limbs a, unsigned times) {
    for (unsigned i = 0; i < times; ++i)
        a = F::sqr(a);
    return a;
}

template <class F>
Limbs invert(const Limbs& a) {
    // p - 2 = 2^256 - 191: 248 one bits, then the octet 0x41.
    const Limbs x1 = a;
    const Limbs x2 = F::mul(F::sqr(x1), x1);              // 2^2 - 1
    const Limbs x4 = F::mul(sqrTimes<F>(x2, 2), x2);      // 2^4 - 1
    const Limbs x8 = F::mul(sqrTimes<F>(x4, 4), x4);      // 2^8 - 1
    const Limbs x16 = F::mul(sqrTimes<F>(x8, 8), x8);     // 2^16 - 1
    const Limbs x32 = F::mul(sqrTimes<F>(x16, 16), x16);  // 2^32 - 1
    const Limbs x64 = F::mul(sqrTimes<F>(x32, 32), x32);  // 2^64 - 1
    const Limbs x128 = F::mul(sqrTimes<F>(x64, 64), x64);
    const Limbs x192 = F::mul(sqrTimes<F>(x128, 64), x64);
    const Limbs x224 = F::mul(sqrTimes<F>(x192, 32), x32);
    const Limbs x240 = F::mul(sqrTimes<F>(x224, 16), x16);
    const Limbs x248 = F::mul(sqrTimes<F>(x240, 8), x8);
    // 0x41 = 0100 0001
    Limbs r = sqrTimes<F>(x248, 2);
    r = F::mul(r, a);
    r = sqrTimes<F>(r, 6);
    return F::mul(r, a);
}

}  // namespace

Limbs feInvert(const Limbs& a) {
    return adxInForce() ? invert<AdxField>(a) : invert<PortableField>(a);
}

// ---- modulo q

namespace {

// c = 2^256 - q, below 2^128.
constexpr std::array<std::uint64_t, 2> kQComplement = {~kQ[0] + 1, ~kQ[1]};

// out = lo + hi·c, with out long enough to hold the sum.
template <std::size_t LoN, std::size_t HiN, std::size_t OutN>
void mulAddComplement(const std::uint64_t* lo, const std::uint64_t* hi,
                      std::uint64_t (&out)[OutN]) {
    static_assert(OutN >= HiN + 3 && OutN >= LoN + 1);
    for (std::size_t i = 0; i < OutN; ++i)
        out[i] = i < LoN ? lo[i] : 0;
    for (std::size_t i = 0; i < HiN; ++i) {
        Uint128 t = static_cast<Uint128>(hi[i]) * kQComplement[0] + out[i];
        out[i] = static_cast<std::uint64_t>(t);
        t = (t >> 64) + static_cast<Uint128>(hi[i]) * kQComplement[1] + out[i + 1];
        out[i + 1] = static_cast<std::uint64_t>(t);
        std::uint64_t carry = static_cast<std::uint64_t>(t >> 64);
        for (std::size_t k = i + 2; k < OutN; ++k) {
            t = static_cast<Uint128>(out[k]) + carry;
            out[k] = static_cast<std::uint64_t>(t);
            carry = static_cast<std::uint64_t>(t >> 64);
        }
    }
}

}  // namespace

Limbs scAdd(const Limbs& a, const Limbs& b) {
    Limbs r;
    Uint128 t = 0;
    for (unsigned i = 0; i < 4; ++i) {
        t = (t >> 64) + a[i] + b[i];
        r[i] = static_cast<std::uint64_t>(t);
    }
    const auto carry = static_cast<std::uint64_t>(t >> 64);
    Limbs s;
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const Uint128 d = static_cast<Uint128>(r[i]) - kQ[i] - borrow;
        s[i] = static_cast<std::uint64_t>(d);
        borrow = static_cast<std::uint64_t>(d >> 64) & 1;
    }
    // a + b - q is the answer when the sum carried out or did not go below q.
    return select(0 - (carry | (borrow ^ 1)), s, r);
}

Limbs scSub(const Limbs& a, const Limbs& b) {
    Limbs r;
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const Uint128 d = static_cast<Uint128>(a[i]) - b[i] - borrow;
        r[i] = static_cast<std::uint64_t>(d);
        borrow = static_cast<std::uint64_t>(d >> 64) & 1;
    }
    const std::uint64_t mask = 0 - borrow;
    Uint128 t = 0;
    for (unsigned i = 0; i < 4; ++i) {
        t = (t >> 64) + r[i] + (kQ[i] & mask);
        r[i] = static_cast<std::uint64_t>(t);
    }
    return r;
}

Limbs scMul(const Limbs& a, const Limbs& b) {
    std::uint64_t wide[8] = {};
    for (unsigned i = 0; i < 4; ++i) {
        std::uint64_t carry = 0;
        for (unsigned j = 0; j < 4; ++j) {
            const Uint128 t = static_cast<Uint128>(a[i]) * b[j] + wide[i + j] + carry;
            wide[i + j] = static_cast<std::uint64_t>(t);
            carry = static_cast<std::uint64_t>(t >> 64);
        }
        wide[i + 4] = carry;
    }
    // Fold the part above 2^256 down with 2^256 = c (mod q) until it is gone:
    // below 2^512, then 2^385, 2^258, 2^256 + 2^130, and then below 2^256.
    std::uint64_t f1[7];
    mulAddComplement<4, 4>(wide, wide + 4, f1);
    std::uint64_t f2[6];
    mulAddComplement<4, 3>(f1, f1 + 4, f2);
    std::uint64_t f3[5];
    mulAddComplement<4, 2>(f2, f2 + 4, f3);
    std::uint64_t f4[5];
    mulAddComplement<4, 1>(f3, f3 + 4, f4);
    std::uint64_t f5[5];
    mulAddComplement<4, 1>(f4, f4 + 4, f5);
    return scReduceOnce(Limbs{f5[0], f5[1], f5[2], f5[3]});
}

// ---- points

namespace {

template <class F>
Affine toAffineT(const Jacobian& p) {
    const Limbs zInv = invert<F>(p.z);
    const Limbs zInv2 = F::sqr(zInv);
    return Affine{F::mul(p.x, zInv2), F::mul(p.y, F::mul(zInv2, zInv))};
}

// Doubling for a = -3: 3M + 5S. The point at infinity stays there.
template <class F>
Jacobian doubleT(const Jacobian& p) {
    const Limbs delta = F::sqr(p.z);
    const Limbs gamma = F::sqr(p.y);
    const Limbs beta = F::mul(p.x, gamma);
    const Limbs t = F::mul(feSub(p.x, delta), feAdd(p.x, delta));
    const Limbs alpha = feAdd(feAdd(t, t), t);
    const Limbs beta2 = feAdd(beta, beta);
    const Limbs beta4 = feAdd(beta2, beta2);
    const Limbs beta8 = feAdd(beta4, beta4);
    Jacobian r;
    r.x = feSub(F::sqr(alpha), beta8);
    r.z = feSub(feSub(F::sqr(feAdd(p.y, p.z)), gamma), delta);
    const Limbs gammaSquared = F::sqr(gamma);
    const Limbs twice = feAdd(gammaSquared, gammaSquared);
    const Limbs fourTimes = feAdd(twice, twice);
    r.y = feSub(F::mul(alpha, feSub(beta4, r.x)), feAdd(fourTimes, fourTimes));
    return r;
}

// p + q for Jacobian p and q, variable time, any inputs.
template <class F>
Jacobian addT(const Jacobian& p, const Jacobian& q) {
    if (isInfinity(p))
        return q;
    if (isInfinity(q))
        return p;
    const Limbs z1z1 = F::sqr(p.z);
    const Limbs z2z2 = F::sqr(q.z);
    const Limbs u1 = F::mul(p.x, z2z2);
    const Limbs u2 = F::mul(q.x, z1z1);
    const Limbs s1 = F::mul(p.y, F::mul(q.z, z2z2));
    const Limbs s2 = F::mul(q.y, F::mul(p.z, z1z1));
    if (u1 == u2) {
        if (s1 == s2)
            return doubleT<F>(p);
        return Jacobian{kOne, kOne, Limbs{}};
    }
    const Limbs h = feSub(u2, u1);
    const Limbs h2 = feAdd(h, h);
    const Limbs i = F::sqr(h2);
    const Limbs j = F::mul(h, i);
    const Limbs s = feSub(s2, s1);
    const Limbs r = feAdd(s, s);
    const Limbs v = F::mul(u1, i);
    Jacobian out;
    out.x = feSub(feSub(F::sqr(r), j), feAdd(v, v));
    const Limbs s1j = F::mul(s1, j);
    out.y = feSub(F::mul(r, feSub(v, out.x)), feAdd(s1j, s1j));
    out.z = F::mul(feSub(feSub(F::sqr(feAdd(p.z, q.z)), z1z1), z2z2), h);
    return out;
}

// p + q for an affine q, 7M + 4S. Wrong when p is at infinity or p = ±q: the
// callers rule those out or select around them.
template <class F>
Jacobian addMixedUnchecked(const Jacobian& p, const Affine& q) {
    const Limbs z1z1 = F::sqr(p.z);
    const Limbs u2 = F::mul(q.x, z1z1);
    const Limbs s2 = F::mul(q.y, F::mul(p.z, z1z1));
    const Limbs h = feSub(u2, p.x);
    const Limbs hh = F::sqr(h);
    const Limbs hh2 = feAdd(hh, hh);
    const Limbs i = feAdd(hh2, hh2);
    const Limbs j = F::mul(h, i);
    const Limbs s = feSub(s2, p.y);
    const Limbs r = feAdd(s, s);
    const Limbs v = F::mul(p.x, i);
    Jacobian out;
    out.x = feSub(feSub(F::sqr(r), j), feAdd(v, v));
    const Limbs yj = F::mul(p.y, j);
    out.y = feSub(F::mul(r, feSub(v, out.x)), feAdd(yj, yj));
    out.z = feSub(feSub(F::sqr(feAdd(p.z, h)), z1z1), hh);
    return out;
}

template <class F>
Jacobian addMixed(const Jacobian& p, const Affine& q) {  // variable time, any p
    if (isInfinity(p))
        return toJacobian(q);
    const Limbs z1z1 = F::sqr(p.z);
    const Limbs u2 = F::mul(q.x, z1z1);
    const Limbs s2 = F::mul(q.y, F::mul(p.z, z1z1));
    if (u2 == p.x) {
        if (s2 == p.y)
            return doubleT<F>(p);
        return Jacobian{kOne, kOne, Limbs{}};
    }
    return addMixedUnchecked<F>(p, q);
}

Affine negate(const Affine& p) {
    return Affine{p.x, feNeg(p.y)};
}

// The comb for k·G: signed base-64 digits of k, 43 of them (k < 2^256 and the
// top digit is at most 16, so the recoding never carries past them); entry
// [i][j] is (j + 1)·64^i·G. 43·32 affine points, 88 KB, built once per
// process.
constexpr unsigned kWindowBits = 6;
constexpr unsigned kWindows = 43;
constexpr unsigned kEntries = 1u << (kWindowBits - 1);  // 32
using BaseTable = std::array<std::array<Affine, kEntries>, kWindows>;

const BaseTable& baseTable() {
    static const std::unique_ptr<const BaseTable> table = [] {
        // All the multiples in Jacobian form, then to affine with one inversion
        // (Montgomery's trick): prefix products of the z, inverted once, and
        // unwound from the last.
        std::vector<Jacobian> points;
        points.reserve(kWindows * kEntries);
        Jacobian power = toJacobian(basePoint());
        for (unsigned i = 0; i < kWindows; ++i) {
            Jacobian multiple = power;
            for (unsigned j = 0; j < kEntries; ++j) {
                if (j > 0)
                    multiple = addT<PortableField>(multiple, power);
                points.push_back(multiple);
            }
            power = doubleT<PortableField>(multiple);  // 2·32·64^i·G = 64^(i+1)·G
        }
        std::vector<Limbs> prefix(points.size());
        Limbs running = kOne;
        for (std::size_t n = 0; n < points.size(); ++n) {
            prefix[n] = running;
            running = feMul(running, points[n].z);
        }
        Limbs inverse = feInvert(running);  // of the product of all the z
        auto out = std::make_unique<BaseTable>();
        for (std::size_t n = points.size(); n-- > 0;) {
            const Limbs zInv = feMul(inverse, prefix[n]);
            inverse = feMul(inverse, points[n].z);
            const Limbs zInv2 = feSqr(zInv);
            (*out)[n / kEntries][n % kEntries] =
                Affine{feMul(points[n].x, zInv2), feMul(points[n].y, feMul(zInv2, zInv))};
        }
        return std::unique_ptr<const BaseTable>(std::move(out));
    }();
    return *table;
}

// Signed base-64 digits in [-31, 32]; k = sum digit[i]·64^i. Arithmetic only,
// no branch on k.
std::array<std::int32_t, kWindows> recodeSigned64(const Limbs& k) {
    std::array<std::int32_t, kWindows> digits{};
    std::uint32_t carry = 0;
    for (unsigned i = 0; i < kWindows; ++i) {
        const unsigned bit = kWindowBits * i;
        std::uint64_t window = k[bit / 64] >> (bit % 64);
        if (bit % 64 > 64 - kWindowBits && bit / 64 + 1 < 4)
            window |= k[bit / 64 + 1] << (64 - bit % 64);
        const auto v = static_cast<std::uint32_t>(window & 63) + carry;  // 0..64
        carry = (v + 31) >> kWindowBits;
        digits[i] = static_cast<std::int32_t>(v) - static_cast<std::int32_t>(carry << kWindowBits);
    }
    return digits;
}

std::uint64_t equalMask(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t difference = a ^ b;
    return 0 - ((difference - 1) >> 63);
}

// The entry of magnitude `magnitude` (1..32; 0 gives zeros) of one window,
// reading every entry so that the memory access does not depend on it.
// The eight words are eight variables, not an array: kept in an array, the
// compiler left them in memory and every entry waited for the last store.
Affine scanWindow(const std::array<Affine, kEntries>& window, std::uint32_t magnitude) {
    std::uint64_t x0 = 0, x1 = 0, x2 = 0, x3 = 0, y0 = 0, y1 = 0, y2 = 0, y3 = 0;
#pragma GCC unroll 4
    for (unsigned j = 0; j < kEntries; ++j) {
        const std::uint64_t hit = equalMask(magnitude, j + 1);
        const Affine& entry = window[j];
        x0 |= entry.x[0] & hit;
        x1 |= entry.x[1] & hit;
        x2 |= entry.x[2] & hit;
        x3 |= entry.x[3] & hit;
        y0 |= entry.y[0] & hit;
        y1 |= entry.y[1] & hit;
        y2 |= entry.y[2] & hit;
        y3 |= entry.y[3] & hit;
    }
    return Affine{Limbs{x0, x1, x2, x3}, Limbs{y0, y1, y2, y3}};
}

template <class F>
Jacobian mulBaseT(const Limbs& k) {
    const BaseTable& table = baseTable();
    const auto digits = recodeSigned64(k);
    Jacobian acc{kOne, kOne, Limbs{}};
    std::uint64_t accInfinity = ~std::uint64_t{0};
    for (unsigned i = 0; i < kWindows; ++i) {
        const std::int32_t digit = digits[i];
        const std::int32_t sign = digit >> 31;  // 0 or -1
        const auto negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(sign));
        const auto magnitude = static_cast<std::uint32_t>((digit ^ sign) - sign);
        Affine entry = scanWindow(table[i], magnitude);
        entry.y = select(negative, feNeg(entry.y), entry.y);
        const std::uint64_t nonzero = ~equalMask(magnitude, 0);
        // The sum cannot meet p = ±entry: the partial sums of the lower digits
        // are smaller than 64^i in magnitude, and k < q.
        const Jacobian sum = addMixedUnchecked<F>(acc, entry);
        const Jacobian single = toJacobian(entry);
        Jacobian next;
        next.x = select(accInfinity, single.x, sum.x);
        next.y = select(accInfinity, single.y, sum.y);
        next.z = select(accInfinity, single.z, sum.z);
        acc.x = select(nonzero, next.x, acc.x);
        acc.y = select(nonzero, next.y, acc.y);
        acc.z = select(nonzero, next.z, acc.z);
        accInfinity &= ~nonzero;
    }
    return acc;
}

template <class F>
Jacobian mulDoubleT(const Limbs& a, const Affine& q, const Limbs& b) {
    // b·Q by width-5 NAF over the odd multiples Q, 3Q, ..., 15Q.
    std::array<Jacobian, 8> odd;
    odd[0] = toJacobian(q);
    const Jacobian twice = doubleT<F>(odd[0]);
    for (unsigned i = 1; i < 8; ++i)
        odd[i] = addT<F>(odd[i - 1], twice);

    std::array<std::int8_t, 200> naf{};
    int length = 0;
    {
        std::uint64_t n[4] = {b[0], b[1], b[2], 0};
        auto nonzero = [&] { return (n[0] | n[1] | n[2] | n[3]) != 0; };
        while (nonzero()) {
            int digit = 0;
            if (n[0] & 1) {
                digit = static_cast<int>(n[0] & 31);
                if (digit >= 16)
                    digit -= 32;
                // n -= digit
                if (digit > 0) {
                    const std::uint64_t before = n[0];
                    n[0] -= static_cast<std::uint64_t>(digit);
                    if (n[0] > before) {
                        for (unsigned k = 1; k < 4 && n[k]-- == 0; ++k) {
                        }
                    }
                } else {
                    const std::uint64_t before = n[0];
                    n[0] += static_cast<std::uint64_t>(-digit);
                    if (n[0] < before) {
                        for (unsigned k = 1; k < 4 && ++n[k] == 0; ++k) {
                        }
                    }
                }
            }
            naf[static_cast<std::size_t>(length++)] = static_cast<std::int8_t>(digit);
            n[0] = (n[0] >> 1) | (n[1] << 63);
            n[1] = (n[1] >> 1) | (n[2] << 63);
            n[2] = (n[2] >> 1) | (n[3] << 63);
            n[3] >>= 1;
        }
    }
    Jacobian acc{kOne, kOne, Limbs{}};
    for (int i = length - 1; i >= 0; --i) {
        acc = doubleT<F>(acc);
        const int digit = naf[static_cast<std::size_t>(i)];
        if (digit > 0) {
            acc = addT<F>(acc, odd[static_cast<unsigned>(digit) / 2]);
        } else if (digit < 0) {
            Jacobian negated = odd[static_cast<unsigned>(-digit) / 2];
            negated.y = feNeg(negated.y);
            acc = addT<F>(acc, negated);
        }
    }
    // a·G from the fixed-base comb, added into the same sum.
    const BaseTable& table = baseTable();
    const auto digits = recodeSigned64(a);
    for (unsigned i = 0; i < kWindows; ++i) {
        const std::int32_t digit = digits[i];
        if (digit > 0) {
            acc = addMixed<F>(acc, table[i][static_cast<unsigned>(digit) - 1]);
        } else if (digit < 0) {
            acc = addMixed<F>(acc, negate(table[i][static_cast<unsigned>(-digit) - 1]));
        }
    }
    return acc;
}

}  // namespace

bool isOnCurve(const Affine& p) {
    // y^2 = x^3 - 3x + b
    const Limbs y2 = feSqr(p.y);
    const Limbs x2 = feSqr(p.x);
    const Limbs x3 = feMul(x2, p.x);
    const Limbs threeX = feAdd(feAdd(p.x, p.x), p.x);
    const Limbs right = feAdd(feSub(x3, threeX), kB);
    return y2 == right;
}

Affine toAffine(const Jacobian& p) {
    return adxInForce() ? toAffineT<AdxField>(p) : toAffineT<PortableField>(p);
}

Jacobian toJacobian(const Affine& p) {
    return Jacobian{p.x, p.y, kOne};
}

Jacobian pointDouble(const Jacobian& p) {
    return adxInForce() ? doubleT<AdxField>(p) : doubleT<PortableField>(p);
}

Jacobian pointAdd(const Jacobian& p, const Jacobian& q) {
    return adxInForce() ? addT<AdxField>(p, q) : addT<PortableField>(p, q);
}

Jacobian mulBase(const Limbs& k) {
    return adxInForce() ? mulBaseT<AdxField>(k) : mulBaseT<PortableField>(k);
}

Jacobian mulBasePortable(const Limbs& k) {
    return mulBaseT<PortableField>(k);
}

Jacobian mulGeneric(const Affine& p, const Limbs& k) {
    Jacobian acc{kOne, kOne, Limbs{}};
    for (int bit = 255; bit >= 0; --bit) {
        acc = doubleT<PortableField>(acc);
        if ((k[static_cast<unsigned>(bit) / 64] >> (static_cast<unsigned>(bit) % 64)) & 1) {
            acc = addMixed<PortableField>(acc, p);
        }
    }
    return acc;
}

Jacobian mulDouble(const Limbs& a, const Affine& q, const Limbs& b) {
    return adxInForce() ? mulDoubleT<AdxField>(a, q, b) : mulDoubleT<PortableField>(a, q, b);
}

}  // namespace kordon::crypto::detail

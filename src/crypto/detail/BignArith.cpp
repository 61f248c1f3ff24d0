// Scalar multiplication on bign-curve256v1 and the group-order arithmetic.
#include "crypto/detail/BignArith.h"

#include <mutex>
#include <vector>

namespace kordon::crypto::detail {

namespace {

Limbs feSqrTimes(Limbs a, unsigned times) {
    for (unsigned i = 0; i < times; ++i)
        a = feSqr(a);
    return a;
}

constexpr Limbs kOne = {1, 0, 0, 0};

}  // namespace

Limbs feInvert(const Limbs& a) {
    // p - 2 = 2^256 - 191: 248 one bits, then the octet 0x41.
    const Limbs x1 = a;
    const Limbs x2 = feMul(feSqr(x1), x1);              // 2^2 - 1
    const Limbs x4 = feMul(feSqrTimes(x2, 2), x2);      // 2^4 - 1
    const Limbs x8 = feMul(feSqrTimes(x4, 4), x4);      // 2^8 - 1
    const Limbs x16 = feMul(feSqrTimes(x8, 8), x8);     // 2^16 - 1
    const Limbs x32 = feMul(feSqrTimes(x16, 16), x16);  // 2^32 - 1
    const Limbs x64 = feMul(feSqrTimes(x32, 32), x32);  // 2^64 - 1
    const Limbs x128 = feMul(feSqrTimes(x64, 64), x64);
    const Limbs x192 = feMul(feSqrTimes(x128, 64), x64);
    const Limbs x224 = feMul(feSqrTimes(x192, 32), x32);
    const Limbs x240 = feMul(feSqrTimes(x224, 16), x16);
    const Limbs x248 = feMul(feSqrTimes(x240, 8), x8);
    // 0x41 = 0100 0001
    Limbs r = feSqrTimes(x248, 2);
    r = feMul(r, a);
    r = feSqrTimes(r, 6);
    return feMul(r, a);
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
    const Limbs zInv = feInvert(p.z);
    const Limbs zInv2 = feSqr(zInv);
    return Affine{feMul(p.x, zInv2), feMul(p.y, feMul(zInv2, zInv))};
}

Jacobian toJacobian(const Affine& p) {
    return Jacobian{p.x, p.y, kOne};
}

// Doubling for a = -3: 3M + 5S. The point at infinity stays there.
Jacobian pointDouble(const Jacobian& p) {
    const Limbs delta = feSqr(p.z);
    const Limbs gamma = feSqr(p.y);
    const Limbs beta = feMul(p.x, gamma);
    const Limbs t = feMul(feSub(p.x, delta), feAdd(p.x, delta));
    const Limbs alpha = feAdd(feAdd(t, t), t);
    const Limbs beta2 = feAdd(beta, beta);
    const Limbs beta4 = feAdd(beta2, beta2);
    const Limbs beta8 = feAdd(beta4, beta4);
    Jacobian r;
    r.x = feSub(feSqr(alpha), beta8);
    r.z = feSub(feSub(feSqr(feAdd(p.y, p.z)), gamma), delta);
    const Limbs gammaSquared = feSqr(gamma);
    const Limbs twice = feAdd(gammaSquared, gammaSquared);
    const Limbs fourTimes = feAdd(twice, twice);
    r.y = feSub(feMul(alpha, feSub(beta4, r.x)), feAdd(fourTimes, fourTimes));
    return r;
}

namespace {

// p + q for an affine q, 7M + 4S. Wrong when p is at infinity or p = q: the
// callers rule those out or select around them.
Jacobian addMixedUnchecked(const Jacobian& p, const Affine& q) {
    const Limbs z1z1 = feSqr(p.z);
    const Limbs u2 = feMul(q.x, z1z1);
    const Limbs s2 = feMul(q.y, feMul(p.z, z1z1));
    const Limbs h = feSub(u2, p.x);
    const Limbs hh = feSqr(h);
    const Limbs hh2 = feAdd(hh, hh);
    const Limbs i = feAdd(hh2, hh2);
    const Limbs j = feMul(h, i);
    const Limbs s = feSub(s2, p.y);
    const Limbs r = feAdd(s, s);
    const Limbs v = feMul(p.x, i);
    Jacobian out;
    out.x = feSub(feSub(feSqr(r), j), feAdd(v, v));
    const Limbs yj = feMul(p.y, j);
    out.y = feSub(feMul(r, feSub(v, out.x)), feAdd(yj, yj));
    out.z = feSub(feSub(feSqr(feAdd(p.z, h)), z1z1), hh);
    return out;
}

Jacobian addMixed(const Jacobian& p, const Affine& q) {  // variable time, any p
    if (isInfinity(p))
        return toJacobian(q);
    const Limbs z1z1 = feSqr(p.z);
    const Limbs u2 = feMul(q.x, z1z1);
    const Limbs s2 = feMul(q.y, feMul(p.z, z1z1));
    if (u2 == p.x) {
        if (s2 == p.y)
            return pointDouble(p);
        return Jacobian{kOne, kOne, Limbs{}};
    }
    return addMixedUnchecked(p, q);
}

Affine negate(const Affine& p) {
    return Affine{p.x, feNeg(p.y)};
}

// The table for k·G: entry [i][j] is (j + 1)·16^i·G, for signed base-16
// digits of k (65 of them: the recoding may carry into a 65th).
constexpr unsigned kWindows = 65;
using BaseTable = std::array<std::array<Affine, 8>, kWindows>;

const BaseTable& baseTable() {
    static std::once_flag once;
    static BaseTable* table = nullptr;
    std::call_once(once, [] {
        auto* t = new BaseTable;
        Jacobian power = toJacobian(basePoint());
        for (unsigned i = 0; i < kWindows; ++i) {
            Jacobian multiple = power;
            for (unsigned j = 0; j < 8; ++j) {
                if (j > 0)
                    multiple = pointAdd(multiple, power);
                (*t)[i][j] = toAffine(multiple);
            }
            for (unsigned d = 0; d < 4; ++d)
                power = pointDouble(power);
        }
        table = t;
    });
    return *table;
}

// Signed base-16 digits in [-7, 8]; k = sum digit[i]·16^i.
std::array<std::int32_t, kWindows> recodeSigned16(const Limbs& k) {
    std::array<std::int32_t, kWindows> digits{};
    std::uint32_t carry = 0;
    for (unsigned i = 0; i < 64; ++i) {
        const auto nibble = static_cast<std::uint32_t>((k[i / 16] >> (4 * (i % 16))) & 0xF);
        const std::uint32_t v = nibble + carry;  // 0..16
        carry = (v + 7) >> 4;
        digits[i] = static_cast<std::int32_t>(v) - static_cast<std::int32_t>(carry << 4);
    }
    digits[64] = static_cast<std::int32_t>(carry);
    return digits;
}

std::uint64_t equalMask(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t difference = a ^ b;
    return 0 - ((difference - 1) >> 63);
}

}  // namespace

Jacobian pointAdd(const Jacobian& p, const Jacobian& q) {
    if (isInfinity(p))
        return q;
    if (isInfinity(q))
        return p;
    const Limbs z1z1 = feSqr(p.z);
    const Limbs z2z2 = feSqr(q.z);
    const Limbs u1 = feMul(p.x, z2z2);
    const Limbs u2 = feMul(q.x, z1z1);
    const Limbs s1 = feMul(p.y, feMul(q.z, z2z2));
    const Limbs s2 = feMul(q.y, feMul(p.z, z1z1));
    if (u1 == u2) {
        if (s1 == s2)
            return pointDouble(p);
        return Jacobian{kOne, kOne, Limbs{}};
    }
    const Limbs h = feSub(u2, u1);
    const Limbs h2 = feAdd(h, h);
    const Limbs i = feSqr(h2);
    const Limbs j = feMul(h, i);
    const Limbs s = feSub(s2, s1);
    const Limbs r = feAdd(s, s);
    const Limbs v = feMul(u1, i);
    Jacobian out;
    out.x = feSub(feSub(feSqr(r), j), feAdd(v, v));
    const Limbs s1j = feMul(s1, j);
    out.y = feSub(feMul(r, feSub(v, out.x)), feAdd(s1j, s1j));
    out.z = feMul(feSub(feSub(feSqr(feAdd(p.z, q.z)), z1z1), z2z2), h);
    return out;
}

Jacobian mulBase(const Limbs& k) {
    const BaseTable& table = baseTable();
    const auto digits = recodeSigned16(k);
    Jacobian acc{kOne, kOne, Limbs{}};
    std::uint64_t accInfinity = ~std::uint64_t{0};
    for (unsigned i = 0; i < kWindows; ++i) {
        const std::int32_t digit = digits[i];
        const std::int32_t sign = digit >> 31;  // 0 or -1
        const auto negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(sign));
        const auto magnitude = static_cast<std::uint32_t>((digit ^ sign) - sign);
        // Read every entry so that the memory access does not depend on the digit.
        Affine entry{Limbs{}, Limbs{}};
        for (unsigned j = 0; j < 8; ++j) {
            const std::uint64_t hit = equalMask(magnitude, j + 1);
            entry.x = select(hit, table[i][j].x, entry.x);
            entry.y = select(hit, table[i][j].y, entry.y);
        }
        entry.y = select(negative, feNeg(entry.y), entry.y);
        const std::uint64_t nonzero = ~equalMask(magnitude, 0);
        // The sum cannot meet p = ±entry: the partial sums of the lower digits
        // are smaller than 16^i, and k < q.
        const Jacobian sum = addMixedUnchecked(acc, entry);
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

Jacobian mulGeneric(const Affine& p, const Limbs& k) {
    Jacobian acc{kOne, kOne, Limbs{}};
    for (int bit = 255; bit >= 0; --bit) {
        acc = pointDouble(acc);
        if ((k[static_cast<unsigned>(bit) / 64] >> (static_cast<unsigned>(bit) % 64)) & 1) {
            acc = addMixed(acc, p);
        }
    }
    return acc;
}

Jacobian mulDouble(const Limbs& a, const Affine& q, const Limbs& b) {
    // b·Q by width-5 NAF over the odd multiples Q, 3Q, ..., 15Q.
    std::array<Jacobian, 8> odd;
    odd[0] = toJacobian(q);
    const Jacobian twice = pointDouble(odd[0]);
    for (unsigned i = 1; i < 8; ++i)
        odd[i] = pointAdd(odd[i - 1], twice);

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
        acc = pointDouble(acc);
        const int digit = naf[static_cast<std::size_t>(i)];
        if (digit > 0) {
            acc = pointAdd(acc, odd[static_cast<unsigned>(digit) / 2]);
        } else if (digit < 0) {
            Jacobian negated = odd[static_cast<unsigned>(-digit) / 2];
            negated.y = feNeg(negated.y);
            acc = pointAdd(acc, negated);
        }
    }
    // a·G from the fixed-base table, added into the same sum.
    const BaseTable& table = baseTable();
    const auto digits = recodeSigned16(a);
    for (unsigned i = 0; i < kWindows; ++i) {
        const std::int32_t digit = digits[i];
        if (digit > 0) {
            acc = addMixed(acc, table[i][static_cast<unsigned>(digit) - 1]);
        } else if (digit < 0) {
            acc = addMixed(acc, negate(table[i][static_cast<unsigned>(-digit) - 1]));
        }
    }
    return acc;
}

}  // namespace kordon::crypto::detail

#pragma once
// Arithmetic of bign-curve256v1: the field of p = 2^256 - 189 in four 64-bit
// limbs, numbers modulo the group order q, and points in Jacobian
// coordinates. Limb 0 is the least significant; octet strings are
// little-endian, as the standard writes its numbers.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kordon::crypto::detail {

__extension__ typedef unsigned __int128 Uint128;

using Limbs = std::array<std::uint64_t, 4>;

constexpr int hexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
}

// 64 hex digits of a little-endian octet string (the standard's tables) as limbs.
constexpr Limbs limbsFromHex(std::string_view hex) {
    Limbs out{};
    for (std::size_t i = 0; i < 32; ++i) {
        const auto octet =
            static_cast<std::uint64_t>(hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]));
        out[i / 8] |= octet << (8 * (i % 8));
    }
    return out;
}

inline constexpr Limbs kP =
    limbsFromHex("43FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
inline constexpr Limbs kB =
    limbsFromHex("F1039CD66B7D2EB253928B976950F54CBEFBD8E4AB3AC1D2EDA8F315156CCE77");
inline constexpr Limbs kQ =
    limbsFromHex("07663D2699BF5A7EFC4DFB0DD68E5CD9FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
inline constexpr Limbs kGy =
    limbsFromHex("936A510418CF291E52F608C4663991785D83D651A3C9E45C9FD616FB3CFCF76B");

inline Limbs limbsFromBytes(std::span<const std::uint8_t, 32> bytes) {
    Limbs out{};
    for (std::size_t i = 0; i < 32; ++i)
        out[i / 8] |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i % 8));
    return out;
}

inline void limbsToBytes(const Limbs& limbs, std::span<std::uint8_t, 32> bytes) {
    for (std::size_t i = 0; i < 32; ++i)
        bytes[i] = static_cast<std::uint8_t>(limbs[i / 8] >> (8 * (i % 8)));
}

// All ones when a < b, else zero; in constant time.
inline std::uint64_t lessThanMask(const Limbs& a, const Limbs& b) {
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const Uint128 t = static_cast<Uint128>(a[i]) - b[i] - borrow;
        borrow = static_cast<std::uint64_t>(t >> 64) & 1;
    }
    return 0 - borrow;
}

inline bool isZero(const Limbs& a) {
    return (a[0] | a[1] | a[2] | a[3]) == 0;
}

inline Limbs select(std::uint64_t mask, const Limbs& ifSet, const Limbs& ifClear) {
    Limbs r;
    for (unsigned i = 0; i < 4; ++i)
        r[i] = (ifSet[i] & mask) | (ifClear[i] & ~mask);
    return r;
}

// ---- The field: every element is kept fully reduced, in [0, p).

// x < 2^256 to [0, p): subtracts p when x + 189 carries out.
inline Limbs feCanonical(const Limbs& x) {
    Limbs s;
    Uint128 t = static_cast<Uint128>(x[0]) + 189;
    s[0] = static_cast<std::uint64_t>(t);
    for (unsigned i = 1; i < 4; ++i) {
        t = (t >> 64) + x[i];
        s[i] = static_cast<std::uint64_t>(t);
    }
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(t >> 64);
    return select(mask, s, x);
}

inline Limbs feAdd(const Limbs& a, const Limbs& b) {
    Limbs r;
    Uint128 t = 0;
    for (unsigned i = 0; i < 4; ++i) {
        t = (t >> 64) + a[i] + b[i];
        r[i] = static_cast<std::uint64_t>(t);
    }
    const auto carry = static_cast<std::uint64_t>(t >> 64);
    Limbs s;
    t = static_cast<Uint128>(r[0]) + 189;
    s[0] = static_cast<std::uint64_t>(t);
    for (unsigned i = 1; i < 4; ++i) {
        t = (t >> 64) + r[i];
        s[i] = static_cast<std::uint64_t>(t);
    }
    const std::uint64_t mask = 0 - (carry | static_cast<std::uint64_t>(t >> 64));
    return select(mask, s, r);
}

inline Limbs feSub(const Limbs& a, const Limbs& b) {
    Limbs r;
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const Uint128 t = static_cast<Uint128>(a[i]) - b[i] - borrow;
        r[i] = static_cast<std::uint64_t>(t);
        borrow = static_cast<std::uint64_t>(t >> 64) & 1;
    }
    // On a borrow r = a - b + 2^256; a - b + p is r - 189, which stays positive.
    std::uint64_t sub = (0 - borrow) & 189;
    for (unsigned i = 0; i < 4; ++i) {
        const Uint128 t = static_cast<Uint128>(r[i]) - sub;
        r[i] = static_cast<std::uint64_t>(t);
        sub = static_cast<std::uint64_t>(t >> 64) & 1;
    }
    return r;
}

inline Limbs feNeg(const Limbs& a) {
    return feSub(Limbs{}, a);
}

// x + top·2^256 to [0, p) for top below 2^32: 2^256 = 189 (mod p).
inline Limbs feFoldTop(const Limbs& x, std::uint64_t top) {
    // s = x + 189·top. On a carry out the value is s + 189 with s small; else
    // it is s, less p when s + 189 carries out. Either way s + 189 is the
    // answer exactly when one of the two carries is set.
    Limbs sum;
    Uint128 t = static_cast<Uint128>(top) * 189 + x[0];
    sum[0] = static_cast<std::uint64_t>(t);
    for (unsigned i = 1; i < 4; ++i) {
        t = (t >> 64) + x[i];
        sum[i] = static_cast<std::uint64_t>(t);
    }
    const auto carry = static_cast<std::uint64_t>(t >> 64);
    Limbs plus;
    t = static_cast<Uint128>(sum[0]) + 189;
    plus[0] = static_cast<std::uint64_t>(t);
    for (unsigned i = 1; i < 4; ++i) {
        t = (t >> 64) + sum[i];
        plus[i] = static_cast<std::uint64_t>(t);
    }
    const std::uint64_t mask = 0 - (carry | static_cast<std::uint64_t>(t >> 64));
    return select(mask, plus, sum);
}

// Reduces a 512-bit product: 2^256 = 189 (mod p).
inline Limbs feReduceWide(const std::uint64_t (&r)[8]) {
    Limbs x;
    Uint128 t = static_cast<Uint128>(r[4]) * 189 + r[0];
    x[0] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(r[5]) * 189 + r[1];
    x[1] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(r[6]) * 189 + r[2];
    x[2] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(r[7]) * 189 + r[3];
    x[3] = static_cast<std::uint64_t>(t);
    return feFoldTop(x, static_cast<std::uint64_t>(t >> 64));  // the top is below 190
}

inline Limbs feMul(const Limbs& a, const Limbs& b) {
    std::uint64_t r[8];
    Uint128 t;
    t = static_cast<Uint128>(a[0]) * b[0];
    r[0] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(a[0]) * b[1];
    r[1] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(a[0]) * b[2];
    r[2] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(a[0]) * b[3];
    r[3] = static_cast<std::uint64_t>(t);
    r[4] = static_cast<std::uint64_t>(t >> 64);
#pragma GCC unroll 3
    for (unsigned i = 1; i < 4; ++i) {
        t = static_cast<Uint128>(a[i]) * b[0] + r[i];
        r[i] = static_cast<std::uint64_t>(t);
        t = (t >> 64) + static_cast<Uint128>(a[i]) * b[1] + r[i + 1];
        r[i + 1] = static_cast<std::uint64_t>(t);
        t = (t >> 64) + static_cast<Uint128>(a[i]) * b[2] + r[i + 2];
        r[i + 2] = static_cast<std::uint64_t>(t);
        t = (t >> 64) + static_cast<Uint128>(a[i]) * b[3] + r[i + 3];
        r[i + 3] = static_cast<std::uint64_t>(t);
        r[i + 4] = static_cast<std::uint64_t>(t >> 64);
    }
    return feReduceWide(r);
}

inline Limbs feSqr(const Limbs& a) {
    std::uint64_t r[8];
    Uint128 t;
    // The products a_i a_j with i < j, once.
    t = static_cast<Uint128>(a[0]) * a[1];
    r[1] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(a[0]) * a[2];
    r[2] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(a[0]) * a[3];
    r[3] = static_cast<std::uint64_t>(t);
    r[4] = static_cast<std::uint64_t>(t >> 64);
    t = static_cast<Uint128>(a[1]) * a[2] + r[3];
    r[3] = static_cast<std::uint64_t>(t);
    t = (t >> 64) + static_cast<Uint128>(a[1]) * a[3] + r[4];
    r[4] = static_cast<std::uint64_t>(t);
    r[5] = static_cast<std::uint64_t>(t >> 64);
    t = static_cast<Uint128>(a[2]) * a[3] + r[5];
    r[5] = static_cast<std::uint64_t>(t);
    r[6] = static_cast<std::uint64_t>(t >> 64);
    // Doubled.
    r[7] = r[6] >> 63;
    r[6] = (r[6] << 1) | (r[5] >> 63);
    r[5] = (r[5] << 1) | (r[4] >> 63);
    r[4] = (r[4] << 1) | (r[3] >> 63);
    r[3] = (r[3] << 1) | (r[2] >> 63);
    r[2] = (r[2] << 1) | (r[1] >> 63);
    r[1] = r[1] << 1;
    // Plus the squares a_i^2.
    t = static_cast<Uint128>(a[0]) * a[0];
    r[0] = static_cast<std::uint64_t>(t);
    Uint128 carry = t >> 64;
#pragma GCC unroll 3
    for (unsigned i = 1; i < 4; ++i) {
        const Uint128 square = static_cast<Uint128>(a[i]) * a[i];
        t = carry + r[2 * i - 1];
        r[2 * i - 1] = static_cast<std::uint64_t>(t);
        t = (t >> 64) + static_cast<std::uint64_t>(square) + r[2 * i];
        r[2 * i] = static_cast<std::uint64_t>(t);
        carry = (t >> 64) + static_cast<std::uint64_t>(square >> 64);
    }
    r[7] += static_cast<std::uint64_t>(carry);
    return feReduceWide(r);
}

// a^(p-2) in constant time; zero maps to zero.
Limbs feInvert(const Limbs& a);

// ---- Numbers modulo q (kept in [0, q)).

inline Limbs scReduceOnce(const Limbs& a) {  // any a < 2^256 (< 2q)
    Limbs s;
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const Uint128 t = static_cast<Uint128>(a[i]) - kQ[i] - borrow;
        s[i] = static_cast<std::uint64_t>(t);
        borrow = static_cast<std::uint64_t>(t >> 64) & 1;
    }
    return select(0 - borrow, a, s);
}

Limbs scAdd(const Limbs& a, const Limbs& b);
Limbs scSub(const Limbs& a, const Limbs& b);
Limbs scMul(const Limbs& a, const Limbs& b);

// ---- Points. z == 0 is the point at infinity.

struct Affine {
    Limbs x, y;
};

struct Jacobian {
    Limbs x, y, z;
};

inline bool isInfinity(const Jacobian& p) {
    return isZero(p.z);
}
bool isOnCurve(const Affine& p);     // coordinates must be below p
Affine toAffine(const Jacobian& p);  // p must not be the point at infinity
Jacobian toJacobian(const Affine& p);

Jacobian pointDouble(const Jacobian& p);
Jacobian pointAdd(const Jacobian& p, const Jacobian& q);  // any inputs, variable time

// k·G through the precomputed table, in constant time; any k < q.
Jacobian mulBase(const Limbs& k);
// The same on the portable field arithmetic whatever the processor offers:
// the reference the run-time paths are checked against.
Jacobian mulBasePortable(const Limbs& k);
// k·P by plain double-and-add, variable time: the reference the fast paths are checked against.
Jacobian mulGeneric(const Affine& p, const Limbs& k);
// a·G + b·Q for verification, variable time; a < q, b < 2^192.
Jacobian mulDouble(const Limbs& a, const Affine& q, const Limbs& b);

inline Affine basePoint() {
    return Affine{Limbs{}, kGy};
}

}  // namespace kordon::crypto::detail

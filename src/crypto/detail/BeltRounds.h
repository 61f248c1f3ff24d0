#pragma once
// The rounds of belt-block and belt-compress, written once over the way the
// substitution H is looked up. Belt.cpp builds on it; the tests check its
// lookups one by one.
//
// Two kinds of lookup:
//   - tables: G_r(u) as four lookups in tables that fold H with the rotation
//     by r. Fast, but which memory they read depends on u, so a neighbour on
//     the processor can learn about u from the cache. For public data.
//   - constant time: every octet goes through all of H, and nothing the
//     processor does depends on the data but the data itself. For a private
//     key and what is derived from it (bign's k, a key being wrapped).

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace kordon::crypto::detail {

inline constexpr std::array<std::uint8_t, 256> kBeltSbox = {
    0xB1, 0x94, 0xBA, 0xC8, 0x0A, 0x08, 0xF5, 0x3B, 0x36, 0x6D, 0x00, 0x8E, 0x58, 0x4A, 0x5D, 0xE4,
    0x85, 0x04, 0xFA, 0x9D, 0x1B, 0xB6, 0xC7, 0xAC, 0x25, 0x2E, 0x72, 0xC2, 0x02, 0xFD, 0xCE, 0x0D,
    0x5B, 0xE3, 0xD6, 0x12, 0x17, 0xB9, 0x61, 0x81, 0xFE, 0x67, 0x86, 0xAD, 0x71, 0x6B, 0x89, 0x0B,
    0x5C, 0xB0, 0xC0, 0xFF, 0x33, 0xC3, 0x56, 0xB8, 0x35, 0xC4, 0x05, 0xAE, 0xD8, 0xE0, 0x7F, 0x99,
    0xE1, 0x2B, 0xDC, 0x1A, 0xE2, 0x82, 0x57, 0xEC, 0x70, 0x3F, 0xCC, 0xF0, 0x95, 0xEE, 0x8D, 0xF1,
    0xC1, 0xAB, 0x76, 0x38, 0x9F, 0xE6, 0x78, 0xCA, 0xF7, 0xC6, 0xF8, 0x60, 0xD5, 0xBB, 0x9C, 0x4F,
    0xF3, 0x3C, 0x65, 0x7B, 0x63, 0x7C, 0x30, 0x6A, 0xDD, 0x4E, 0xA7, 0x79, 0x9E, 0xB2, 0x3D, 0x31,
    0x3E, 0x98, 0xB5, 0x6E, 0x27, 0xD3, 0xBC, 0xCF, 0x59, 0x1E, 0x18, 0x1F, 0x4C, 0x5A, 0xB7, 0x93,
    0xE9, 0xDE, 0xE7, 0x2C, 0x8F, 0x0C, 0x0F, 0xA6, 0x2D, 0xDB, 0x49, 0xF4, 0x6F, 0x73, 0x96, 0x47,
    0x06, 0x07, 0x53, 0x16, 0xED, 0x24, 0x7A, 0x37, 0x39, 0xCB, 0xA3, 0x83, 0x03, 0xA9, 0x8B, 0xF6,
    0x92, 0xBD, 0x9B, 0x1C, 0xE5, 0xD1, 0x41, 0x01, 0x54, 0x45, 0xFB, 0xC9, 0x5E, 0x4D, 0x0E, 0xF2,
    0x68, 0x20, 0x80, 0xAA, 0x22, 0x7D, 0x64, 0x2F, 0x26, 0x87, 0xF9, 0x34, 0x90, 0x40, 0x55, 0x11,
    0xBE, 0x32, 0x97, 0x13, 0x43, 0xFC, 0x9A, 0x48, 0xA0, 0x2A, 0x88, 0x5F, 0x19, 0x4B, 0x09, 0xA1,
    0x7E, 0xCD, 0xA4, 0xD0, 0x15, 0x44, 0xAF, 0x8C, 0xA5, 0x84, 0x50, 0xBF, 0x66, 0xD2, 0xE8, 0x8A,
    0xA2, 0xD7, 0x46, 0x52, 0x42, 0xA8, 0xDF, 0xB3, 0x69, 0x74, 0xC5, 0x51, 0xEB, 0x23, 0x29, 0x21,
    0xD4, 0xEF, 0xD9, 0xB4, 0x3A, 0x62, 0x28, 0x75, 0x91, 0x14, 0x10, 0xEA, 0x77, 0x6C, 0xDA, 0x1D,
};

using Words4 = std::array<std::uint32_t, 4>;
using Words8 = std::array<std::uint32_t, 8>;

constexpr std::uint32_t beltRotl(std::uint32_t x, unsigned r) {
    return (x << r) | (x >> (32 - r));
}

// belt-hash inlines the rounds into its block loop, so that the state stays in
// registers from one block to the next.
#if defined(__GNUC__)
#define KORDON_BELT_INLINE [[gnu::always_inline]] inline
#else
#define KORDON_BELT_INLINE inline
#endif

// The rounds are one long chain of dependent lookups, so what counts is how
// soon each G is done, not how many instructions it takes. Left alone, the
// compiler folds the lookups and the words they go into as one serial chain;
// `keepApart` stops it from reassociating, so that the lookups meet as a tree
// and a key word is added where its word is known early.
KORDON_BELT_INLINE void keepApart(std::uint32_t& x) {
#if defined(__GNUC__)
    asm("" : "+r"(x));
#else
    (void)x;
#endif
}

// table[j][x]: octet x in position j through H, rotated by r.
using BeltGTable = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr BeltGTable makeBeltGTable(unsigned r) {
    BeltGTable table{};
    for (unsigned j = 0; j < 4; ++j) {
        for (unsigned x = 0; x < 256; ++x)
            table[j][x] = beltRotl(static_cast<std::uint32_t>(kBeltSbox[x]) << (8 * j), r);
    }
    return table;
}

alignas(64) inline constexpr BeltGTable kBeltG5 = makeBeltGTable(5);
alignas(64) inline constexpr BeltGTable kBeltG13 = makeBeltGTable(13);
alignas(64) inline constexpr BeltGTable kBeltG21 = makeBeltGTable(21);

// Round i's e is G21(...) xor i: the round number folded into the first
// table of G21, one table per round, takes the xor off the chain.
using BeltRoundTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr BeltRoundTables makeBeltRoundTables() {
    BeltRoundTables table{};
    for (unsigned i = 0; i < 8; ++i) {
        for (unsigned x = 0; x < 256; ++x)
            table[i][x] = kBeltG21[0][x] ^ (i + 1);
    }
    return table;
}

alignas(64) inline constexpr BeltRoundTables kBeltG21Round = makeBeltRoundTables();

// Table lookups. With `Bextr` (BMI1) the third octet comes out in one
// instruction instead of a shift and a move, so all four lookups start
// together.
template <bool Bextr>
struct TableLookups {
    static constexpr bool kPaired = false;

    static std::uint32_t third(std::uint32_t u) {
        if constexpr (Bextr) {
#if defined(__x86_64__) && defined(__GNUC__)
            std::uint32_t octet;
            asm("bextr %2, %1, %0" : "=r"(octet) : "r"(u), "r"(0x0810u));
            return octet;
#endif
        }
        return (u >> 16) & 0xFF;
    }

    template <unsigned R>
    static const BeltGTable& table() {
        static_assert(R == 5 || R == 13 || R == 21);
        if constexpr (R == 5)
            return kBeltG5;
        else if constexpr (R == 13)
            return kBeltG13;
        else
            return kBeltG21;
    }

    KORDON_BELT_INLINE static std::uint32_t lookup(const std::array<std::uint32_t, 256>& first,
                                                   const BeltGTable& t, std::uint32_t u) {
        std::uint32_t low = first[u & 0xFF] ^ t[1][(u >> 8) & 0xFF];
        std::uint32_t high = t[3][u >> 24] ^ t[2][third(u)];
        keepApart(low);
        keepApart(high);
        return low ^ high;
    }

    // G_r(u).
    template <unsigned R>
    KORDON_BELT_INLINE static std::uint32_t g(std::uint32_t u) {
        return lookup(table<R>()[0], table<R>(), u);
    }

    // G_r(u) xor `extra`, a word that is known before the lookups are done.
    template <unsigned R>
    KORDON_BELT_INLINE static std::uint32_t gXor(std::uint32_t u, std::uint32_t extra) {
        const BeltGTable& t = table<R>();
        std::uint32_t first = extra ^ t[0][u & 0xFF];
        std::uint32_t second = t[1][(u >> 8) & 0xFF] ^ t[3][u >> 24];
        keepApart(first);
        keepApart(second);
        return (first ^ second) ^ t[2][third(u)];
    }

    // G21(u) xor (i + 1), round i's e.
    KORDON_BELT_INLINE static std::uint32_t e(unsigned i, std::uint32_t u) {
        return lookup(kBeltG21Round[i], kBeltG21, u);
    }
};

// H on each octet, in constant time: each octet is compared with every entry
// of H, and the one that matches is kept by a mask. With `Pshufb` (SSSE3)
// sixteen entries are picked at once by the octets' low halves and kept where
// their high halves match, for sixteen octets side by side; without, the 256
// entries are compared in turn (with SSE2, which every x86-64 has, sixteen
// octets at a time; elsewhere one word at a time). Because one pass costs the
// same for one word or four, the rounds below look up the Gs that do not wait
// for each other together: two per step for each of two blocks.
template <bool Pshufb>
struct ScanLookups {
    static constexpr bool kPaired = true;

    static std::uint32_t substitutePlain(std::uint32_t u) {
        std::uint32_t result = 0;
        for (std::uint32_t entry = 0; entry < 256; ++entry) {
            // Octets of `difference` are zero where u's octet is `entry`.
            const std::uint32_t difference = u ^ (entry * 0x01010101u);
            const std::uint32_t nonzero = ((difference & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | difference;
            const std::uint32_t zero = ~nonzero & 0x80808080u;
            const std::uint32_t mask = (zero >> 7) * 0xFFu;
            result |= mask & (kBeltSbox[entry] * 0x01010101u);
        }
        return result;
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // Without pshufb, with what every x86-64 has (SSE2): sixteen octets
    // compared with each entry in turn.
    static __m128i substituteCompare(__m128i x) {
        __m128i result = _mm_setzero_si128();
        __m128i entry = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi8(1);
        for (unsigned n = 0; n < 256; ++n) {
            const __m128i here = _mm_cmpeq_epi8(x, entry);
            result = _mm_or_si128(
                result, _mm_and_si128(here, _mm_set1_epi8(static_cast<char>(kBeltSbox[n]))));
            entry = _mm_add_epi8(entry, one);
        }
        return result;
    }

    static __m128i substituteVector(__m128i x) {
        if constexpr (!Pshufb)
            return substituteCompare(x);
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i low = _mm_and_si128(x, nibble);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
        // Four partial results, joined at the end: the rows do not wait for
        // one another.
        __m128i partial[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                              _mm_setzero_si128()};
#pragma GCC unroll 16
        for (int row = 0; row < 16; ++row) {
            __m128i entries =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kBeltSbox.data() + 16 * row));
            // pshufb by hand: the rest of the program is built for processors
            // without SSSE3, and this runs only where the processor has it.
            asm("pshufb %1, %0" : "+x"(entries) : "x"(low));
            const __m128i here = _mm_cmpeq_epi8(high, _mm_set1_epi8(static_cast<char>(row)));
            partial[row % 4] = _mm_or_si128(partial[row % 4], _mm_and_si128(entries, here));
        }
        return _mm_or_si128(_mm_or_si128(partial[0], partial[1]),
                            _mm_or_si128(partial[2], partial[3]));
    }
#endif

    // H on each octet of one word.
    static std::uint32_t substitute(std::uint32_t u) {
#if defined(__x86_64__) && defined(__GNUC__)
        return static_cast<std::uint32_t>(
            _mm_cvtsi128_si32(substituteVector(_mm_cvtsi32_si128(static_cast<int>(u)))));
#else
        return substitutePlain(u);
#endif
    }
};

struct BeltBlockState {
    std::uint32_t a, b, c, d;
};

// Round i (zero-based) of belt-block. A key word is added where the word it
// goes with is known early: c + K5 before e is known, d + K7 before the G13
// that changes d. What is left on the chain is one addition per lookup.
template <class Lookups>
KORDON_BELT_INLINE void beltEncryptRound(BeltBlockState& s, const Words8& k, unsigned i) {
    const unsigned base = 7 * i;
    std::uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
    b = Lookups::template gXor<5>(a + k[base % 8], b);
    c = Lookups::template gXor<21>(d + k[(base + 1) % 8], c);
    a -= Lookups::template g<13>(b + k[(base + 2) % 8]);
    std::uint32_t bk = b + k[(base + 3) % 8];
    std::uint32_t ck = c + k[(base + 4) % 8];
    keepApart(bk);
    keepApart(ck);
    const std::uint32_t e = Lookups::e(i, bk + c);
    b += e;
    c -= e;
    std::uint32_t dk = d + k[(base + 6) % 8];
    keepApart(dk);
    const std::uint32_t g7 = Lookups::template g<13>(ck - e);
    d += g7;
    b = Lookups::template gXor<21>(a + k[(base + 5) % 8], b);
    c = Lookups::template gXor<5>(dk + g7, c);
    s = {b, d, a, c};
}

// A word of each of two blocks side by side, for the rounds of the
// constant-time lookups (the second block's word idles when one block goes
// through). On x86-64 the pair stays in a vector register from one pass of
// the substitution to the next, since moving words between the general
// registers and the vector ones costs more than the rest of a step.
#if defined(__x86_64__) && defined(__GNUC__)
struct WordPair {
    __m128i v;
};

inline WordPair pairOf(std::uint32_t first, std::uint32_t second) {
    return {_mm_set_epi32(0, 0, static_cast<int>(second), static_cast<int>(first))};
}
inline std::uint32_t firstOf(WordPair p) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(p.v));
}
inline std::uint32_t secondOf(WordPair p) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(p.v, 1)));
}
inline WordPair operator+(WordPair a, WordPair b) {
    return {_mm_add_epi32(a.v, b.v)};
}
inline WordPair operator-(WordPair a, WordPair b) {
    return {_mm_sub_epi32(a.v, b.v)};
}
inline WordPair operator^(WordPair a, WordPair b) {
    return {_mm_xor_si128(a.v, b.v)};
}
template <unsigned R>
inline WordPair rotl(WordPair a) {
    return {_mm_or_si128(_mm_slli_epi32(a.v, R), _mm_srli_epi32(a.v, 32 - R))};
}

// H on each octet of two pairs in one pass, or of one pair.
template <class Lookups>
inline void substitutePairs(WordPair& first, WordPair& second) {
    const __m128i out = Lookups::substituteVector(_mm_unpacklo_epi32(first.v, second.v));
    first.v = _mm_shuffle_epi32(out, _MM_SHUFFLE(3, 3, 2, 0));
    second.v = _mm_shuffle_epi32(out, _MM_SHUFFLE(3, 3, 3, 1));
}
template <class Lookups>
inline WordPair substitutePair(WordPair p) {
    return {Lookups::substituteVector(p.v)};
}
#else
struct WordPair {
    std::uint32_t first, second;
};

inline WordPair pairOf(std::uint32_t first, std::uint32_t second) {
    return {first, second};
}
inline std::uint32_t firstOf(WordPair p) {
    return p.first;
}
inline std::uint32_t secondOf(WordPair p) {
    return p.second;
}
inline WordPair operator+(WordPair a, WordPair b) {
    return {a.first + b.first, a.second + b.second};
}
inline WordPair operator-(WordPair a, WordPair b) {
    return {a.first - b.first, a.second - b.second};
}
inline WordPair operator^(WordPair a, WordPair b) {
    return {a.first ^ b.first, a.second ^ b.second};
}
template <unsigned R>
inline WordPair rotl(WordPair a) {
    return {beltRotl(a.first, R), beltRotl(a.second, R)};
}

template <class Lookups>
inline void substitutePairs(WordPair& first, WordPair& second) {
    first = {Lookups::substitute(first.first), Lookups::substitute(first.second)};
    second = {Lookups::substitute(second.first), Lookups::substitute(second.second)};
}
template <class Lookups>
inline WordPair substitutePair(WordPair p) {
    return {Lookups::substitute(p.first), Lookups::substitute(p.second)};
}
#endif

struct PairState {
    WordPair a, b, c, d;
};

// Round i of belt-block for lookups that take several words in one pass
// (ScanLookups), on two blocks side by side: the round's seven Gs in four
// passes. Steps 1 and 2 do not wait for each other, nor do 3 and 4, nor 7 and
// 8 (8 needs the a of step 3 and the b of step 5, not the d of step 7); 9
// comes alone.
template <class Lookups>
inline void beltEncryptRoundPaired(PairState& s, const std::array<WordPair, 8>& k, unsigned i) {
    const unsigned base = 7 * i;
    WordPair u = s.a + k[base % 8];
    WordPair v = s.d + k[(base + 1) % 8];
    substitutePairs<Lookups>(u, v);
    s.b = s.b ^ rotl<5>(u);
    s.c = s.c ^ rotl<21>(v);
    u = s.b + k[(base + 2) % 8];
    v = s.b + s.c + k[(base + 3) % 8];
    substitutePairs<Lookups>(u, v);
    s.a = s.a - rotl<13>(u);
    const WordPair e = rotl<21>(v) ^ pairOf(i + 1, i + 1);
    s.b = s.b + e;
    s.c = s.c - e;
    u = s.c + k[(base + 4) % 8];
    v = s.a + k[(base + 5) % 8];
    substitutePairs<Lookups>(u, v);
    s.d = s.d + rotl<13>(u);
    s.b = s.b ^ rotl<21>(v);
    const WordPair last = substitutePair<Lookups>(s.d + k[(base + 6) % 8]);
    s.c = s.c ^ rotl<5>(last);
    s = {s.b, s.d, s.a, s.c};
}

// Both blocks through the rounds side by side; the second's key and words
// may be zeros when one block goes through.
template <class Lookups>
inline void beltEncryptPaired(Words4& first, const Words8& k1, Words4& second, const Words8& k2) {
    std::array<WordPair, 8> keys;
    for (unsigned j = 0; j < 8; ++j)
        keys[j] = pairOf(k1[j], k2[j]);
    PairState state{pairOf(first[0], second[0]), pairOf(first[1], second[1]),
                    pairOf(first[2], second[2]), pairOf(first[3], second[3])};
    for (unsigned i = 0; i < 8; ++i)
        beltEncryptRoundPaired<Lookups>(state, keys, i);
    first = {firstOf(state.b), firstOf(state.d), firstOf(state.a), firstOf(state.c)};
    second = {secondOf(state.b), secondOf(state.d), secondOf(state.a), secondOf(state.c)};
}

// One block in words: in (a, b, c, d), out b‖d‖a‖c.
template <class Lookups>
KORDON_BELT_INLINE Words4 beltEncryptRounds(const Words4& in, const Words8& k) {
    if constexpr (Lookups::kPaired) {
        Words4 out = in;
        Words4 idle{};
        beltEncryptPaired<Lookups>(out, k, idle, Words8{});
        return out;
    } else {
        BeltBlockState state{in[0], in[1], in[2], in[3]};
#pragma GCC unroll 8
        for (unsigned i = 0; i < 8; ++i)
            beltEncryptRound<Lookups>(state, k, i);
        return {state.b, state.d, state.a, state.c};
    }
}

// Two blocks under two keys in lockstep: belt-compress needs two independent
// encryptions, and interleaving them hides the latency of the lookups.
template <class Lookups>
KORDON_BELT_INLINE void beltEncryptRounds2(Words4& first, const Words8& k1, Words4& second,
                                           const Words8& k2) {
    if constexpr (Lookups::kPaired) {
        beltEncryptPaired<Lookups>(first, k1, second, k2);
    } else {
        BeltBlockState one{first[0], first[1], first[2], first[3]};
        BeltBlockState two{second[0], second[1], second[2], second[3]};
#pragma GCC unroll 8
        for (unsigned i = 0; i < 8; ++i) {
            beltEncryptRound<Lookups>(one, k1, i);
            beltEncryptRound<Lookups>(two, k2, i);
        }
        first = {one.b, one.d, one.a, one.c};
        second = {two.b, two.d, two.a, two.c};
    }
}

// belt-compress on words: x1‖x2 is the message block, x3‖x4 the chaining value.
// Returns S; writes Y into h.
template <class Lookups>
KORDON_BELT_INLINE Words4 beltCompressWords(const Words8& x, Words8& h) {
    const Words4 x34 = {h[0] ^ h[4], h[1] ^ h[5], h[2] ^ h[6], h[3] ^ h[7]};
    const Words4 t = beltEncryptRounds<Lookups>(x34, x);
    const Words4 s = {t[0] ^ x34[0], t[1] ^ x34[1], t[2] ^ x34[2], t[3] ^ x34[3]};
    const Words8 key1 = {s[0], s[1], s[2], s[3], h[4], h[5], h[6], h[7]};
    const Words8 key2 = {~s[0], ~s[1], ~s[2], ~s[3], h[0], h[1], h[2], h[3]};
    const Words4 x1 = {x[0], x[1], x[2], x[3]};
    const Words4 x2 = {x[4], x[5], x[6], x[7]};
    Words4 y1 = x1;
    Words4 y2 = x2;
    beltEncryptRounds2<Lookups>(y1, key1, y2, key2);
    for (unsigned i = 0; i < 4; ++i) {
        h[i] = y1[i] ^ x1[i];
        h[4 + i] = y2[i] ^ x2[i];
    }
    return s;
}

}  // namespace kordon::crypto::detail

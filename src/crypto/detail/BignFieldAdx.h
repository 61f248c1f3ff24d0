#pragma once
// The field multiplication of bign-curve256v1 with mulx, adcx and adox: the
// 512-bit product in two carry chains at once, and its upper half folded
// down with 2^256 = 189 (mod p) the same way. Only for processors with BMI2
// and ADX (cpuHasBmi2Adx); the assembler needs no -m flags for it, and the
// rest of the build none either.

#include "crypto/detail/BignArith.h"

namespace kordon::crypto::detail {

#if defined(__x86_64__)

inline constexpr bool kHaveAdxField = true;

// One row of the schoolbook product: t[i..i+4] += a_i·b, with a_i in rdx.
#define KORDON_ADX_ROW(OFF, T0, T1, T2, T3, T4) \
    "movq " OFF                                 \
    "(%[a]), %%rdx\n\t"                         \
    "xorl %k[lo], %k[lo]\n\t"                   \
    "mulxq 0(%[b]), %[lo], %[hi]\n\t"           \
    "adcxq %[lo], %[" T0                        \
    "]\n\t"                                     \
    "adoxq %[hi], %[" T1                        \
    "]\n\t"                                     \
    "mulxq 8(%[b]), %[lo], %[hi]\n\t"           \
    "adcxq %[lo], %[" T1                        \
    "]\n\t"                                     \
    "adoxq %[hi], %[" T2                        \
    "]\n\t"                                     \
    "mulxq 16(%[b]), %[lo], %[hi]\n\t"          \
    "adcxq %[lo], %[" T2                        \
    "]\n\t"                                     \
    "adoxq %[hi], %[" T3                        \
    "]\n\t"                                     \
    "mulxq 24(%[b]), %[lo], %[" T4              \
    "]\n\t"                                     \
    "adcxq %[lo], %[" T3                        \
    "]\n\t"                                     \
    "movl $0, %k[lo]\n\t"                       \
    "adoxq %[lo], %[" T4                        \
    "]\n\t"                                     \
    "adcxq %[lo], %[" T4 "]\n\t"

inline Limbs feMulAdx(const Limbs& a, const Limbs& b) {
    std::uint64_t t0, t1, t2, t3, t4, t5, t6, t7, lo, hi;
    __asm__(
        // Row 0 starts the sum: t[0..4] = a_0·b, one carry chain.
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 0(%[b]), %[t0], %[t1]\n\t"
        "mulxq 8(%[b]), %[lo], %[t2]\n\t"
        "addq %[lo], %[t1]\n\t"
        "mulxq 16(%[b]), %[lo], %[t3]\n\t"
        "adcq %[lo], %[t2]\n\t"
        "mulxq 24(%[b]), %[lo], %[t4]\n\t"
        "adcq %[lo], %[t3]\n\t"
        "adcq $0, %[t4]\n\t"
        // Rows 1 to 3: the low halves on the CF chain, the high on the OF chain.
        KORDON_ADX_ROW("8", "t1", "t2", "t3", "t4", "t5") KORDON_ADX_ROW(
            "16", "t2", "t3", "t4", "t5", "t6") KORDON_ADX_ROW("24", "t3", "t4", "t5", "t6", "t7")
        // t[0..3] += 189·t[4..7]; what carries out of t3 (below 191) goes to t4.
        "movl $189, %%edx\n\t"
        "xorl %k[lo], %k[lo]\n\t"
        "mulxq %[t4], %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "mulxq %[t5], %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq %[t6], %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq %[t7], %[lo], %[t4]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "movl $0, %k[lo]\n\t"
        "adoxq %[lo], %[t4]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4),
          [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7), [lo] "=&r"(lo), [hi] "=&r"(hi)
        : [a] "r"(a.data()), [b] "r"(b.data()), "m"(a), "m"(b)
        : "rdx", "cc");
    return feFoldTop(Limbs{t0, t1, t2, t3}, t4);
}

#undef KORDON_ADX_ROW

inline Limbs feSqrAdx(const Limbs& a) {
    return feMulAdx(a, a);
}

#else

inline constexpr bool kHaveAdxField = false;

inline Limbs feMulAdx(const Limbs& a, const Limbs& b) {
    return feMul(a, b);
}
inline Limbs feSqrAdx(const Limbs& a) {
    return feSqr(a);
}

#endif

}  // namespace kordon::crypto::detail

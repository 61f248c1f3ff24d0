// Run-time choice of belt's and bign's code paths.
#include "crypto/detail/CryptoPath.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kordon::crypto::detail {

namespace {

#if defined(__x86_64__)
struct Leaf7 {
    unsigned ebx = 0;
};

// A processor whose highest leaf is below 7 gives an all-zero result, so each feature tested on it
// reads as absent.
Leaf7 cpuidLeaf7() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7)
        return {};
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return Leaf7{ebx};
}

#endif

CryptoPaths best() {
    return CryptoPaths{cpuHasBmi2Adx(), cpuHasBmi1(), cpuHasSsse3()};
}

// One named path alone, or the plain paths and `error` set when the
// processor lacks it.
CryptoPaths only(std::string_view name, bool has, CryptoPaths path, const char* lacks,
                 std::string* error) {
    // The fallback differs from that of an unknown name: a known path the processor lacks ends in
    // the plain paths, not in best().
    if (has)
        return path;
    if (error != nullptr)
        *error = "KORDON_CRYPTO_PATH=" + std::string(name) + ": the processor has no " + lacks +
                 ", the portable path is taken";
    return CryptoPaths{};
}

// Written once on first use (or by a test), then only read.
CryptoPaths active;

}  // namespace

bool cpuHasBmi1() {
#if defined(__x86_64__)
    // The static keeps the answer, so cpuid runs once. Bit 3 of ebx in leaf 7 is BMI1.
    static const bool has = (cpuidLeaf7().ebx & (1u << 3)) != 0;
    return has;
#else
    return false;
#endif
}

bool cpuHasSsse3() {
#if defined(__x86_64__)
    static const bool has = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
            return false;
        // SSSE3 is reported in leaf 1, bit 9 of ecx, unlike the other features here, which come
        // from leaf 7.
        return (ecx & (1u << 9)) != 0;
    }();
    return has;
#else
    return false;
#endif
}

bool cpuHasBmi2Adx() {
#if defined(__x86_64__)
    static const bool has = [] {
        const unsigned ebx = cpuidLeaf7().ebx;
        // Bit 8 is BMI2 (mulx) and bit 19 is ADX (adcx, adox). The field multiplication mixes all
        // three instructions, so one bit without the other is not enough.
        return (ebx & (1u << 8)) != 0 && (ebx & (1u << 19)) != 0;
    }();
    return has;
#else
    return false;
#endif
}

CryptoPaths cryptoPathsFor(const char* value, std::string* error) {
    // getenv gives null for an unset variable; a variable set to nothing counts as unset and draws
    // no message.
    if (value == nullptr || *value == '\0')
        return best();
    const std::string_view name(value);
    if (name == "portable")
        return CryptoPaths{};
    if (name == "adx")
        return only(name, cpuHasBmi2Adx(), CryptoPaths{.bignAdx = true}, "BMI2 and ADX", error);
    if (name == "bmi")
        return only(name, cpuHasBmi1(), CryptoPaths{.beltBextr = true}, "BMI1", error);
    if (name == "ssse3")
        return only(name, cpuHasSsse3(), CryptoPaths{.beltPshufb = true}, "SSSE3", error);
    if (error != nullptr)
        *error = "KORDON_CRYPTO_PATH=" + std::string(name) +
                 ": not one of portable, adx, bmi, ssse3; the best paths are taken";
    return best();
}

const CryptoPaths& cryptoPaths() {
    // A function's static is initialised once, however many threads come.
    static const bool once = [] {
        std::string error;
        active = cryptoPathsFor(std::getenv("KORDON_CRYPTO_PATH"), &error);
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        return true;
    }();
    (void)once;
    return active;
}

// The first use is forced before the assignment. Otherwise a later first call of cryptoPaths()
// would run its initialiser and overwrite the paths set here. References handed out earlier see
// the new value too, since they refer to the same object.
void setCryptoPathsForTesting(const CryptoPaths& paths) {
    (void)cryptoPaths();
    active = paths;
}

}  // namespace kordon::crypto::detail

// Run-time choice of bign's code paths.
#include "crypto/detail/CryptoPath.h"

#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kordon::crypto::detail {

namespace {

#if defined(__x86_64__)
struct Leaf7 {
    unsigned ebx = 0;
};

Leaf7 cpuidLeaf7() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7)
        return {};
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return Leaf7{ebx};
}

#endif

CryptoPaths best() {
    return CryptoPaths{cpuHasBmi2Adx()};
}

// Written once on first use (or by a test), then only read.
CryptoPaths active;

}  // namespace

bool cpuHasBmi2Adx() {
#if defined(__x86_64__)
    static const bool has = [] {
        const unsigned ebx = cpuidLeaf7().ebx;
        return (ebx & (1u << 8)) != 0 && (ebx & (1u << 19)) != 0;
    }();
    return has;
#else
    return false;
#endif
}

CryptoPaths cryptoPathsFor(const char* value, std::string* error) {
    if (value == nullptr || *value == '\0')
        return best();
    const std::string_view name(value);
    if (name == "portable")
        return CryptoPaths{};
    if (name == "adx") {
        if (!cpuHasBmi2Adx() && error != nullptr)
            *error =
                "KORDON_CRYPTO_PATH=adx: the processor has no BMI2 and ADX, the portable path "
                "is taken";
        return CryptoPaths{cpuHasBmi2Adx()};
    }
    if (error != nullptr)
        *error = "KORDON_CRYPTO_PATH=" + std::string(name) +
                 ": not one of portable, adx; the best paths are taken";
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

void setCryptoPathsForTesting(const CryptoPaths& paths) {
    (void)cryptoPaths();
    active = paths;
}

}  // namespace kordon::crypto::detail

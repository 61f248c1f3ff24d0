#pragma once
// The code paths of belt and bign that are chosen at run time from what the
// processor offers. Every fast path has a plain twin that gives the same
// results on any x86-64 (or other) processor.
//
// KORDON_CRYPTO_PATH, read once on first use, forces a choice:
//   portable  every operation on its plain path;
//   adx       only bign's field multiplication with mulx/adcx/adox (BMI2, ADX);
//   bmi       only belt's table lookups with bextr (BMI1);
//   ssse3     only belt's constant-time lookups with pshufb (SSSE3).
// A path the variable names that the processor lacks is not taken: the plain
// one is, and a line on standard error says so. Unset, every path the
// processor has is taken.

#include <string>

namespace kordon::crypto::detail {

struct CryptoPaths {
    bool bignAdx = false;     // mulx/adcx/adox in the field of bign-curve256v1
    bool beltBextr = false;   // bextr for the third octet of belt's table lookups
    bool beltPshufb = false;  // pshufb for belt's constant-time lookups
};

// What the processor can do.
bool cpuHasBmi2Adx();
bool cpuHasBmi1();
bool cpuHasSsse3();

// The paths in force: from KORDON_CRYPTO_PATH on first use, else the best.
const CryptoPaths& cryptoPaths();

// The paths for a value of KORDON_CRYPTO_PATH (null or empty: the best);
// `error` gets a message for a value that names no path or a path the
// processor lacks.
CryptoPaths cryptoPathsFor(const char* value, std::string* error);

// Tests switch paths inside one process; the caller makes sure that no other
// thread runs belt or bign meanwhile.
void setCryptoPathsForTesting(const CryptoPaths& paths);

}  // namespace kordon::crypto::detail

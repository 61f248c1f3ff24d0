// The signing arithmetic on the private key and on k, on the field path the
// second argument names, run under valgrind's
// memcheck with both marked undefined: a branch on them ("conditional jump
// or move depends on uninitialised value") or a memory address computed from
// them ("use of uninitialised value") is an error there, and the test that
// runs this program fails on any error. The values are the standard's
// signing example (vectors.json, "bign-sign"), and the program checks the
// signature it makes against the example's.
//
// What is public is told to memcheck as it becomes public: x_R (the verifier
// computes R too) and the response s1 (a part of the signature).
#include <valgrind/memcheck.h>
#include <valgrind/valgrind.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/Hex.h"
#include "crypto/Bign.h"
#include "crypto/detail/BignArith.h"
#include "crypto/detail/BignInternal.h"
#include "crypto/detail/CryptoPath.h"

namespace {

using namespace kordon;
using namespace kordon::crypto;

template <std::size_t N>
std::array<std::uint8_t, N> fixed(const nlohmann::json& vector, const char* field) {
    const Bytes bytes = fromHex(vector.at(field).get<std::string>());
    if (bytes.size() != N)
        throw std::runtime_error(std::string("the field ") + field + " has a wrong length");
    std::array<std::uint8_t, N> out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

int run(const char* path, std::string_view fieldPath) {
    // memcheck's virtual processor reports no ADX, but memcheck runs the
    // instructions; outside it the processor must have them.
    if (fieldPath == "adx") {
        if (RUNNING_ON_VALGRIND == 0 && !crypto::detail::cpuHasBmi2Adx()) {
            std::fprintf(stderr, "the processor has no BMI2 and ADX\n");
            return 2;
        }
        crypto::detail::setCryptoPathsForTesting(crypto::detail::CryptoPaths{true});
    } else if (fieldPath == "portable") {
        crypto::detail::setCryptoPathsForTesting(crypto::detail::CryptoPaths{false});
    } else {
        std::fprintf(stderr, "no field path %s: portable or adx\n", std::string(fieldPath).c_str());
        return 2;
    }
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 2;
    }
    const nlohmann::json file = nlohmann::json::parse(in);
    const nlohmann::json* sign = nullptr;
    for (const auto& vector : file.at("vectors")) {
        if (vector.at("kind") == "bign-sign")
            sign = &vector;
    }
    if (sign == nullptr) {
        std::fprintf(stderr, "%s holds no bign-sign vector\n", path);
        return 2;
    }
    BignPrivateKey d = fixed<32>(*sign, "d");
    BignPrivateKey k = fixed<32>(*sign, "k");
    const BeltHashValue hash = fixed<32>(*sign, "hash");
    const std::string expectedSignature = sign->at("sig").get<std::string>();
    const std::string expectedKey = sign->at("Q").get<std::string>();

    std::printf("field path: %s\n",
                crypto::detail::cryptoPaths().bignAdx ? "mulx/adcx/adox" : "portable");
    VALGRIND_MAKE_MEM_UNDEFINED(d.data(), d.size());
    VALGRIND_MAKE_MEM_UNDEFINED(k.data(), k.size());

    // The public key from d: d·G and its affine form.
    detail::Limbs dL = detail::limbsFromBytes(d);
    const detail::Affine q = detail::toAffine(detail::mulBase(dL));
    BignPublicKey publicKey;
    detail::limbsToBytes(q.x, std::span<std::uint8_t, 32>(publicKey.data(), 32));
    detail::limbsToBytes(q.y, std::span<std::uint8_t, 32>(publicKey.data() + 32, 32));
    VALGRIND_MAKE_MEM_DEFINED(publicKey.data(), publicKey.size());

    // The signature: the commitment, the public challenge, the response.
    detail::BignCommitment xR = detail::bignCommitment(k);
    VALGRIND_MAKE_MEM_DEFINED(xR.data(), xR.size());
    const auto s0 = detail::bignChallenge(xR, hash);
    auto s1 = detail::bignResponse(k, d, hash, s0);
    VALGRIND_MAKE_MEM_DEFINED(s1.data(), s1.size());

    Bytes signature(s0.begin(), s0.end());
    signature.insert(signature.end(), s1.begin(), s1.end());
    int failures = 0;
    if (toHex(signature) != expectedSignature) {
        std::fprintf(stderr, "signature %s, the standard's %s\n", toHex(signature).c_str(),
                     expectedSignature.c_str());
        ++failures;
    }
    if (toHex(publicKey) != expectedKey) {
        std::fprintf(stderr, "public key %s, the standard's %s\n", toHex(publicKey).c_str(),
                     expectedKey.c_str());
        ++failures;
    }
    std::printf("%s\n", failures == 0 ? "the standard's signature and key" : "MISMATCH");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s vectors.json portable|adx\n", argv[0]);
        return 2;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}

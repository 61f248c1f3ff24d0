// The signing arithmetic on the private key and on k, and a whole signature
// from the private key alone (k drawn from it through belt), on the path the
// second argument names, run under valgrind's memcheck with the secrets
// marked undefined: a branch on them ("conditional jump
// or move depends on uninitialised value") or a memory address computed from
// them ("use of uninitialised value") is an error there, and the test that
// runs this program fails on any error. The values are the standard's
// signing examples (vectors.json, "bign-sign" and "bign-genk"), and the
// program checks the signatures it makes against the examples'.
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
#include "crypto/Belt.h"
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

// The paths a name forces; memcheck's virtual processor reports none of
// BMI1, BMI2, ADX, but memcheck runs their instructions, so under it the
// path is taken as named. Outside it the processor must have it.
bool choosePath(std::string_view name) {
    using crypto::detail::CryptoPaths;
    const bool underMemcheck = RUNNING_ON_VALGRIND != 0;
    CryptoPaths paths;
    bool has = true;
    if (name == "adx") {
        paths.bignAdx = true;
        has = crypto::detail::cpuHasBmi2Adx();
    } else if (name == "bmi") {
        paths.beltBextr = true;
        has = crypto::detail::cpuHasBmi1();
    } else if (name == "ssse3") {
        paths.beltPshufb = true;
        has = crypto::detail::cpuHasSsse3();
    } else if (name != "portable") {
        std::fprintf(stderr, "no path %s: portable, adx, bmi or ssse3\n",
                     std::string(name).c_str());
        return false;
    }
    if (!underMemcheck && !has) {
        std::fprintf(stderr, "the processor lacks what the path %s needs\n",
                     std::string(name).c_str());
        return false;
    }
    crypto::detail::setCryptoPathsForTesting(paths);
    return true;
}

const nlohmann::json* vectorOfKind(const nlohmann::json& file, std::string_view kind) {
    for (const auto& vector : file.at("vectors")) {
        if (vector.at("kind") == kind)
            return &vector;
    }
    throw std::runtime_error("the vectors hold none of kind " + std::string(kind));
}

int run(const char* path, std::string_view pathName) {
    if (!choosePath(pathName))
        return 2;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 2;
    }
    const nlohmann::json file = nlohmann::json::parse(in);
    const nlohmann::json* sign = vectorOfKind(file, "bign-sign");
    const nlohmann::json* deterministic = vectorOfKind(file, "bign-genk");
    BignPrivateKey d = fixed<32>(*sign, "d");
    BignPrivateKey k = fixed<32>(*sign, "k");
    const BeltHashValue hash = fixed<32>(*sign, "hash");
    const std::string expectedSignature = sign->at("sig").get<std::string>();
    const std::string expectedKey = sign->at("Q").get<std::string>();

    std::printf("path: %s\n", std::string(pathName).c_str());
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

    // The whole signature from d alone: k drawn from d and the hash through
    // belt (its constant-time path), then the same arithmetic. What the
    // protocol makes public is told by the code itself (that k is in range).
    BignPrivateKey dOnly = fixed<32>(*deterministic, "d");
    const BeltHashValue message =
        BeltHash::digest(fromHex(deterministic->at("msg").get<std::string>()));
    const Bytes t = fromHex(deterministic->at("t").get<std::string>());
    VALGRIND_MAKE_MEM_UNDEFINED(dOnly.data(), dOnly.size());
    BignPrivateKey drawn = detail::bignDeterministicK(dOnly, message, t);
    detail::BignCommitment drawnR = detail::bignCommitment(drawn);
    VALGRIND_MAKE_MEM_DEFINED(drawnR.data(), drawnR.size());
    const auto challenge = detail::bignChallenge(drawnR, message);
    auto response = detail::bignResponse(drawn, dOnly, message, challenge);
    VALGRIND_MAKE_MEM_DEFINED(response.data(), response.size());
    Bytes whole(challenge.begin(), challenge.end());
    whole.insert(whole.end(), response.begin(), response.end());
    if (toHex(whole) != deterministic->at("sig").get<std::string>()) {
        std::fprintf(stderr, "deterministic signature %s, the standard's %s\n",
                     toHex(whole).c_str(), deterministic->at("sig").get<std::string>().c_str());
        ++failures;
    }
    // The drawn k itself, told as public only for this comparison.
    VALGRIND_MAKE_MEM_DEFINED(drawn.data(), drawn.size());
    if (toHex(drawn) != deterministic->at("k").get<std::string>()) {
        std::fprintf(stderr, "k %s, the standard's %s\n", toHex(drawn).c_str(),
                     deterministic->at("k").get<std::string>().c_str());
        ++failures;
    }
    std::printf("%s\n", failures == 0 ? "the standard's signatures, key and k" : "MISMATCH");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s vectors.json portable|adx|bmi|ssse3\n", argv[0]);
        return 2;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}

// belt-hash and belt-block throughput, bign signing and verification rates
// (one core). The MB/s figure is bytes_per_second; operations/s is items_per_second.
#include <benchmark/benchmark.h>

#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/detail/BeltInternal.h"

namespace {

using namespace kordon;
using namespace kordon::crypto;

Bytes patternBytes(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return data;
}

void BM_BeltHash(benchmark::State& state) {
    const Bytes data = patternBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(BeltHash::digest(data));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BeltHash)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

// Electronic-codebook encryption of 1 MB in one call.
void BM_BeltEcbEncrypt(benchmark::State& state) {
    Bytes data = patternBytes(1 << 20);
    BeltKey key;
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    for (auto _ : state) {
        detail::beltEncryptBlocks(data, key);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_BeltEcbEncrypt)->Unit(benchmark::kMillisecond);

// The same 1 MB, one beltEncryptBlock call per block.
void BM_BeltBlockEncrypt(benchmark::State& state) {
    const Bytes data = patternBytes(1 << 20);
    BeltKey key;
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    Bytes out(data.size());
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < data.size(); offset += 16) {
            BeltBlock block;
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), 16, block.begin());
            const BeltBlock encrypted = beltEncryptBlock(block, key);
            std::copy(encrypted.begin(), encrypted.end(),
                      out.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_BeltBlockEncrypt)->Unit(benchmark::kMillisecond);

// Opening a key container: PBKDF2 with 10,000 iterations of hmac-hbelt.
void BM_BeltPbkdf2(benchmark::State& state) {
    const Bytes password = patternBytes(12);
    const Bytes salt = patternBytes(8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(beltPbkdf2(password, salt, 10000, 32));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BeltPbkdf2)->Unit(benchmark::kMillisecond);

struct Keys {
    BignPrivateKey d = bignGenerateKey();
    BignPublicKey q = bignPublicKey(d);
};

void BM_BignSign(benchmark::State& state) {
    const Keys keys;
    BeltHashValue hash = BeltHash::digest(patternBytes(100));
    for (auto _ : state) {
        const BignSignature signature = bignSign(keys.d, hash);
        hash[0] ^= signature[0];  // a new hash each round
        benchmark::DoNotOptimize(signature);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BignSign);

void BM_BignVerify(benchmark::State& state) {
    const Keys keys;
    const BeltHashValue hash = BeltHash::digest(patternBytes(100));
    const BignSignature signature = bignSign(keys.d, hash);
    for (auto _ : state) {
        if (!bignVerify(keys.q, hash, signature))
            state.SkipWithError("the signature did not verify");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BignVerify);

void BM_BignPublicKey(benchmark::State& state) {
    const Keys keys;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bignPublicKey(keys.d));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BignPublicKey);

}  // namespace

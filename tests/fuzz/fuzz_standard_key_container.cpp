// Standard key containers (STB 34.101.78) from outside: any bytes are read
// as the outer structure, and as the PrivateKeyInfo that the wrap hides, and
// either give their parts or are refused with KeyContainerError naming what
// is wrong; nothing else may escape and nothing may crash. A structure that
// passes with the smallest iteration count is also opened with a password,
// so the wrap and the inner reader run behind it.
#include <cstddef>
#include <cstdint>

#include "crypto/StandardKeyContainer.h"

namespace {

using namespace kordon::crypto;

void checkOuter(kordon::ByteView file) {
    try {
        const StandardContainerHeader header = readStandardKeyContainerHeader(file);
        if (header.iterations < kKeyContainerMinIterations ||
            header.iterations > kKeyContainerMaxIterations || header.salt.size() < 8 ||
            header.salt.size() > 64 || header.encryptedData.size() < 32) {
            __builtin_trap();
        }
        if (header.iterations > kKeyContainerMinIterations)
            return;  // keep each run short
        const BignPrivateKey key = unsealStandardKeyContainer(file, "password");
        if (!bignIsValidPrivateKey(key))
            __builtin_trap();
    } catch (const KeyContainerError& error) {
        if (error.kind() == KeyContainerError::Kind::Io)
            __builtin_trap();
        (void)keyContainerErrorText(error, "fuzz");
    }
}

void checkInner(kordon::ByteView info) {
    try {
        const BignPrivateKey key = bignKeyOfPrivateKeyInfo(info);
        if (!bignIsValidPrivateKey(key))
            __builtin_trap();
    } catch (const KeyContainerError& error) {
        if (error.kind() == KeyContainerError::Kind::Io ||
            error.kind() == KeyContainerError::Kind::WrongPassword)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kordon::ByteView bytes(data, size);
    checkOuter(bytes);
    checkInner(bytes);
    return 0;
}

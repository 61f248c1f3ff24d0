// Key container files from outside: anything but an intact container is
// refused as damaged, and only a whole, intact one reaches the key derivation.
#include <cstddef>
#include <cstdint>

#include "crypto/KeyContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kordon::crypto;
    kordon::ByteView file(data, size);
    try {
        KeyContainerHeader header = readKeyContainerHeader(file);
        if (header.iterations < kKeyContainerMinIterations || header.wrappedKey.size() != 48)
            __builtin_trap();
        if (header.iterations > 20000)
            return 0;  // keep each run short
        (void)unsealKeyContainer(file, "password");
    } catch (const KeyContainerError& error) {
        if (error.kind() == KeyContainerError::Kind::Io)
            __builtin_trap();
    }
    return 0;
}

// Key container files from outside: anything but an intact container is
// refused as damaged, and only a whole, intact one reaches the key derivation.
// Each input is tried as it is and once more with a matching checksum
// appended, so that the fields behind the checksum are explored as well.
#include <cstddef>
#include <cstdint>

#include "crypto/Belt.h"
#include "crypto/KeyContainer.h"

namespace {

void tryOpen(kordon::ByteView file) {
    using namespace kordon::crypto;
    try {
        KeyContainerHeader header = readKeyContainerHeader(file);
        if (header.iterations < kKeyContainerMinIterations ||
            header.iterations > kKeyContainerMaxIterations || header.wrappedKey.size() != 48) {
            __builtin_trap();
        }
        if (header.iterations > kKeyContainerMinIterations)
            return;  // keep each run short
        (void)unsealKeyContainer(file, "password");
    } catch (const KeyContainerError& error) {
        if (error.kind() == KeyContainerError::Kind::Io)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kordon::ByteView file(data, size);
    tryOpen(file);
    kordon::Bytes sealed(file.begin(), file.end());
    kordon::crypto::BeltHashValue checksum = kordon::crypto::BeltHash::digest(file);
    sealed.insert(sealed.end(), checksum.begin(), checksum.end());
    tryOpen(sealed);
    return 0;
}

// Certificate revocation lists from the provider's folder CRL: any bytes, DER
// or PEM, either give a list or are refused with RevocationListError naming
// what is wrong; a list that reads is checked against a key, and its serial
// lookup runs; nothing else may escape and nothing may crash.
#include <cstddef>
#include <cstdint>

#include "crypto/RevocationList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const kordon::crypto::RevocationList list =
            kordon::crypto::readRevocationList(kordon::ByteView(data, size));
        if (list.toBeSigned.empty())
            __builtin_trap();
        for (const auto& entry : list.revoked) {
            if (entry.serialNumber.empty() || !list.lists(entry.serialNumber))
                __builtin_trap();
        }
        kordon::crypto::BignPublicKey key{};
        (void)kordon::crypto::verifyRevocationListSignature(list, key);
    } catch (const kordon::crypto::RevocationListError& error) {
        if (error.what()[0] == '\0')
            __builtin_trap();
    }
    return 0;
}

/*
 * Writes zero through a volatile pointer, one byte at a time; size 0 writes nothing.
 */
#include "base/Secret.h"

#include <cstdint>

namespace kordon {

void wipeSecret(void* data, std::size_t size) noexcept {
    volatile auto* bytes = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

}  // namespace kordon

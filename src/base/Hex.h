#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Bytes.h"

namespace kordon {

class HexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class HexCase { Upper, Lower };

// Two digits per byte, no separators.
std::string toHex(ByteView bytes, HexCase letterCase = HexCase::Upper);
inline std::string toHex(std::string_view bytes, HexCase letterCase = HexCase::Upper) {
    return toHex(asBytes(bytes), letterCase);
}

// Reads hex digits of either case; blanks between digit pairs are skipped.
// An odd number of digits or any other character throws HexError.
Bytes fromHex(std::string_view text);

}  // namespace kordon

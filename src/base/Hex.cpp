/*
 * Converts bytes to hex text and back; fromHex pairs digits through digitValue and throws HexError
 * on bad input.
 */
#include "base/Hex.h"

namespace kordon {
namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string toHex(ByteView bytes, HexCase letterCase) {
    const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes fromHex(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 2);
    // Holds the first digit of a pair until its partner arrives; -1 means no digit is waiting.
    int high = -1;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        char c = text[pos];
        // A blank inside a pair falls through to the error: "4 1" fails at position 2.
        if (c == ' ' && high < 0)
            continue;
        int v = digitValue(c);
        if (v < 0) {
            throw HexError("Hex: недопустимый символ в позиции " + std::to_string(pos + 1));
        }
        if (high < 0) {
            high = v;
        } else {
            // For "41" this joins 4 and 1 into 0x41.
            out.push_back(static_cast<uint8_t>((high << 4) | v));
            high = -1;
        }
    }
    if (high >= 0) {
        throw HexError("Hex: нечётное число цифр");
    }
    return out;
}

}  // namespace kordon

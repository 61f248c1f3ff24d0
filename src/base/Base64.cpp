#include "base/Base64.h"

#include <array>

namespace kordon {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

bool isLineBreakOrBlank(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

}  // namespace

std::string encodeBase64(ByteView bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2)
            v |= uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string encodeBase64CryptoApi(ByteView bytes) {
    std::string flat = encodeBase64(bytes);
    std::string out;
    out.reserve(flat.size() + flat.size() / 32 + 2);
    for (size_t pos = 0; pos < flat.size(); pos += 64) {
        out.append(flat, pos, 64);
        out += "\r\n";
    }
    return out;
}

Bytes decodeBase64(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    uint32_t quantum = 0;
    int filled = 0;   // sextets in the current quantum
    int padding = 0;  // '=' seen at the end
    for (size_t pos = 0; pos < text.size(); ++pos) {
        char c = text[pos];
        if (isLineBreakOrBlank(c))
            continue;
        if (c == '=') {
            if (filled < 2) {
                throw Base64Error("Base64: неуместный символ '=' в позиции " +
                                  std::to_string(pos + 1));
            }
            ++padding;
            ++filled;
            quantum <<= 6;
            if (padding > 2) {
                throw Base64Error("Base64: лишний символ '=' в позиции " + std::to_string(pos + 1));
            }
        } else {
            int8_t v = kDecode[static_cast<unsigned char>(c)];
            if (v < 0) {
                throw Base64Error("Base64: недопустимый символ в позиции " +
                                  std::to_string(pos + 1));
            }
            if (padding > 0) {
                throw Base64Error("Base64: данные после '=' в позиции " + std::to_string(pos + 1));
            }
            quantum = (quantum << 6) | static_cast<uint32_t>(v);
            ++filled;
        }
        if (filled == 4) {
            out.push_back(static_cast<uint8_t>(quantum >> 16));
            if (padding < 2)
                out.push_back(static_cast<uint8_t>(quantum >> 8));
            if (padding < 1)
                out.push_back(static_cast<uint8_t>(quantum));
            quantum = 0;
            filled = 0;
            if (padding > 0)
                padding = 3;  // marks the end: nothing may follow but blanks
        }
    }
    if (filled != 0) {
        throw Base64Error("Base64: текст оборван (длина не кратна четырём символам)");
    }
    return out;
}

}  // namespace kordon

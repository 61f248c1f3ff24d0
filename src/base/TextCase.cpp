/*
 * Changes letter case by walking UTF-8 text once and passing each decoded code point to an upper
 * or lower mapping function. Only Latin a-z and U+0400..U+045F have partners, so other alphabets
 * come back byte for byte. Comparison folds both sides to upper case, while trimming looks at
 * single bytes and returns a view into the caller's text.
 */
#include "base/TextCase.h"

#include <cstdint>

namespace kordon {
namespace {

char32_t upperOf(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - 32;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;  // а..я
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;  // ѐ..џ (ё, і, ў, ...)
    return c;
}

char32_t lowerOf(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    // This block lies 0x50 from its partners, not 0x20: Ё U+0401 becomes ё U+0451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Maps the letters that have a case partner; everything else, including
// malformed bytes, is copied unchanged so that no text is ever lost.
template <typename Map>
std::string mapCase(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(map(c));
            ++i;
            continue;
        }
        // Only two-byte sequences hold letters we map (Cyrillic U+0400..U+045F).
        if ((c & 0xE0) == 0xC0 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            char32_t code =
                (char32_t(c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            appendUtf8(out, map(code));
            i += 2;
            continue;
        }
        // Longer sequences pass here byte by byte; their continuation bytes are 0x80..0xBF and
        // cannot be taken for a two-byte lead.
        out += text[i];
        ++i;
    }
    return out;
}

}  // namespace

std::string toUpperText(std::string_view utf8) {
    return mapCase(utf8, upperOf);
}

std::string toLowerText(std::string_view utf8) {
    return mapCase(utf8, lowerOf);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // A letter and its case partner take equally many UTF-8 bytes, so unequal sizes settle the
    // answer without building two strings.
    if (a.size() != b.size()) {
        return false;
    }
    return toUpperText(a) == toUpperText(b);
}

std::string_view trimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    // The unsigned cast matters: where char is signed, bytes from 0x80 up would be negative and
    // Cyrillic letters would be trimmed as blanks.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace kordon

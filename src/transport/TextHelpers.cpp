#include "transport/TextHelpers.h"

#include <charconv>

#include "base/TextCodec.h"

namespace kordon::transport {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string utf8ToWindows1251Lenient(std::string_view utf8) {
    try {
        return utf8ToWindows1251(utf8);
    } catch (const TextCodecError&) {
    }
    // Character by character: the length of each UTF-8 sequence from its lead byte.
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 1;
        if (i + length > utf8.size())
            length = 1;
        try {
            out += utf8ToWindows1251(utf8.substr(i, length));
        } catch (const TextCodecError&) {
            out += '?';
        }
        i += length;
    }
    return out;
}

bool parseWholeNumber(std::string_view text, long long& value) {
    if (text.empty())
        return false;
    const char* first = text.data();
    if (*first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace kordon::transport

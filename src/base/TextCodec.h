#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kordon {

// The code pages the suite's files come in. The program keeps its texts in
// UTF-8; files shared with the suite are Windows-1251, old DOS exports CP866.
enum class CodePage { Utf8, Windows1251, Cp866 };

const char* codePageName(CodePage page);

// Raised when a text cannot be represented in the target code page, or is not
// valid in its source code page. The message names the code pages and the byte
// offset of the first bad character.
class TextCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict conversion: any unmappable or malformed character throws TextCodecError.
std::string convertText(std::string_view text, CodePage from, CodePage to);

// Lenient decoding into UTF-8 for text read from files written by other
// programs: a byte that has no character in `from` becomes U+FFFD.
std::string decodeToUtf8Lenient(std::string_view text, CodePage from);

inline std::string utf8ToWindows1251(std::string_view utf8) {
    return convertText(utf8, CodePage::Utf8, CodePage::Windows1251);
}
inline std::string windows1251ToUtf8(std::string_view text) {
    return convertText(text, CodePage::Windows1251, CodePage::Utf8);
}
inline std::string utf8ToCp866(std::string_view utf8) {
    return convertText(utf8, CodePage::Utf8, CodePage::Cp866);
}
inline std::string cp866ToUtf8(std::string_view text) {
    return convertText(text, CodePage::Cp866, CodePage::Utf8);
}

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace kordon

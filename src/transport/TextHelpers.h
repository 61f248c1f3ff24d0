#pragma once

#include <string>
#include <string_view>

namespace kordon::transport {

// ASCII letters lower-cased; every other byte unchanged.
std::string asciiLower(std::string_view text);

// UTF-8 text in Windows-1251; a character the code page lacks (or a byte that
// is not UTF-8) becomes "?". For logs, where nothing may stop the writing.
std::string utf8ToWindows1251Lenient(std::string_view utf8);

// The decimal text of a whole number read strictly; nullopt-like false when
// the text is not one.
bool parseWholeNumber(std::string_view text, long long& value);

}  // namespace kordon::transport

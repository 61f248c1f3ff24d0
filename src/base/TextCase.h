#pragma once

#include <string>
#include <string_view>

namespace kordon {

// Letter case of UTF-8 text for the letters the program's texts use: Latin
// A-Z and the Russian and Belarusian Cyrillic letters (incl. Ё, І, Ў). Other
// characters pass unchanged. Used where the program compares or shows text
// regardless of case (INI keys, gateway error texts, command-line words).
std::string toUpperText(std::string_view utf8);
std::string toLowerText(std::string_view utf8);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Blanks and control characters (0x00-0x20) trimmed from both ends, as the
// suite trims INI values and field texts.
std::string_view trimBlanks(std::string_view text);

}  // namespace kordon

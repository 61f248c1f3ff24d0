#pragma once
// Escaping text in the two ways the signing code writes XML: the canonical
// form (the digests are taken over it) and the document as libxml2 writes it
// (the signed file). Each way is a table that names, for every octet that
// needs it, what stands in its place.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace kordon::signature {

// What stands in place of each octet; an empty entry leaves it as it is.
using EscapeTable = std::array<std::string_view, 256>;

constexpr EscapeTable makeEscapeTable(
    std::initializer_list<std::pair<char, std::string_view>> replacements) {
    EscapeTable table{};
    for (const auto& [octet, replacement] : replacements)
        table[static_cast<unsigned char>(octet)] = replacement;
    return table;
}

// Canonical XML: text escapes & < > and CR; attribute values & < " and the
// white space that survives attribute-value normalization only as
// references (tab, line feed, carriage return).
inline constexpr EscapeTable kCanonicalText =
    makeEscapeTable({{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\r', "&#xD;"}});
inline constexpr EscapeTable kCanonicalAttribute = makeEscapeTable({{'&', "&amp;"},
                                                                    {'<', "&lt;"},
                                                                    {'"', "&quot;"},
                                                                    {'\t', "&#x9;"},
                                                                    {'\n', "&#xA;"},
                                                                    {'\r', "&#xD;"}});

// libxml2's writer: text escapes & < > and CR; attribute values also " and
// the white space that would be normalized away, in decimal references.
inline constexpr EscapeTable kWrittenText =
    makeEscapeTable({{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'\r', "&#13;"}});
inline constexpr EscapeTable kWrittenAttribute = makeEscapeTable({{'\n', "&#10;"},
                                                                  {'\r', "&#13;"},
                                                                  {'\t', "&#9;"},
                                                                  {'"', "&quot;"},
                                                                  {'<', "&lt;"},
                                                                  {'>', "&gt;"},
                                                                  {'&', "&amp;"}});

// Appends `text` to `out` with each octet that `table` names replaced.
inline void appendEscaped(std::string& out, std::string_view text, const EscapeTable& table) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view replacement = table[static_cast<unsigned char>(text[i])];
        if (replacement.empty())
            continue;
        out.append(text, plain, i - plain);
        out += replacement;
        plain = i + 1;
    }
    out.append(text, plain, std::string_view::npos);
}

}  // namespace kordon::signature

#pragma once
// The small rules a single send and a send batch share: which kinds need a
// customs post or a linked declaration, how a post and a GUID are compared.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "base/TextCase.h"
#include "documents/DocumentKind.h"

namespace kordon::journal::rules {

inline std::string trimmed(const std::string& text) {
    return std::string(trimBlanks(text));
}

inline bool isValueDeclaration(documents::DocumentKind kind) {
    return kind == documents::DocumentKind::CustomsValueForm1 ||
           kind == documents::DocumentKind::CustomsValueForm2;
}

inline bool isEpd(documents::DocumentKind kind) {
    return kind == documents::DocumentKind::ArchiveRequest ||
           kind == documents::DocumentKind::ArchiveRequirement;
}

inline bool isDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// GUIDs compare without regard to letter case.
inline bool sameGuid(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace kordon::journal::rules

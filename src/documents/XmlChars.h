#pragma once

// libxml2 keeps its texts as xmlChar, UTF-8 bytes; the program keeps them as
// char. The casts between the two live here and nowhere else.

#include <libxml/xmlstring.h>

#include <string>
#include <string_view>

namespace kordon::documents {

inline const xmlChar* xmlChars(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

inline const xmlChar* xmlChars(const std::string& text) {
    return xmlChars(text.c_str());
}

// The text libxml2 holds; empty for none (a null pointer).
inline std::string_view charsOf(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                           : std::string_view();
}

}  // namespace kordon::documents

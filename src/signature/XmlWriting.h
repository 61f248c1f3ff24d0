#pragma once

// Writing documents out the way the signing modes need them.

#include <libxml/tree.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kordon {

// The document's bytes in its own encoding (UTF-8 when it names none). With
// `declaration` an XML declaration comes first. Without `layout` nothing is
// added between nodes; with it every element goes on a line of its own,
// indented with tabs, lines ending in CR LF (the reader's default layout).
std::string serializeXmlDocument(xmlDoc* doc, bool declaration, bool layout = false);

// One element as a UTF-8 document of its own: the XML declaration and the
// element, nothing added between nodes. Declarations in scope from its
// ancestors are not added.
std::string serializeXmlElement(xmlNode* element);

// Appends the bytes of `element` as serializeXmlElement writes them after its
// declaration, in its own document: UTF-8, nothing added between nodes.
void appendXmlElement(std::string& out, xmlNode* element);

// Writes the bytes to a new file beside `file` and renames it over `file`,
// so that `file` is either written whole or left as it was. Throws
// std::filesystem::filesystem_error / std::runtime_error on failure.
void writeFileWhole(const std::filesystem::path& file, std::string_view bytes);
// The same for bytes held in pieces, written one after the other.
void writeFileWhole(const std::filesystem::path& file,
                    std::initializer_list<std::string_view> pieces);

}  // namespace kordon

#pragma once

// Writing documents out the way the signing modes need them.

#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kordon::signature {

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

// The same bytes handed to `sink` in pieces as they are written, never held
// whole. What `sink` throws comes out of this call once writing has stopped.
void streamXmlElement(xmlNode* element, const std::function<void(std::string_view)>& sink);

}  // namespace kordon::signature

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
// whole. For a document that names its encoding they are made node by node
// (see written::) rather than by libxml2's writer, which takes three times as
// long over a tree of megabytes. What `sink` throws comes out of this call
// once writing has stopped.
void streamXmlElement(xmlNode* element, const std::function<void(std::string_view)>& sink);

// The same bytes node by node, for a walk of the tree that writes them as it
// goes (the canonicalizer's, which makes the canonical form in that walk). In
// a document that names its encoding they are those of streamXmlElement; in
// one that names none, attribute values would need their non-ASCII characters
// as character references, which these leave as they are.
namespace written {
// "<name" with the element's namespace declarations and attributes, then ">"
// or, for an element without children, "/>".
void appendStartTag(std::string& out, const xmlNode* element);
// "</name>"; nothing for an element without children.
void appendEndTag(std::string& out, const xmlNode* element);
// A node that is not an element: text, CDATA, comment, processing instruction.
void appendOtherNode(std::string& out, const xmlNode* node);
}  // namespace written

}  // namespace kordon::signature

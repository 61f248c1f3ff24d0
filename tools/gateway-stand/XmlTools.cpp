#include "gateway-stand/XmlTools.h"

namespace kordon::stand {

documents::XmlDocPtr parseXml(const std::string& bytes, std::string& error) {
    // Huge text nodes are allowed (an ЭПД package carries scans of up to
    // 15 MB as Base64); a document that declares entities is refused.
    documents::XmlRead read = documents::readXml(bytes, "document.xml");
    if (!read.doc) {
        error = read.error.message;
        if (read.error.line > 0)
            error += " (строка " + std::to_string(read.error.line) + ")";
    }
    return std::move(read.doc);
}

std::string elementText(const xmlNode* element) {
    return element ? kordon::documents::elementText(element) : std::string();
}

namespace {

void collect(const xmlNode* node, const std::string& qname, std::vector<xmlNode*>& found) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (documents::qualifiedName(node) == qname)
            found.push_back(const_cast<xmlNode*>(node));
        collect(node->children, qname, found);
    }
}

}  // namespace

std::vector<xmlNode*> findAllByName(const xmlNode* start, const std::string& qname) {
    std::vector<xmlNode*> found;
    if (start)
        collect(start->children, qname, found);
    return found;
}

std::vector<xmlNode*> childElements(const xmlNode* element) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = element ? element->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    return children;
}

}  // namespace kordon::stand

#include "gateway-stand/XmlTools.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

namespace kordon::stand {

documents::XmlDocPtr parseXml(const std::string& bytes, std::string& error) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "document too large";
        return nullptr;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        error = "out of memory";
        return nullptr;
    }
    // Huge text nodes: an ЭПД package carries scans of up to 15 MB as Base64.
    const int options = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()),
                                    "document.xml", nullptr, options);
    if (!doc || !xmlDocGetRootElement(doc)) {
        const xmlError* last = xmlCtxtGetLastError(context);
        error = last && last->message ? last->message : "no root element";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' '))
            error.pop_back();
        if (last)
            error += " (строка " + std::to_string(last->line) + ")";
        xmlFreeDoc(doc);
        xmlFreeParserCtxt(context);
        return nullptr;
    }
    xmlFreeParserCtxt(context);
    return documents::XmlDocPtr(doc);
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

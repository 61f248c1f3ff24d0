#include "gateway-stand/XmlTools.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace kordon::stand {

XmlDocPtr parseXml(const std::string& bytes, std::string& error) {
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        error = "out of memory";
        return nullptr;
    }
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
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
    return XmlDocPtr(doc);
}

std::string qualifiedName(const xmlNode* element) {
    std::string name = reinterpret_cast<const char*>(element->name);
    if (element->ns && element->ns->prefix)
        return reinterpret_cast<const char*>(element->ns->prefix) + std::string(":") + name;
    return name;
}

namespace {

void search(xmlNode* node, const std::string& qname, std::vector<xmlNode*>& found, bool nested) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (qualifiedName(node) == qname) {
            found.push_back(node);
            if (!nested)
                continue;
        }
        search(node->children, qname, found, nested);
    }
}

}  // namespace

xmlNode* findElementByName(xmlNode* start, const std::string& qname) {
    if (!start)
        return nullptr;
    if (qualifiedName(start) == qname)
        return start;
    std::vector<xmlNode*> found;
    search(start->children, qname, found, false);
    return found.empty() ? nullptr : found.back();
}

std::vector<xmlNode*> findAllByName(xmlNode* start, const std::string& qname) {
    std::vector<xmlNode*> found;
    if (start)
        search(start->children, qname, found, true);
    return found;
}

std::string elementText(const xmlNode* element) {
    if (!element)
        return {};
    xmlChar* content = xmlNodeGetContent(element);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::vector<xmlNode*> childElements(const xmlNode* element) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = element ? element->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    return children;
}

}  // namespace kordon::stand

#pragma once
// libxml2 helpers of the stand: owned documents, parsing outside input safely
// (no network, no entity expansion, no DTD loading), and the element search
// by qualified name that customs notices and documents are read with.

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace kordon::stand {

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Parses bytes as XML; on failure returns null and a message in `error`.
XmlDocPtr parseXml(const std::string& bytes, std::string& error);

// Qualified name as written ("casdo:GoodsQuantity").
std::string qualifiedName(const xmlNode* element);
// Depth-first from `start` itself; a match is not searched inside; the last
// match in document order wins. Null when none.
xmlNode* findElementByName(xmlNode* start, const std::string& qname);
// Every element of that qualified name below `start`, in document order.
std::vector<xmlNode*> findAllByName(xmlNode* start, const std::string& qname);
// Text content with blanks, tabs and line breaks trimmed off both ends.
std::string elementText(const xmlNode* element);
std::vector<xmlNode*> childElements(const xmlNode* element);

}  // namespace kordon::stand

#pragma once
// libxml2 helpers of the stand: parsing outside input as it came (no network,
// no entity expansion, no DTD loading, text left as it is, as a signature
// check needs it), and the element search by qualified name of the program's
// documents layer that customs notices and documents are read with.

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "documents/CustomsDocument.h"

namespace kordon::stand {

using kordon::documents::findElementByName;
using kordon::documents::qualifiedName;
using kordon::documents::XmlDocPtr;

// Parses bytes as XML; on failure returns null and a message in `error`.
documents::XmlDocPtr parseXml(const std::string& bytes, std::string& error);

// The element's own text, trimmed; "" for no element.
std::string elementText(const xmlNode* element);
// Every element of that qualified name below `start`, in document order.
std::vector<xmlNode*> findAllByName(const xmlNode* start, const std::string& qname);
std::vector<xmlNode*> childElements(const xmlNode* element);

}  // namespace kordon::stand

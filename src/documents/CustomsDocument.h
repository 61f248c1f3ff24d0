#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "documents/XmlReading.h"

namespace kordon::documents {

// A customs file that could not be read: missing, not well-formed, in an
// encoding the reader does not know, or holding no document at all. The text
// is the reader's own message with the line and column where it stopped.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One customs XML document read by the load rule: every text node trimmed of
// 0x00-0x20 at both ends, blank text nodes gone. Always has a root element.
class CustomsDocument {
public:
    CustomsDocument(XmlDocPtr doc, bool fromSignedMessage);

    xmlDoc* xml() const { return doc_.get(); }
    xmlNode* root() const { return xmlDocGetRootElement(doc_.get()); }
    // True when the file was a Base64 signed message and this is its content.
    bool fromSignedMessage() const { return fromSignedMessage_; }

    // The element search from the root element (see findElementByName).
    xmlNode* find(std::string_view qualifiedName) const;
    // Whether find would find anything; the search stops at the first match.
    bool has(std::string_view qualifiedName) const;
    // The text of the found element, or "" when there is none.
    std::string text(std::string_view qualifiedName) const;

private:
    XmlDocPtr doc_;
    bool fromSignedMessage_ = false;
};

// Opens a Base64 signed message (the whole text of a file that holds no XML
// element), checks its signature, reports any problem to the user itself and
// returns the enclosed content. Installed once at start-up by the layer that
// knows CMS; until then such a file is refused.
using SignedMessageOpener = std::function<std::string(const std::string& fileText)>;
void setSignedMessageOpener(SignedMessageOpener opener);

// Reads a customs file by the load rule. Encoding: a UTF-8 byte-order mark,
// else the XML declaration, else UTF-8 (UTF-8, Windows-1251 and CP866 among
// others). Read by readXml: no network, no external entities or DTDs are
// loaded, a document that declares entities is refused. Throws DocumentError.
CustomsDocument loadCustomsDocument(const std::filesystem::path& file);

// The same rule over bytes already in memory; `sourceName` names them in
// messages. With `allowSignedMessage` false a text without element is refused
// instead of being handed to the signed-message opener.
CustomsDocument parseCustomsDocument(std::string_view bytes, const std::string& sourceName,
                                     bool allowSignedMessage = true);

// The largest file readDocumentFile reads: above the Base64 text of the
// largest CMS signed message the program opens (about 176 MB for its 128 MB)
// and far above any declaration (a few MB) or ЭПД package (the gateway takes
// 15 MB), so that no document the program signs or sends is refused, while a
// huge file or an endless device cannot fill the memory.
inline constexpr std::uintmax_t kMaxDocumentFileSize = std::uintmax_t{256} << 20;

// Reads a whole file; throws DocumentError when it cannot be read or is
// larger than kMaxDocumentFileSize (checked while reading, so a file that
// grows or never ends is stopped too).
std::string readDocumentFile(const std::filesystem::path& file);

// The element's name as written in the file: prefix, colon and local name.
std::string qualifiedName(const xmlNode* element);

// The element search every check uses: depth first in document order from
// `start` itself; a match ends the descent into its own children and the search
// goes on after it, so the result is the last match that is not nested in an
// earlier one. Names are compared as written, case-sensitively; namespace URIs
// play no part. nullptr when nothing matches.
xmlNode* findElementByName(const xmlNode* start, std::string_view qualifiedName);

// Whether findElementByName(start, name) finds anything: the first match in
// document order is never nested in an earlier one, so the search stops there.
bool hasElementNamed(const xmlNode* start, std::string_view qualifiedName);

// For each of `qualifiedNames`, what findElementByName(start, name) finds,
// in one walk of the tree however many names are sought.
std::vector<xmlNode*> findElementsByNames(const xmlNode* start,
                                          std::span<const std::string_view> qualifiedNames);

// The element's own text (its text and CDATA children joined), trimmed.
std::string elementText(const xmlNode* element);

}  // namespace kordon::documents

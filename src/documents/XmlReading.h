#pragma once

// The one way outside XML is read: never the network, no DTD loading, no
// entity substitution, text nodes larger than the reader's 10 MB limit (an
// ЭПД package carries each scan of up to 15 MB as one Base64 text node), and
// a document that declares entities refused before any of them is expanded.
// Customs documents, gateway notices and ЭПД packages never declare one; an
// entity-expansion bomb does.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

#include "documents/XmlErrors.h"

namespace kordon::documents {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// The refusal of a document that declares entities, as every reader says it.
inline constexpr std::string_view kEntitiesRefused =
    "Документ объявляет сущности (DOCTYPE/ENTITY), такие документы не принимаются";

// The options of every reader of outside XML. No XML_PARSE_NOENT or
// XML_PARSE_DTDLOAD: nothing is substituted or fetched. XML_PARSE_HUGE lifts
// the limit on a single text node, and with it libxml2's own guard against
// entity expansion, which EntityGuard replaces.
inline constexpr int kXmlReadOptions =
    XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// While alive, stops `parser` at the first entity declaration (general or
// parameter) and at the first reference to an entity other than the five
// predefined ones in a document with a DOCTYPE: the parser ends there, before
// an entity could be expanded. Install it after the parser's options and any
// SAX plug of a validator are set and before parsing; one guard per parser.
class EntityGuard {
public:
    explicit EntityGuard(xmlParserCtxt* parser);
    ~EntityGuard();
    EntityGuard(const EntityGuard&) = delete;
    EntityGuard& operator=(const EntityGuard&) = delete;

    // True when the parser was stopped for an entity.
    bool refused() const { return refused_; }
    // The refusal with where the reader stood, as an error record.
    detail::XmlErrorRecord refusal() const;

    // Called by the hooks.
    void refuse();
    xmlParserCtxt* parser() const { return parser_; }

private:
    xmlParserCtxt* parser_;
    bool refused_ = false;
    int line_ = 0;
    int column_ = 0;
    entityDeclSAXFunc previousEntityDecl_;
    getEntitySAXFunc previousGetEntity_;
    getParameterEntitySAXFunc previousGetParameterEntity_;
};

// What reading XML gave: the document (with a root element) or the first
// error. `entitiesRefused` tells a refused entity declaration apart from
// other errors; its error message is kEntitiesRefused.
struct XmlRead {
    XmlDocPtr doc;
    detail::XmlErrorRecord error;
    bool entitiesRefused = false;
};

// Reads XML bytes with kXmlReadOptions (plus `extraOptions`) under an
// EntityGuard. `sourceName` names the bytes in libxml2's errors; `encoding`
// overrides the declaration's when not null. A text that is not well-formed
// or has no root element gives no document. Errors go to the result, never
// to stderr. Text nodes of fewer than 16 bytes are kept inside the node
// (XML_PARSE_COMPACT): a document of megabytes is then made and freed with
// far fewer allocations. libxml2's functions that change a text node know
// such nodes; nothing may write or free a text node's content directly.
XmlRead readXml(std::string_view bytes, const std::string& sourceName,
                const char* encoding = nullptr, int extraOptions = 0);

// The same for a file on disk (a program file such as a schema).
XmlRead readXmlFile(const std::string& path, int extraOptions = 0);

}  // namespace kordon::documents

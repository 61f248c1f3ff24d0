#include "documents/XmlReading.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace kordon::documents {

namespace {

// The guards of the parsers running now, on any thread. A hook finds its
// guard by the parser it is called for: libxml2 hands the hooks the parser's
// user data, which is the parser itself unless a validator is plugged in, and
// then the plug passes the parser's own user data on. One list under a lock,
// not a list per thread: this code also runs inside the SignedXml component,
// a library loaded at run time, where thread-local storage is dynamic TLS
// that leak checkers and older loaders handle badly.
std::mutex guardsLock;

std::vector<EntityGuard*>& activeGuards() {
    static std::vector<EntityGuard*> guards;
    return guards;
}

EntityGuard* guardOf(void* context) {
    const std::lock_guard<std::mutex> hold(guardsLock);
    for (EntityGuard* guard : activeGuards()) {
        if (guard->parser() == context || guard->parser()->userData == context)
            return guard;
    }
    return nullptr;
}

void refuseFor(void* context) {
    if (EntityGuard* guard = guardOf(context))
        guard->refuse();
}

void onEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                         xmlChar*) {
    refuseFor(context);
}

xmlEntity* onEntityReference(void* context, const xmlChar* name) {
    EntityGuard* guard = guardOf(context);
    if (guard == nullptr)
        return nullptr;
    xmlParserCtxt* parser = guard->parser();
    // The five predefined entities never reach this hook. With a DOCTYPE an
    // undeclared reference would stay in the tree unexpanded, where readers
    // would see its text missing: refused too. Without one it is the reader's
    // own well-formedness error.
    if (parser->myDoc != nullptr && parser->myDoc->intSubset != nullptr) {
        guard->refuse();
        return nullptr;
    }
    return xmlSAX2GetEntity(parser, name);
}

xmlEntity* onParameterEntityReference(void* context, const xmlChar*) {
    refuseFor(context);
    return nullptr;
}

}  // namespace

EntityGuard::EntityGuard(xmlParserCtxt* parser)
    : parser_(parser),
      previousEntityDecl_(parser->sax->entityDecl),
      previousGetEntity_(parser->sax->getEntity),
      previousGetParameterEntity_(parser->sax->getParameterEntity) {
    parser->sax->entityDecl = &onEntityDeclaration;
    parser->sax->getEntity = &onEntityReference;
    parser->sax->getParameterEntity = &onParameterEntityReference;
    const std::lock_guard<std::mutex> hold(guardsLock);
    activeGuards().push_back(this);
}

EntityGuard::~EntityGuard() {
    {
        const std::lock_guard<std::mutex> hold(guardsLock);
        auto& guards = activeGuards();
        guards.erase(std::remove(guards.begin(), guards.end(), this), guards.end());
    }
    if (parser_->sax != nullptr) {
        parser_->sax->entityDecl = previousEntityDecl_;
        parser_->sax->getEntity = previousGetEntity_;
        parser_->sax->getParameterEntity = previousGetParameterEntity_;
    }
}

void EntityGuard::refuse() {
    if (refused_)
        return;
    refused_ = true;
    if (parser_->input != nullptr) {
        line_ = parser_->input->line;
        column_ = parser_->input->col;
    }
    xmlStopParser(parser_);
    parser_->wellFormed = 0;
}

detail::XmlErrorRecord EntityGuard::refusal() const {
    return {true, XML_ERR_USER_STOP, std::string(kEntitiesRefused), line_, column_, {}};
}

namespace {

using ParserPtr = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

template <typename Read>
XmlRead readWith(const std::string& sourceName, Read read) {
    XmlRead result;
    detail::XmlErrorCollector collector;
    detail::ScopedXmlErrorRoute route(&collector);
    ParserPtr parser(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!parser) {
        result.error = {true, XML_ERR_NO_MEMORY, "out of memory", 0, 0, sourceName};
        return result;
    }
    EntityGuard guard(parser.get());
    result.doc.reset(read(parser.get()));
    if (guard.refused()) {
        result.doc.reset();
        result.entitiesRefused = true;
        result.error = guard.refusal();
        result.error.file = sourceName;
        return result;
    }
    if (result.doc && (!parser->wellFormed || xmlDocGetRootElement(result.doc.get()) == nullptr))
        result.doc.reset();
    if (!result.doc) {
        result.error = collector.first();
        if (!result.error.seen) {
            result.error = {
                true, XML_ERR_INTERNAL_ERROR, "the document could not be read", 0, 0, sourceName};
        }
    }
    return result;
}

}  // namespace

XmlRead readXml(std::string_view bytes, const std::string& sourceName, const char* encoding,
                int extraOptions) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        XmlRead result;
        result.error = {true, XML_ERR_INTERNAL_ERROR, "file too large", 0, 0, sourceName};
        return result;
    }
    return readWith(sourceName, [&](xmlParserCtxt* parser) {
        return xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()),
                                 sourceName.c_str(), encoding,
                                 kXmlReadOptions | XML_PARSE_COMPACT | extraOptions);
    });
}

XmlRead readXmlFile(const std::string& path, int extraOptions) {
    return readWith(path, [&](xmlParserCtxt* parser) {
        return xmlCtxtReadFile(parser, path.c_str(), nullptr, kXmlReadOptions | extraOptions);
    });
}

}  // namespace kordon::documents

#pragma once

#include <libxml/xmlerror.h>

#include <string>

namespace kordon::documents::detail {

// The first error libxml2 reports while it is installed: its message without
// the trailing line break, its line and its column.
struct XmlErrorRecord {
    bool seen = false;
    int code = 0;
    std::string message;
    int line = 0;
    int column = 0;
    std::string file;
};

// Collects errors through the parser context's structured handler or, for
// the schema and validation layers, as their structured error handler.
class XmlErrorCollector {
public:
    // Keeps the first error of level >= minimumLevel.
    explicit XmlErrorCollector(xmlErrorLevel minimumLevel = XML_ERR_FATAL)
        : minimum_(minimumLevel) {}

    static void handler(void* collector, xmlErrorPtr error);
    void record(const xmlError& error);

    // Errors that carry no line of their own (those of streaming schema
    // validation) take the reader's current line and column from `parser`.
    void takePositionFrom(const struct _xmlParserCtxt* parser) { parser_ = parser; }

    const XmlErrorRecord& first() const { return first_; }
    bool seen() const { return first_.seen; }

private:
    xmlErrorLevel minimum_;
    const struct _xmlParserCtxt* parser_ = nullptr;
    XmlErrorRecord first_;
};

// While alive, routes libxml2's errors outside a parser context (schema
// compiling, the generic error channel) to `collector` instead of stderr.
class ScopedXmlErrorRoute {
public:
    explicit ScopedXmlErrorRoute(XmlErrorCollector* collector);
    ~ScopedXmlErrorRoute();
    ScopedXmlErrorRoute(const ScopedXmlErrorRoute&) = delete;
    ScopedXmlErrorRoute& operator=(const ScopedXmlErrorRoute&) = delete;

private:
    void* previousContext_;
    xmlStructuredErrorFunc previousHandler_;
};

}  // namespace kordon::documents::detail

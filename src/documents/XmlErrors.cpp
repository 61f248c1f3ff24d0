/*
 * Turns libxml2's error callbacks into one stored record and swaps the library's global structured
 * handler for the length of a scope. The static handler gets the collector back as its context
 * pointer and passes the error to record, which keeps the first one at or above the minimum level
 * and drops the rest.
 */
#include "documents/XmlErrors.h"

#include <libxml/globals.h>
#include <libxml/parser.h>

namespace kordon::documents::detail {

void XmlErrorCollector::handler(void* collector, xmlErrorPtr error) {
    if (collector != nullptr && error != nullptr) {
        static_cast<XmlErrorCollector*>(collector)->record(*error);
    }
}

void XmlErrorCollector::record(const xmlError& error) {
    if (first_.seen || error.level < minimum_)
        return;
    first_.seen = true;
    first_.code = error.code;
    first_.message = error.message != nullptr ? error.message : "unknown XML error";
    while (!first_.message.empty() &&
           (first_.message.back() == '\n' || first_.message.back() == '\r')) {
        first_.message.pop_back();
    }
    first_.line = error.line;
    first_.column = error.int2;
    first_.file = error.file != nullptr ? error.file : "";
    if (first_.line == 0 && parser_ != nullptr && parser_->input != nullptr) {
        first_.line = parser_->input->line;
        first_.column = parser_->input->col;
    }
}

// Saves the old pair before replacing it, so nested routes must end in reverse order.
ScopedXmlErrorRoute::ScopedXmlErrorRoute(XmlErrorCollector* collector)
    : previousContext_(xmlStructuredErrorContext), previousHandler_(xmlStructuredError) {
    xmlSetStructuredErrorFunc(collector, &XmlErrorCollector::handler);
}

ScopedXmlErrorRoute::~ScopedXmlErrorRoute() {
    xmlSetStructuredErrorFunc(previousContext_, previousHandler_);
}

}  // namespace kordon::documents::detail

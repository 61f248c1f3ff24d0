#include "signature/XmlWriting.h"

#include <libxml/globals.h>
#include <libxml/xmlsave.h>

#include <exception>
#include <stdexcept>

namespace kordon::signature {

namespace {

int appendToString(void* context, const char* bytes, int length) {
    static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(length));
    return length;
}

// The writer's callback over a sink that may throw: nothing thrown crosses
// libxml2, which is told to stop instead.
struct StreamContext {
    const std::function<void(std::string_view)>& sink;
    std::exception_ptr failure;
};

int passToSink(void* context, const char* bytes, int length) {
    auto* stream = static_cast<StreamContext*>(context);
    if (stream->failure)
        return -1;
    try {
        stream->sink(std::string_view(bytes, static_cast<std::size_t>(length)));
    } catch (...) {
        stream->failure = std::current_exception();
        return -1;
    }
    return length;
}

}  // namespace

std::string serializeXmlDocument(xmlDoc* doc, bool declaration, bool layout) {
    const char* encoding =
        doc->encoding != nullptr ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
    std::string out;
    if (declaration)
        out = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>" +
              (layout ? "\r\n" : "");
    std::string body;
    int options = XML_SAVE_NO_DECL | (layout ? XML_SAVE_FORMAT : 0);
    const char* previousIndent = xmlTreeIndentString;
    if (layout)
        xmlTreeIndentString = "\t";
    xmlSaveCtxtPtr save = xmlSaveToIO(appendToString, nullptr, &body, encoding, options);
    if (save == nullptr) {
        xmlTreeIndentString = previousIndent;
        throw std::runtime_error(std::string("no encoder for ") + encoding);
    }
    for (xmlNode* node = doc->children; node != nullptr; node = node->next) {
        if (node->type == XML_DTD_NODE)
            continue;
        xmlSaveTree(save, node);
        xmlSaveFlush(save);
        if (layout)
            body += "\n";
    }
    xmlSaveClose(save);
    xmlTreeIndentString = previousIndent;
    if (!layout)
        return out + body;
    out.reserve(out.size() + body.size() + body.size() / 16);
    for (char c : body) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

std::string serializeXmlElement(xmlNode* element) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    appendXmlElement(out, element);
    return out;
}

void appendXmlElement(std::string& out, xmlNode* element) {
    xmlSaveCtxtPtr save = xmlSaveToIO(appendToString, nullptr, &out, "UTF-8", XML_SAVE_NO_DECL);
    if (save == nullptr)
        throw std::runtime_error("no UTF-8 encoder");
    xmlSaveTree(save, element);
    xmlSaveClose(save);
}

void streamXmlElement(xmlNode* element, const std::function<void(std::string_view)>& sink) {
    StreamContext context{sink, nullptr};
    xmlSaveCtxtPtr save = xmlSaveToIO(passToSink, nullptr, &context, "UTF-8", XML_SAVE_NO_DECL);
    if (save == nullptr)
        throw std::runtime_error("no UTF-8 encoder");
    xmlSaveTree(save, element);
    xmlSaveClose(save);
    if (context.failure)
        std::rethrow_exception(context.failure);
}

}  // namespace kordon::signature

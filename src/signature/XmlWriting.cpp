#include "signature/XmlWriting.h"

#include <libxml/globals.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <exception>
#include <stdexcept>

#include "signature/Escaping.h"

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

void appendEscapedText(std::string& out, std::string_view text) {
    appendEscaped(out, text, kWrittenText);
}

void appendEscapedAttribute(std::string& out, std::string_view value) {
    appendEscaped(out, value, kWrittenAttribute);
}

std::string_view charsOf(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                           : std::string_view();
}

void appendName(std::string& out, const xmlNs* ns, const xmlChar* name) {
    if (ns != nullptr && ns->prefix != nullptr) {
        out += charsOf(ns->prefix);
        out += ':';
    }
    out += charsOf(name);
}

// A namespace URI is written unescaped, in double quotes unless it holds one.
void appendNamespace(std::string& out, const xmlNs* ns) {
    if (ns->type != XML_LOCAL_NAMESPACE || ns->href == nullptr || charsOf(ns->prefix) == "xml")
        return;
    out += ns->prefix != nullptr ? " xmlns:" : " xmlns";
    out += charsOf(ns->prefix);
    out += '=';
    const std::string_view href = charsOf(ns->href);
    if (href.find('"') == std::string_view::npos) {
        out += '"';
        out += href;
        out += '"';
    } else if (href.find('\'') == std::string_view::npos) {
        out += '\'';
        out += href;
        out += '\'';
    } else {
        out += '"';
        std::size_t plain = 0;
        for (std::size_t at = href.find('"'); at != std::string_view::npos;
             at = href.find('"', plain)) {
            out.append(href, plain, at - plain);
            out += "&quot;";
            plain = at + 1;
        }
        out.append(href, plain, std::string_view::npos);
        out += '"';
    }
}

}  // namespace

namespace written {

void appendStartTag(std::string& out, const xmlNode* element) {
    out += '<';
    appendName(out, element->ns, element->name);
    for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next)
        appendNamespace(out, ns);
    for (const xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        out += ' ';
        appendName(out, attr->ns, attr->name);
        out += "=\"";
        for (const xmlNode* part = attr->children; part != nullptr; part = part->next) {
            if (part->type == XML_TEXT_NODE) {
                appendEscapedAttribute(out, charsOf(part->content));
            } else if (part->type == XML_ENTITY_REF_NODE) {
                out += '&';
                out += charsOf(part->name);
                out += ';';
            }
        }
        out += '"';
    }
    out += element->children == nullptr ? "/>" : ">";
}

void appendEndTag(std::string& out, const xmlNode* element) {
    if (element->children == nullptr)
        return;
    out += "</";
    appendName(out, element->ns, element->name);
    out += '>';
}

void appendOtherNode(std::string& out, const xmlNode* node) {
    switch (node->type) {
        case XML_TEXT_NODE:
            if (node->content == nullptr)
                break;
            if (node->name == xmlStringTextNoenc)
                out += charsOf(node->content);
            else
                appendEscapedText(out, charsOf(node->content));
            break;
        case XML_CDATA_SECTION_NODE: {
            // A section cannot hold "]]>": it is cut after "]]" into two.
            const std::string_view text = charsOf(node->content);
            if (text.empty()) {
                out += "<![CDATA[]]>";
                break;
            }
            std::size_t start = 0;
            for (std::size_t at = text.find("]]>"); at != std::string_view::npos;
                 at = text.find("]]>", at + 2)) {
                out += "<![CDATA[";
                out.append(text, start, at + 2 - start);
                out += "]]>";
                start = at + 2;
            }
            if (start != text.size()) {
                out += "<![CDATA[";
                out.append(text, start, std::string_view::npos);
                out += "]]>";
            }
            break;
        }
        case XML_COMMENT_NODE:
            if (node->content != nullptr) {
                out += "<!--";
                out += charsOf(node->content);
                out += "-->";
            }
            break;
        case XML_PI_NODE:
            out += "<?";
            out += charsOf(node->name);
            if (node->content != nullptr) {
                out += ' ';
                out += charsOf(node->content);
            }
            out += "?>";
            break;
        case XML_ENTITY_REF_NODE:
            out += '&';
            out += charsOf(node->name);
            out += ';';
            break;
        default:
            break;
    }
}

}  // namespace written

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
    if (element->doc != nullptr && element->doc->encoding != nullptr) {
        // The tree's nodes written in document order through one block of
        // some tens of kilobytes, handed on whenever it fills.
        constexpr std::size_t kBlock = 64 * 1024;
        std::string block;
        block.reserve(kBlock + kBlock / 4);
        const xmlNode* node = element;
        while (true) {
            if (node->type == XML_ELEMENT_NODE) {
                written::appendStartTag(block, node);
                if (node->children != nullptr) {
                    node = node->children;
                    continue;
                }
            } else {
                written::appendOtherNode(block, node);
            }
            if (block.size() >= kBlock) {
                sink(block);
                block.clear();
            }
            while (node != element && node->next == nullptr) {
                node = node->parent;
                written::appendEndTag(block, node);
            }
            if (node == element)
                break;
            node = node->next;
        }
        if (!block.empty())
            sink(block);
        return;
    }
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

#include "signature/Canonicalizer.h"

#include <libxml/entities.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "base/AtomicFile.h"
#include "documents/XmlChars.h"

namespace kordon::signature {

namespace {

// Text content: & < > escaped, a carriage return (only a character reference
// can leave one after the reader's line-end handling) as &#xD;.
void appendText(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* replacement = nullptr;
        switch (text[i]) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '>':
                replacement = "&gt;";
                break;
            case '\r':
                replacement = "&#xD;";
                break;
            default:
                continue;
        }
        out.append(text, plain, i - plain);
        out += replacement;
        plain = i + 1;
    }
    out.append(text, plain, std::string_view::npos);
}

// Attribute values: & < " escaped, and the white-space characters that
// survive attribute-value normalization only as character references
// (tab, line feed, carriage return) written as references again.
void appendAttributeValue(std::string& out, std::string_view value) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char* replacement = nullptr;
        switch (value[i]) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '"':
                replacement = "&quot;";
                break;
            case '\t':
                replacement = "&#x9;";
                break;
            case '\n':
                replacement = "&#xA;";
                break;
            case '\r':
                replacement = "&#xD;";
                break;
            default:
                continue;
        }
        out.append(value, plain, i - plain);
        out += replacement;
        plain = i + 1;
    }
    out.append(value, plain, std::string_view::npos);
}

struct Binding {
    std::string_view prefix;
    std::string_view uri;
};

struct Attribute {
    std::string_view uri;
    std::string_view prefix;
    std::string_view local;
    const xmlAttr* node;
};

// The block a streaming writer gathers before it hands its bytes on.
constexpr std::size_t kStreamBlock = 64 * 1024;

class Writer {
public:
    explicit Writer(std::string& out, CanonicalSink* sink = nullptr) : out_(out), sink_(sink) {
        // Outside the root no default namespace is in effect.
        scope_.push_back({"", ""});
    }

    void element(const xmlNode* node) {
        const std::size_t scopeMark = scope_.size();
        out_ += '<';
        appendName(node->ns, node->name);
        namespaces(node);
        attributes(node);
        out_ += '>';
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            content(child);
            if (sink_ != nullptr && out_.size() >= kStreamBlock)
                flush();
        }
        out_ += "</";
        appendName(node->ns, node->name);
        out_ += '>';
        scope_.resize(scopeMark);
    }

    // Hands what was gathered to the sink.
    void flush() {
        if (sink_ != nullptr && !out_.empty()) {
            sink_->write(out_);
            out_.clear();
        }
    }

private:
    void appendName(const xmlNs* ns, const xmlChar* local) {
        if (ns != nullptr && ns->prefix != nullptr) {
            out_ += documents::charsOf(ns->prefix);
            out_ += ':';
        }
        out_ += documents::charsOf(local);
    }

    std::string_view inScope(std::string_view prefix) const {
        for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
            if (it->prefix == prefix)
                return it->uri;
        }
        return {};
    }

    // Declarations in order of their prefixes, the default one first; a
    // declaration that the parent already made in the same way is left out.
    void namespaces(const xmlNode* node) {
        declared_.clear();
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
            std::string_view prefix = documents::charsOf(ns->prefix);
            std::string_view uri = documents::charsOf(ns->href);
            if (prefix == "xml")
                continue;
            bool known = false;
            for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
                if (it->prefix == prefix) {
                    known = it->uri == uri;
                    break;
                }
            }
            if (known)
                continue;
            declared_.push_back({prefix, uri});
        }
        std::sort(declared_.begin(), declared_.end(),
                  [](const Binding& a, const Binding& b) { return a.prefix < b.prefix; });
        for (const Binding& binding : declared_) {
            out_ += binding.prefix.empty() ? " xmlns" : " xmlns:";
            out_ += binding.prefix;
            out_ += "=\"";
            appendAttributeValue(out_, binding.uri);
            out_ += '"';
            scope_.push_back(binding);
        }
    }

    // Attributes by namespace URI (none first), then by local name.
    void attributes(const xmlNode* node) {
        attributes_.clear();
        for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
            attributes_.push_back(
                {attr->ns != nullptr ? documents::charsOf(attr->ns->href) : std::string_view(),
                 attr->ns != nullptr ? documents::charsOf(attr->ns->prefix) : std::string_view(),
                 documents::charsOf(attr->name), attr});
        }
        if (attributes_.size() > 1) {
            std::sort(attributes_.begin(), attributes_.end(),
                      [](const Attribute& a, const Attribute& b) {
                          return a.uri != b.uri ? a.uri < b.uri : a.local < b.local;
                      });
        }
        for (const Attribute& attribute : attributes_) {
            out_ += ' ';
            if (!attribute.prefix.empty()) {
                out_ += attribute.prefix;
                out_ += ':';
            }
            out_ += attribute.local;
            out_ += "=\"";
            for (const xmlNode* part = attribute.node->children; part != nullptr;
                 part = part->next) {
                if (part->type != XML_TEXT_NODE) {
                    throw CanonicalizationError(
                        "Ссылки на сущности в значениях атрибутов не поддерживаются при "
                        "каноникализации");
                }
                appendAttributeValue(out_, documents::charsOf(part->content));
            }
            out_ += '"';
        }
    }

    void content(const xmlNode* node) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
                element(node);
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                appendText(out_, documents::charsOf(node->content));
                break;
            case XML_PI_NODE:
                out_ += "<?";
                out_ += documents::charsOf(node->name);
                if (!documents::charsOf(node->content).empty()) {
                    out_ += ' ';
                    out_ += documents::charsOf(node->content);
                }
                out_ += "?>";
                break;
            case XML_COMMENT_NODE:
                break;
            case XML_ENTITY_REF_NODE:
                throw CanonicalizationError("Ссылки на сущности (&" +
                                            std::string(documents::charsOf(node->name)) +
                                            ";) не поддерживаются при каноникализации");
            default:
                break;
        }
    }

    std::string& out_;
    CanonicalSink* sink_;
    std::vector<Binding> scope_;
    std::vector<Binding> declared_;
    std::vector<Attribute> attributes_;
};

}  // namespace

std::string canonicalForm(const documents::CustomsDocument& document) {
    std::string out;
    out.reserve(1024);
    Writer(out).element(document.root());
    return out;
}

std::string canonicalElement(const xmlNode* element) {
    std::string out;
    out.reserve(1024);
    Writer(out).element(element);
    return out;
}

void appendCanonicalElement(std::string& out, const xmlNode* element) {
    Writer(out).element(element);
}

void streamCanonicalElement(CanonicalSink& sink, const xmlNode* element) {
    std::string block;
    block.reserve(kStreamBlock + kStreamBlock / 4);
    Writer writer(block, &sink);
    writer.element(element);
    writer.flush();
}

void canonicalizeXmlFile(const std::filesystem::path& input, const std::filesystem::path& output) {
    std::optional<documents::CustomsDocument> document;
    {
        // The file's bytes go as soon as the tree is read.
        const std::string bytes = documents::readDocumentFile(input);
        document.emplace(documents::parseCustomsDocument(bytes, input.string(), false));
    }
    // The canonical bytes go to the file block by block as they are made.
    class FileSink final : public CanonicalSink {
    public:
        explicit FileSink(AtomicFileWriter& file) : file_(file) {}
        void write(std::string_view bytes) override { file_.write(bytes); }

    private:
        AtomicFileWriter& file_;
    };
    try {
        AtomicFileWriter file(output);
        FileSink sink(file);
        streamCanonicalElement(sink, document->root());
        file.write("\r\n");
        file.commit();
    } catch (const FileWriteError&) {
        throw CanonicalizationError("Не удалось записать файл " + output.string());
    }
}

}  // namespace kordon::signature

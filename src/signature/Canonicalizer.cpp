#include "signature/Canonicalizer.h"

#include <libxml/entities.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/AtomicFile.h"
#include "documents/XmlChars.h"
#include "documents/XmlErrors.h"
#include "documents/XmlReading.h"
#include "signature/Escaping.h"
#include "signature/XmlWriting.h"

namespace kordon::signature {

namespace {

void appendText(std::string& out, std::string_view text) {
    appendEscaped(out, text, kCanonicalText);
}

void appendAttributeValue(std::string& out, std::string_view value) {
    appendEscaped(out, value, kCanonicalAttribute);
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

    // Makes the written form of the elements too, in `written`, handed to
    // `writtenSink` with the canonical bytes' blocks.
    void alsoWrite(std::string& written, CanonicalSink& writtenSink) {
        written_ = &written;
        writtenSink_ = &writtenSink;
    }

    void element(const xmlNode* node) {
        const std::size_t scopeMark = scope_.size();
        out_ += '<';
        appendName(node->ns, node->name);
        namespaces(node);
        attributes(node);
        out_ += '>';
        if (written_ != nullptr)
            written::appendStartTag(*written_, node);
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            content(child);
            if (sink_ != nullptr && (out_.size() >= kStreamBlock ||
                                     (written_ != nullptr && written_->size() >= kStreamBlock)))
                flush();
        }
        out_ += "</";
        appendName(node->ns, node->name);
        out_ += '>';
        if (written_ != nullptr)
            written::appendEndTag(*written_, node);
        scope_.resize(scopeMark);
    }

    // Hands what was gathered to the sinks.
    void flush() {
        if (sink_ != nullptr && !out_.empty()) {
            sink_->write(out_);
            out_.clear();
        }
        if (writtenSink_ != nullptr && !written_->empty()) {
            writtenSink_->write(*written_);
            written_->clear();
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
        if (written_ != nullptr && node->type != XML_ELEMENT_NODE)
            written::appendOtherNode(*written_, node);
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
    std::string* written_ = nullptr;
    CanonicalSink* writtenSink_ = nullptr;
    std::vector<Binding> scope_;
    std::vector<Binding> declared_;
    std::vector<Attribute> attributes_;
};

// The canonical bytes of a file made while it is parsed, without a tree: the
// parser's events give what the load rule's tree would hold (text between
// two pieces of markup is one text node, trimmed and dropped when blank;
// CDATA as it stands; comments gone) and the bytes are those the Writer makes
// from that tree. Whatever this road does not take the same way as the tree
// (a byte-order mark, a reference to an entity of the document's own, a
// document that is not well-formed) makes it give up, and the tree's road
// runs instead, with its own output or error.
class StreamingCanonicalizer {
public:
    explicit StreamingCanonicalizer(CanonicalSink& sink) : sink_(sink) {
        out_.reserve(kStreamBlock + kStreamBlock / 4);
        scope_.push_back({"", ""});
    }

    static void installInto(xmlSAXHandler& handler) {
        handler.startElementNs = &startElement;
        handler.endElementNs = &endElement;
        handler.characters = &characters;
        handler.ignorableWhitespace = &characters;
        handler.cdataBlock = &cdata;
        handler.comment = &comment;
        handler.processingInstruction = &instruction;
        handler.reference = &reference;
        handler.startElement = nullptr;
        handler.endElement = nullptr;
    }

    bool complete() const { return !gaveUp_ && rootEnded_; }
    void finish() {
        if (!out_.empty())
            sink_.write(out_);
        out_.clear();
    }

private:
    static StreamingCanonicalizer& of(void* context) {
        return *static_cast<StreamingCanonicalizer*>(
            static_cast<xmlParserCtxt*>(context)->_private);
    }
    static std::string_view chars(const xmlChar* text) {
        return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                               : std::string_view();
    }

    void giveUp(void* context) {
        gaveUp_ = true;
        xmlStopParser(static_cast<xmlParserCtxt*>(context));
    }

    // The text gathered since the last markup, as the load rule leaves it.
    void flushText() {
        cdataEndedInCr_ = false;
        if (text_.empty())
            return;
        std::size_t begin = 0;
        std::size_t end = text_.size();
        while (begin < end && static_cast<unsigned char>(text_[begin]) <= 0x20)
            ++begin;
        while (end > begin && static_cast<unsigned char>(text_[end - 1]) <= 0x20)
            --end;
        if (begin < end)
            appendText(out_, std::string_view(text_).substr(begin, end - begin));
        text_.clear();
    }

    void flushBlock() {
        if (out_.size() >= kStreamBlock) {
            sink_.write(out_);
            out_.clear();
        }
    }

    void appendName(std::string_view prefix, std::string_view local) {
        if (!prefix.empty()) {
            out_ += prefix;
            out_ += ':';
        }
        out_ += local;
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                             int attributeCount, int, const xmlChar** attributes) {
        StreamingCanonicalizer& self = of(context);
        if (self.gaveUp_)
            return;
        if (self.rootEnded_) {
            self.giveUp(context);
            return;
        }
        self.flushText();
        ++self.depth_;
        self.marks_.push_back(self.scope_.size());
        std::string& out = self.out_;
        out += '<';
        // An undeclared prefix stays part of the name, as the tree keeps it.
        self.appendName(chars(prefix), chars(localName));
        (void)uri;
        // Declarations in order of their prefixes, the default one first; one
        // the parent already made in the same way is left out.
        self.declared_.clear();
        for (int i = 0; i < namespaceCount; ++i) {
            const std::string_view name = chars(namespaces[2 * i]);
            const std::string_view href = chars(namespaces[2 * i + 1]);
            if (name == "xml")
                continue;
            bool known = false;
            for (auto it = self.scope_.rbegin(); it != self.scope_.rend(); ++it) {
                if (it->prefix == name) {
                    known = it->uri == href;
                    break;
                }
            }
            if (!known)
                self.declared_.push_back({name, href});
        }
        std::sort(self.declared_.begin(), self.declared_.end(),
                  [](const Binding& a, const Binding& b) { return a.prefix < b.prefix; });
        for (const Binding& binding : self.declared_) {
            out += binding.prefix.empty() ? " xmlns" : " xmlns:";
            out += binding.prefix;
            out += "=\"";
            appendAttributeValue(out, binding.uri);
            out += '"';
            self.scope_.push_back(binding);
        }
        // Attributes by namespace URI (none first), then by local name; one
        // with an undeclared prefix is named by it and has no URI.
        self.attributes_.clear();
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            StreamAttribute entry;
            entry.local = chars(attribute[0]);
            entry.prefix = chars(attribute[1]);
            entry.uri = chars(attribute[2]);
            if (!entry.prefix.empty() && attribute[2] == nullptr) {
                entry.whole = std::string(entry.prefix) + ":" + std::string(entry.local);
                entry.prefix = {};
            }
            const char* begin = reinterpret_cast<const char*>(attribute[3]);
            const char* end = reinterpret_cast<const char*>(attribute[4]);
            entry.value = std::string_view(begin, static_cast<std::size_t>(end - begin));
            // A value the parser copied holds its "&" as "&#38;", which the
            // tree's text turns back; any other reference the tree would keep
            // as an entity node.
            if (*end == '\0' && entry.value.find('&') != std::string_view::npos) {
                std::string decoded;
                for (std::size_t at = 0; at < entry.value.size();) {
                    if (entry.value[at] != '&') {
                        decoded += entry.value[at++];
                        continue;
                    }
                    if (entry.value.substr(at, 5) != "&#38;") {
                        self.giveUp(context);
                        return;
                    }
                    decoded += '&';
                    at += 5;
                }
                entry.decoded = std::move(decoded);
            }
            self.attributes_.push_back(std::move(entry));
        }
        if (self.attributes_.size() > 1) {
            std::sort(self.attributes_.begin(), self.attributes_.end(),
                      [](const StreamAttribute& a, const StreamAttribute& b) {
                          return a.uri != b.uri ? a.uri < b.uri : a.name() < b.name();
                      });
        }
        for (const StreamAttribute& attribute : self.attributes_) {
            out += ' ';
            self.appendName(attribute.prefix, attribute.name());
            out += "=\"";
            appendAttributeValue(out, attribute.text());
            out += '"';
        }
        out += '>';
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar*) {
        StreamingCanonicalizer& self = of(context);
        if (self.gaveUp_ || self.depth_ == 0)
            return;
        self.flushText();
        self.out_ += "</";
        self.appendName(chars(prefix), chars(localName));
        self.out_ += '>';
        self.scope_.resize(self.marks_.back());
        self.marks_.pop_back();
        if (--self.depth_ == 0)
            self.rootEnded_ = true;
        self.flushBlock();
    }

    static void characters(void* context, const xmlChar* text, int length) {
        StreamingCanonicalizer& self = of(context);
        if (!self.gaveUp_ && self.depth_ > 0)
            self.text_.append(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(length));
    }

    static void cdata(void* context, const xmlChar* text, int length) {
        StreamingCanonicalizer& self = of(context);
        if (self.gaveUp_ || self.depth_ == 0)
            return;
        const bool endedInCr = self.cdataEndedInCr_ && self.text_.empty();
        self.flushText();
        // The push parser hands CDATA on with its line ends as written, where
        // the tree's reader has made every CR LF and lone CR a line feed; a
        // CR LF may also be split between two calls.
        std::string_view block(reinterpret_cast<const char*>(text),
                               static_cast<std::size_t>(length));
        // Where the block stands in the file: a section handed on in parts
        // goes on where its last part ended; a new section does not.
        const xmlParserInput* input = static_cast<xmlParserCtxt*>(context)->input;
        std::optional<unsigned long> at;
        if (input != nullptr && input->base != nullptr && text >= input->base && text <= input->end)
            at = input->consumed + static_cast<unsigned long>(text - input->base);
        if (endedInCr && !block.empty() && block.front() == '\n') {
            if (!at || !self.cdataEnd_ || *at != *self.cdataEnd_) {
                if (!at) {
                    self.giveUp(context);
                    return;
                }
            } else {
                block.remove_prefix(1);
            }
        }
        self.cdataEndedInCr_ = !block.empty() && block.back() == '\r';
        self.cdataEnd_.reset();
        if (at)
            self.cdataEnd_ = *at + static_cast<unsigned long>(length);
        if (block.find('\r') == std::string_view::npos) {
            appendText(self.out_, block);
            return;
        }
        std::string lines;
        lines.reserve(block.size());
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (block[i] != '\r') {
                lines += block[i];
                continue;
            }
            lines += '\n';
            if (i + 1 < block.size() && block[i + 1] == '\n')
                ++i;
        }
        appendText(self.out_, lines);
    }

    static void comment(void* context, const xmlChar*) {
        StreamingCanonicalizer& self = of(context);
        if (!self.gaveUp_)
            self.flushText();
    }

    static void instruction(void* context, const xmlChar* target, const xmlChar* data) {
        StreamingCanonicalizer& self = of(context);
        if (self.gaveUp_ || self.depth_ == 0)
            return;
        self.flushText();
        self.out_ += "<?";
        self.out_ += chars(target);
        if (!chars(data).empty()) {
            self.out_ += ' ';
            self.out_ += chars(data);
        }
        self.out_ += "?>";
    }

    static void reference(void* context, const xmlChar*) { of(context).giveUp(context); }

    struct StreamAttribute {
        std::string_view uri;
        std::string_view prefix;
        std::string_view local;
        std::string_view value;
        std::optional<std::string> whole;    // "prefix:local" for an undeclared prefix
        std::optional<std::string> decoded;  // the value with its references turned back
        std::string_view name() const { return whole ? std::string_view(*whole) : local; }
        std::string_view text() const { return decoded ? std::string_view(*decoded) : value; }
    };

    CanonicalSink& sink_;
    std::string out_;
    std::string text_;
    std::vector<Binding> scope_;
    std::vector<std::size_t> marks_;
    std::vector<Binding> declared_;
    std::vector<StreamAttribute> attributes_;
    int depth_ = 0;
    bool rootEnded_ = false;
    bool gaveUp_ = false;
    bool cdataEndedInCr_ = false;
    std::optional<unsigned long> cdataEnd_;  // where the last CDATA part ended in the file
};

struct ParserFree {
    void operator()(xmlParserCtxt* parser) const {
        if (parser->myDoc != nullptr)
            xmlFreeDoc(parser->myDoc);
        parser->myDoc = nullptr;
        xmlFreeParserCtxt(parser);
    }
};

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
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

void streamCanonicalAndWrittenElement(CanonicalSink& canonical, CanonicalSink& written,
                                      const xmlNode* element) {
    std::string block;
    block.reserve(kStreamBlock + kStreamBlock / 4);
    std::string writtenBlock;
    writtenBlock.reserve(kStreamBlock + kStreamBlock / 4);
    Writer writer(block, &canonical);
    writer.alsoWrite(writtenBlock, written);
    writer.element(element);
    writer.flush();
}

bool detail::canonicalizeXmlFileStreaming(const std::filesystem::path& input,
                                          const std::filesystem::path& output) {
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(input, sizeError);
    if (sizeError || size > documents::kMaxDocumentFileSize)
        return false;
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(input.c_str(), "rb"));
    if (!file)
        return false;
    std::vector<char> chunk(256 * 1024);
    std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    // A byte-order mark decides the encoding on the tree's road only.
    if (got >= 3 && std::string_view(chunk.data(), 3) == "\xEF\xBB\xBF")
        return false;
    try {
        AtomicFileWriter out(output);
        WriterSink sink(out);
        StreamingCanonicalizer canonicalizer(sink);
        xmlSAXHandler handler{};
        xmlSAXVersion(&handler, 2);
        StreamingCanonicalizer::installInto(handler);
        documents::detail::XmlErrorCollector collector;
        documents::detail::ScopedXmlErrorRoute route(&collector);
        const int first = static_cast<int>(std::min<std::size_t>(got, 4));
        std::unique_ptr<xmlParserCtxt, ParserFree> parser(
            xmlCreatePushParserCtxt(&handler, nullptr, chunk.data(), first, input.c_str()));
        if (!parser)
            return false;
        xmlCtxtUseOptions(parser.get(), documents::kXmlReadOptions);
        parser->_private = &canonicalizer;
        documents::EntityGuard guard(parser.get());
        std::size_t offset = static_cast<std::size_t>(first);
        bool ended = false;
        while (!ended) {
            ended = got == 0;
            xmlParseChunk(parser.get(), chunk.data() + offset, static_cast<int>(got - offset),
                          ended ? 1 : 0);
            if (!parser->wellFormed || guard.refused() || parser->disableSAX != 0)
                return false;
            offset = 0;
            if (!ended) {
                got = std::fread(chunk.data(), 1, chunk.size(), file.get());
                if (got == 0 && std::ferror(file.get()))
                    return false;
            }
        }
        if (!canonicalizer.complete())
            return false;
        canonicalizer.finish();
        out.write("\r\n");
        out.commit();
        return true;
    } catch (const FileWriteError&) {
        throw CanonicalizationError("Не удалось записать файл " + output.string());
    }
}

void canonicalizeXmlFile(const std::filesystem::path& input, const std::filesystem::path& output) {
    if (detail::canonicalizeXmlFileStreaming(input, output))
        return;
    std::optional<documents::CustomsDocument> document;
    {
        // The file's bytes go as soon as the tree is read.
        const std::string bytes = documents::readDocumentFile(input);
        document.emplace(documents::parseCustomsDocument(bytes, input.string(), false));
    }
    // The canonical bytes go to the file block by block as they are made.
    try {
        AtomicFileWriter file(output);
        WriterSink sink(file);
        streamCanonicalElement(sink, document->root());
        file.write("\r\n");
        file.commit();
    } catch (const FileWriteError&) {
        throw CanonicalizationError("Не удалось записать файл " + output.string());
    }
}

}  // namespace kordon::signature

/*
 * Turns the octets of a customs document into a libxml2 tree with trimmed text, and looks up
 * elements in it by their prefixed names. A file is read within a size limit, parsed and trimmed;
 * when it holds text but no XML element, the octets go to the signed message opener and its result
 * is parsed the same way. That opener is the one piece of shared state, kept behind a mutex and to
 * be set before the first signed message is parsed. The tree walks follow the child, sibling and
 * parent links instead of recursing, so deep nesting costs no stack.
 */
#include "documents/CustomsDocument.h"

#include <libxml/parser.h>

#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <vector>

#include "base/TextCase.h"
#include "documents/XmlErrors.h"

namespace kordon::documents {

namespace {

// A static inside a function exists from its first use, so the opener can be set even while other
// static objects are being initialised.
std::mutex& openerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns the shared object itself: hold openerMutex() while reading or replacing it.
SignedMessageOpener& signedMessageOpener() {
    static SignedMessageOpener opener;
    return opener;
}

// Takes an unsigned char because octets of UTF-8 Cyrillic are 0x80 and above; as a signed char
// they would be negative and pass for blanks. Control characters count as blank as well.
bool isBlank(unsigned char c) {
    return c <= 0x20;
}

// Trims every text node of the element tree and drops those left empty.
void trimTextNodes(xmlNode* root) {
    // Walks in document order and changes the tree under its own feet, so the next node is always
    // worked out before the current one is freed. A null root does nothing.
    xmlNode* node = root;
    while (node != nullptr) {
        xmlNode* next = nullptr;
        // Only elements are entered. The children of an entity reference belong to the entity's
        // declaration, and following them would lead out of this tree.
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            next = node->children;
        }
        // CDATA sections have a type of their own and keep their blanks here; elementText trims
        // them when the text is read.
        if (node->type == XML_TEXT_NODE) {
            const auto* content = reinterpret_cast<const unsigned char*>(node->content);
            std::string_view text =
                content != nullptr ? std::string_view(reinterpret_cast<const char*>(content)) : "";
            std::size_t begin = 0;
            std::size_t end = text.size();
            while (begin < end && isBlank(static_cast<unsigned char>(text[begin])))
                ++begin;
            while (end > begin && isBlank(static_cast<unsigned char>(text[end - 1])))
                --end;
            if (begin == end) {
                // Step past it first, then drop it.
                xmlNode* after = node;
                // The links of a freed node can't be read, so the successor is found now: the
                // nearest of the node and its ancestors below root that has a next sibling. In
                // <a><b> </b><c/></a> the blank has none, the climb stops at b, and the walk goes
                // on at c.
                while (after != nullptr && after != root && after->next == nullptr)
                    after = after->parent;
                xmlNode* following = (after == nullptr || after == root) ? nullptr : after->next;
                xmlUnlinkNode(node);
                xmlFreeNode(node);
                node = following;
                continue;
            }
            if (begin != 0 || end != text.size()) {
                // The view points into the node's own content, which the call below replaces,
                // hence the copy.
                std::string trimmed(text.substr(begin, end - begin));
                xmlNodeSetContentLen(node, reinterpret_cast<const xmlChar*>(trimmed.data()),
                                     static_cast<int>(trimmed.size()));
            }
        }
        // With nothing to enter, the walk takes the next sibling, or that of the nearest ancestor
        // having one. Reaching root ends it, so siblings of root are never touched.
        if (next == nullptr) {
            xmlNode* up = node;
            while (up != nullptr && up != root && up->next == nullptr)
                up = up->parent;
            next = (up == nullptr || up == root) ? nullptr : up->next;
        }
        node = next;
    }
}

std::string describeError(const detail::XmlErrorRecord& error, const std::string& sourceName) {
    std::ostringstream text;
    text << "Ошибка чтения XML-файла " << sourceName << ": " << error.message << " (строка "
         << error.line << ", позиция " << error.column << ")";
    return text.str();
}

// Tells a file with some content from an empty or blank one, which must not be handed to the
// signed message opener.
bool hasVisibleText(std::string_view bytes) {
    for (char c : bytes) {
        if (!isBlank(static_cast<unsigned char>(c)))
            return true;
    }
    return false;
}

// When doc is null, error says why the parse failed.
struct ParseOutcome {
    XmlDocPtr doc;
    detail::XmlErrorRecord error;
};

ParseOutcome parseXml(std::string_view bytes, const std::string& sourceName) {
    // A UTF-8 byte-order mark decides over the declaration's encoding.
    const char* forcedEncoding = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? "UTF-8" : nullptr;
    // The loader drops every text node that is blank (trimTextNodes), so the
    // parser may leave out the blanks between elements from the start: half
    // the nodes of an indented document are never made and never freed.
    // libxml2 drops only a run of blanks that a tag follows and no text
    // precedes, a whole blank node, unless a DTD declares the element's
    // content; then (never so for a customs document) it reads again with
    // every blank.
    XmlRead read = readXml(bytes, sourceName, forcedEncoding, XML_PARSE_NOBLANKS);
    // A document with a DTD is read a second time, and both the tree and the error then come from
    // that second read.
    if (read.doc && (read.doc->intSubset != nullptr || read.doc->extSubset != nullptr))
        read = readXml(bytes, sourceName, forcedEncoding);
    return {std::move(read.doc), std::move(read.error)};
}

}  // namespace

// The check looks at the member, since the parameter has been moved from by then. Once
// constructed, a document has a root element, which the lookups start from.
CustomsDocument::CustomsDocument(XmlDocPtr doc, bool fromSignedMessage)
    : doc_(std::move(doc)), fromSignedMessage_(fromSignedMessage) {
    if (!doc_ || root() == nullptr)
        throw DocumentError("XML-документ не содержит элементов");
}

// Gives the last match in document order, not the first, and null when there is none. The element
// belongs to the document's tree.
xmlNode* CustomsDocument::find(std::string_view name) const {
    return findElementByName(root(), name);
}

bool CustomsDocument::has(std::string_view name) const {
    return hasElementNamed(root(), name);
}

// A missing element and an empty one both give an empty string; has() tells them apart.
std::string CustomsDocument::text(std::string_view name) const {
    const xmlNode* element = find(name);
    return element != nullptr ? elementText(element) : std::string();
}

// Replaces the opener for the whole process. A parse that has already taken its copy finishes with
// the old one; an empty opener makes signed messages fail with DocumentError.
void setSignedMessageOpener(SignedMessageOpener opener) {
    std::lock_guard lock(openerMutex());
    signedMessageOpener() = std::move(opener);
}

// The limit is checked twice: on the reported size, to refuse a large file before reading it, and
// on the octets as they arrive, since the size may be unavailable or the file may grow meanwhile.
std::string readDocumentFile(const std::filesystem::path& file) {
    const auto tooLarge = [&file] {
        return DocumentError("Файл " + file.string() + " больше " +
                             std::to_string(kMaxDocumentFileSize >> 20) +
                             " МБ: такой документ не читается");
    };
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > kMaxDocumentFileSize)
        throw tooLarge();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw DocumentError("Не удалось открыть файл " + file.string());
    std::string bytes;
    // On an error file_size returns the largest possible value, which must not reach reserve.
    if (!error)
        bytes.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    // The last read comes up short and sets the stream's fail state, yet its octets still count,
    // so they are appended before the loop tests the stream again. A file of 100000 octets arrives
    // as 65536 and then 34464; an empty one gives an empty string.
    while (in) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (bytes.size() + got > kMaxDocumentFileSize)
            throw tooLarge();
        bytes.append(chunk, got);
    }
    // Reaching the end of the file also leaves the stream failed; only bad() marks a real read
    // error.
    if (in.bad())
        throw DocumentError("Не удалось прочитать файл " + file.string());
    return bytes;
}

// The flag passed to CustomsDocument records the way taken: false for octets that were XML
// themselves, true for the content of a signed message.
CustomsDocument parseCustomsDocument(std::string_view bytes, const std::string& sourceName,
                                     bool allowSignedMessage) {
    ParseOutcome outcome = parseXml(bytes, sourceName);
    if (outcome.doc) {
        trimTextNodes(xmlDocGetRootElement(outcome.doc.get()));
        return CustomsDocument(std::move(outcome.doc), false);
    }
    // Text but no element: a Base64 signed message; its content is the document.
    bool noElement = outcome.error.code == XML_ERR_DOCUMENT_EMPTY && hasVisibleText(bytes);
    // libxml2 gives XML_ERR_DOCUMENT_EMPTY when no "<" starts the document, as with Base64. Broken
    // XML has other codes, so it is reported with its line and column and never tried as a signed
    // message.
    if (!noElement || !allowSignedMessage)
        throw DocumentError(describeError(outcome.error, sourceName));
    SignedMessageOpener opener;
    {
        // The opener is copied under the lock and called outside it: a slow one holds up no other
        // thread, and one that itself parses a document or sets the opener does not deadlock.
        std::lock_guard lock(openerMutex());
        opener = signedMessageOpener();
    }
    // Calling an empty std::function would throw std::bad_function_call instead of a DocumentError
    // naming the file.
    if (!opener) {
        throw DocumentError("Файл " + sourceName +
                            " не содержит XML-элементов, а подписанные сообщения открыть нечем");
    }
    std::string content = opener(std::string(bytes));
    // The content is parsed but never opened again, so a signed message inside a signed message
    // ends in DocumentError.
    ParseOutcome inner = parseXml(content, sourceName);
    if (!inner.doc)
        throw DocumentError(describeError(inner.error, sourceName));
    trimTextNodes(xmlDocGetRootElement(inner.doc.get()));
    return CustomsDocument(std::move(inner.doc), true);
}

CustomsDocument loadCustomsDocument(const std::filesystem::path& file) {
    return parseCustomsDocument(readDocumentFile(file), file.string());
}

// Uses the prefix as the document writes it, not the namespace URI. An element in a default
// namespace has no prefix and gives its local name alone.
std::string qualifiedName(const xmlNode* element) {
    std::string name;
    if (element->ns != nullptr && element->ns->prefix != nullptr) {
        name = reinterpret_cast<const char*>(element->ns->prefix);
        name += ':';
    }
    if (element->name != nullptr)
        name += reinterpret_cast<const char*>(element->name);
    return name;
}

namespace {

// Compares without building the joined name. The size test comes first: it keeps the index of the
// colon in range and stops prefix and local part from overlapping. For "ab:Name" the sizes are 7 =
// 2 + 1 + 4. An element without a prefix matches only a name equal to its local name, so <Name> is
// not "ab:Name".
bool hasQualifiedName(const xmlNode* element, std::string_view sought) {
    std::string_view local =
        element->name != nullptr ? reinterpret_cast<const char*>(element->name) : "";
    if (element->ns != nullptr && element->ns->prefix != nullptr) {
        std::string_view prefix = reinterpret_cast<const char*>(element->ns->prefix);
        return sought.size() == prefix.size() + 1 + local.size() && sought.starts_with(prefix) &&
               sought[prefix.size()] == ':' && sought.ends_with(local);
    }
    return sought == local;
}

}  // namespace

// Each later match replaces the earlier one, and the inside of a match is not searched. In
// <r><n>1</n><n>2<n>3</n></n></r> the name n gives the element holding 2. The start element itself
// may match, and its siblings are not looked at.
xmlNode* findElementByName(const xmlNode* start, std::string_view sought) {
    if (start == nullptr)
        return nullptr;
    xmlNode* result = nullptr;
    auto* node = const_cast<xmlNode*>(start);
    while (node != nullptr) {
        xmlNode* next = nullptr;
        if (node->type == XML_ELEMENT_NODE) {
            if (hasQualifiedName(node, sought)) {
                result = node;
            } else {
                next = node->children;
            }
        }
        if (next == nullptr) {
            xmlNode* up = node;
            while (up != nullptr && up != start && up->next == nullptr)
                up = up->parent;
            next = (up == nullptr || up == start) ? nullptr : up->next;
        }
        node = next;
    }
    return result;
}

// Stops at the first match, which suffices for a yes or no: the answer is true exactly when
// findElementByName would find something.
bool hasElementNamed(const xmlNode* start, std::string_view sought) {
    for (const xmlNode* node = start; node != nullptr;) {
        if (node->type == XML_ELEMENT_NODE && hasQualifiedName(node, sought))
            return true;
        const xmlNode* next = node->type == XML_ELEMENT_NODE ? node->children : nullptr;
        if (next == nullptr) {
            const xmlNode* up = node;
            while (up != nullptr && up != start && up->next == nullptr)
                up = up->parent;
            next = (up == nullptr || up == start) ? nullptr : up->next;
        }
        node = next;
    }
    return false;
}

namespace {

// A sought name split once, ahead of the walk. The views point into the caller's strings, which
// must outlive the search.
struct SoughtName {
    std::string_view whole;   // as written, what an element without a prefix is named
    std::string_view prefix;  // before the first ":", empty for a name without one
    std::string_view local;
};

// Strict: a node is not within itself. The cost grows with the depth of the node.
bool isWithin(const xmlNode* node, const xmlNode* ancestor) {
    for (const xmlNode* at = node->parent; at != nullptr; at = at->parent) {
        if (at == ancestor)
            return true;
    }
    return false;
}

}  // namespace

// Finds in one walk what findElementByName would find for each name separately. The result runs
// parallel to qualifiedNames, with null where nothing matched.
std::vector<xmlNode*> findElementsByNames(const xmlNode* start,
                                          std::span<const std::string_view> qualifiedNames) {
    std::vector<xmlNode*> found(qualifiedNames.size(), nullptr);
    if (start == nullptr)
        return found;
    std::vector<SoughtName> sought;
    sought.reserve(qualifiedNames.size());
    for (std::string_view name : qualifiedNames) {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos)
            sought.push_back({name, {}, name});
        else
            sought.push_back({name, name.substr(0, colon), name.substr(colon + 1)});
    }
    // Every element in document order. A match nested in the last match of
    // the same name is one that findElementByName never reaches: it stops
    // descending there, and in document order a later match outside it would
    // have replaced it first.
    auto* node = const_cast<xmlNode*>(start);
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            const std::string_view local =
                node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
            const std::string_view prefix = node->ns != nullptr && node->ns->prefix != nullptr
                                                ? reinterpret_cast<const char*>(node->ns->prefix)
                                                : std::string_view();
            // The loop goes on after a match, because the same name may be listed twice and each
            // place gets its own answer.
            for (std::size_t i = 0; i < sought.size(); ++i) {
                const bool match = prefix.empty()
                                       ? sought[i].whole == local
                                       : sought[i].prefix == prefix && sought[i].local == local;
                if (!match)
                    continue;
                // With <n>1</n><n>2<n>3</n></n> the slot takes the first n, then the second, and
                // keeps it when the third turns out to lie inside.
                if (found[i] == nullptr || !isWithin(node, found[i]))
                    found[i] = node;
            }
        }
        // Unlike findElementByName, the walk enters matched elements too: the other names may lie
        // inside them.
        xmlNode* next = node->type == XML_ELEMENT_NODE ? node->children : nullptr;
        if (next == nullptr) {
            xmlNode* up = node;
            while (up != nullptr && up != start && up->next == nullptr)
                up = up->parent;
            next = (up == nullptr || up == start) ? nullptr : up->next;
        }
        node = next;
    }
    return found;
}

// Joins the element's own text and CDATA and leaves out the text of child elements:
// <a>1<b>2</b>3</a> gives "13". In a trimmed tree the pieces have already lost their outer blanks,
// so "x " and " y" around a child join as "xy". The element must not be null.
std::string elementText(const xmlNode* element) {
    std::string text;
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content != nullptr) {
            text += reinterpret_cast<const char*>(child->content);
        }
    }
    return std::string(trimBlanks(text));
}

}  // namespace kordon::documents

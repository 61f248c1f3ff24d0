#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "documents/CustomsDocument.h"

namespace kordon::signature {

// A fragment that cannot be canonicalized (unreadable, not well-formed, with
// references to entities of its own DTD) or whose output cannot be written.
class CanonicalizationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The canonical bytes of a document read by the load rule: no declaration,
// no comments, CDATA as escaped text, attributes and namespace declarations
// in canonical order, start and end tags for every element. Where the
// signer's fragments can differ, the bytes are those of Canonical XML 1.0
// without comments, so the receiving side computes the same digest.
std::string canonicalForm(const documents::CustomsDocument& document);

// The canonical bytes of `element` taken as the root of a document of its
// own: only the declarations it and its descendants carry are in scope. For
// a tree read by the load rule, or built by the signer and written without
// indentation, these are the bytes canonicalizeXmlFile gives for the written
// file, without reading it back. Throws CanonicalizationError for entity
// references.
std::string canonicalElement(const xmlNode* element);
// The same bytes appended to `out`.
void appendCanonicalElement(std::string& out, const xmlNode* element);

// Where canonical bytes go as they are made: a digest, a file.
class CanonicalSink {
public:
    virtual ~CanonicalSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// A sink over anything with write(std::string_view): a file writer, a block
// file.
template <class Writer>
class WriterSink final : public CanonicalSink {
public:
    explicit WriterSink(Writer& writer) : writer_(writer) {}
    void write(std::string_view bytes) override { writer_.write(bytes); }

private:
    Writer& writer_;
};

// The bytes of canonicalElement handed to `sink` in blocks of some tens of
// kilobytes as they are made, never held whole.
void streamCanonicalElement(CanonicalSink& sink, const xmlNode* element);

// The bytes of streamCanonicalElement to `canonical` and, in the same walk of
// the tree, the element's written form (those of streamXmlElement) to
// `written`, each in blocks of some tens of kilobytes as they are made. The
// element's document names its encoding (see signature::written).
void streamCanonicalAndWrittenElement(CanonicalSink& canonical, CanonicalSink& written,
                                      const xmlNode* element);

// Reads `input` (UTF-8 XML written by the signer), writes its canonical bytes
// followed by CR LF to `output`, replacing it whole or not at all. Throws
// DocumentError for an input that cannot be read, CanonicalizationError for
// everything else.
void canonicalizeXmlFile(const std::filesystem::path& input, const std::filesystem::path& output);

namespace detail {
// The road canonicalizeXmlFile takes first: the bytes made while the file is
// parsed, without a tree. False, leaving `output` as it was, for a file it
// leaves to the tree's road (see canonicalizeXmlFile); true when written.
bool canonicalizeXmlFileStreaming(const std::filesystem::path& input,
                                  const std::filesystem::path& output);
}  // namespace detail

}  // namespace kordon::signature

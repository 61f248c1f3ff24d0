// The outside canonicalizer: Canonical XML 1.0 without comments of the input
// file, written to the output file followed by CR LF (the form the signer's
// digest step expects of both canonicalizers). Usage: CanonXmlWF2 IN OUT.
// Exit code 0 on success, 1 on a usage error, 2 when the input is refused or
// the output cannot be written; the reason goes to stderr.
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "base/AtomicFile.h"
#include "documents/XmlReading.h"

namespace {

// The first error the reader reports, for the message on stderr.
struct FirstError {
    std::string text;
    static void handler(void* context, xmlErrorPtr error) {
        auto* self = static_cast<FirstError*>(context);
        if (self == nullptr || error == nullptr || !self->text.empty() ||
            error->level < XML_ERR_ERROR)
            return;
        self->text = error->message != nullptr ? error->message : "XML error";
        while (!self->text.empty() && (self->text.back() == '\n' || self->text.back() == '\r')) {
            self->text.pop_back();
        }
        self->text += " (line " + std::to_string(error->line) + ", column " +
                      std::to_string(error->int2) + ")";
    }
};

int refuse(const std::string& text) {
    std::cerr << "canonxml: " << text << "\n";
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: CanonXmlWF2 INPUT OUTPUT\n";
        return 1;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];

    // Never the network, no external entities or DTDs, and a document that
    // declares entities is refused before any is expanded.
    kordon::documents::XmlRead read = kordon::documents::readXmlFile(input);
    if (!read.doc) {
        return refuse(input + ": " + read.error.message + " (line " +
                      std::to_string(read.error.line) + ", column " +
                      std::to_string(read.error.column) + ")");
    }
    kordon::documents::XmlDocPtr doc = std::move(read.doc);
    FirstError error;
    xmlSetStructuredErrorFunc(&error, &FirstError::handler);

    std::unique_ptr<xmlOutputBuffer, decltype(&xmlOutputBufferClose)> buffer(
        xmlAllocOutputBuffer(nullptr), &xmlOutputBufferClose);
    if (!buffer)
        return refuse("out of memory");
    if (xmlC14NDocSaveTo(doc.get(), nullptr, XML_C14N_1_0, nullptr, 0, buffer.get()) < 0) {
        return refuse(input + ": " + (error.text.empty() ? "cannot be canonicalized" : error.text));
    }
    const xmlChar* content = xmlOutputBufferGetContent(buffer.get());
    std::string bytes(reinterpret_cast<const char*>(content), xmlOutputBufferGetSize(buffer.get()));
    bytes += "\r\n";

    // The output is replaced whole or not at all.
    try {
        kordon::writeFileAtomically(output, bytes);
    } catch (const kordon::FileWriteError&) {
        return refuse("cannot write " + output.string());
    }
    return 0;
}

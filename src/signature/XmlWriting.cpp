#include "signature/XmlWriting.h"

#include <libxml/globals.h>
#include <libxml/xmlsave.h>

#include <fstream>
#include <stdexcept>

namespace kordon {

std::string serializeXmlDocument(xmlDoc* doc, bool declaration, bool layout) {
    const char* encoding =
        doc->encoding != nullptr ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
    std::string out;
    if (declaration)
        out = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>" +
              (layout ? "\r\n" : "");
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr)
        throw std::runtime_error("out of memory while writing XML");
    int options = XML_SAVE_NO_DECL | (layout ? XML_SAVE_FORMAT : 0);
    const char* previousIndent = xmlTreeIndentString;
    if (layout)
        xmlTreeIndentString = "\t";
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, encoding, options);
    if (save == nullptr) {
        xmlTreeIndentString = previousIndent;
        xmlBufferFree(buffer);
        throw std::runtime_error(std::string("no encoder for ") + encoding);
    }
    for (xmlNode* node = doc->children; node != nullptr; node = node->next) {
        if (node->type == XML_DTD_NODE)
            continue;
        xmlSaveTree(save, node);
        xmlSaveFlush(save);
        if (layout)
            xmlBufferCCat(buffer, "\n");
    }
    xmlSaveClose(save);
    xmlTreeIndentString = previousIndent;
    std::string body(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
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

void writeFileWhole(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path part = file;
    part += ".part";
    {
        std::ofstream stream(part, std::ios::binary | std::ios::trunc);
        if (!stream)
            throw std::runtime_error("Не удалось создать файл " + part.string());
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.close();
        if (!stream) {
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            throw std::runtime_error("Не удалось записать файл " + part.string());
        }
    }
    std::filesystem::rename(part, file);
}

}  // namespace kordon

#include "signature/StbCryptText.h"

#include <libxml/tree.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/Base64.h"
#include "certificates/CertificateText.h"
#include "documents/XmlChars.h"
#include "signature/XmlWriting.h"

namespace kordon::signature {

namespace fs = std::filesystem;

std::optional<std::string> stbCryptText(const documents::CustomsDocument& source,
                                        documents::DocumentKind kind, const std::string& id,
                                        const std::string& signerComment) {
    documents::XmlDocPtr doc;
    const documents::DocumentKindFacts& facts = documents::kindFacts(kind);
    const bool ownRoot = documents::keepsOwnRoot(kind);
    const bool rootCopy = facts.signedForm == documents::SignedForm::RootCopy;
    if (ownRoot) {
        doc.reset(xmlCopyDoc(source.xml(), 1));
        if (facts.fragmentId == documents::FragmentId::SetFromFileName) {
            xmlNode* info = documents::findElementByName(xmlDocGetRootElement(doc.get()),
                                                         std::string(facts.signedFragment));
            if (info == nullptr)
                return std::nullopt;
            xmlSetProp(info, documents::xmlChars("ID"), documents::xmlChars(id.c_str()));
        }
    } else {
        doc.reset(xmlNewDoc(documents::xmlChars("1.0")));
        xmlNode* declarant =
            xmlNewDocNode(doc.get(), nullptr, documents::xmlChars("Declarant"), nullptr);
        xmlSetProp(declarant, documents::xmlChars("ID"), documents::xmlChars(id.c_str()));
        xmlAddChild(declarant, xmlDocCopyNode(source.root(), doc.get(), 1));
        xmlDocSetRootElement(doc.get(), declarant);
    }
    if (doc->encoding != nullptr)
        xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(documents::xmlChars("UTF-8"));
    if (!rootCopy)
        xmlAddChild(reinterpret_cast<xmlNode*>(doc.get()),
                    xmlNewDocComment(doc.get(), documents::xmlChars(signerComment.c_str())));
    std::string text = serializeXmlDocument(doc.get(), true, true);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    for (std::size_t at = text.find(declaration); at != std::string::npos;
         at = text.find(declaration, at))
        text.erase(at, declaration.size());
    if (!ownRoot) {
        std::string root = documents::envelopeRootName(kind);
        text = "<" + root + ">" + text + "</" + root + ">";
    }
    return text;
}

std::string stbCryptKeyIdentifier(const crypto::StoredCertificate& certificate) {
    std::string base64 = certificates::certificateKeyIdentifier(certificate);
    if (base64.empty())
        return {};
    try {
        return certificates::hexInGroups(decodeBase64(base64));
    } catch (const Base64Error&) {
        return {};
    }
}

std::string stbCryptLogName(std::chrono::system_clock::time_point moment) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[64];
    std::snprintf(name, sizeof name, "STBCrypt-%02d.%02d.%04d.log", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
    return name;
}

fs::path stbCryptLogFile(const InstallDir& installDir, const Clock& clock) {
    return installDir.tempFolder() / stbCryptLogName(clock.now());
}

std::string stbCryptNumberComments(const documents::CustomsDocument& source) {
    std::string text;
    for (xmlNode* node = source.xml()->children; node != nullptr; node = node->next) {
        if (node->type != XML_COMMENT_NODE || node->content == nullptr)
            continue;
        std::string comment(reinterpret_cast<const char*>(node->content));
        for (const char* marker : {"NOM_REG", "OUTNUMBER"}) {
            if (comment.find(marker) != std::string::npos)
                text += "<!--" + comment + "-->";
        }
    }
    return text;
}

}  // namespace kordon::signature

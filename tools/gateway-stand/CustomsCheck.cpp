#include "gateway-stand/CustomsCheck.h"

#include <libxml/parser.h>

#include "crypto/Cms.h"
#include "gateway-stand/DocumentInspector.h"
#include "gateway-stand/SignatureCheck.h"
#include "gateway-stand/XmlTools.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon::stand {

SchemaCache::~SchemaCache() {
    for (auto& [path, schema] : schemas_)
        xmlSchemaFree(schema);
}

namespace {

void collectErrors(void* sink, const xmlError* error) {
    auto* messages = static_cast<std::vector<std::string>*>(sink);
    if (!error || messages->size() >= 50)
        return;
    std::string message = error->message ? error->message : "ошибка";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (error->line > 0)
        message += " (строка " + std::to_string(error->line) + ")";
    messages->push_back(message);
}

void structuredErrors(void* sink, xmlErrorPtr error) {
    collectErrors(sink, error);
}

}  // namespace

xmlSchemaPtr SchemaCache::get(const std::string& relativePath, std::string& error) {
    std::lock_guard lock(mutex_);
    error.clear();
    if (auto it = schemas_.find(relativePath); it != schemas_.end())
        return it->second;
    auto file = folder_ / relativePath;
    if (!std::filesystem::is_regular_file(file))
        return nullptr;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(file.string().c_str());
    std::vector<std::string> messages;
    xmlSchemaSetParserStructuredErrors(parser, structuredErrors, &messages);
    xmlSchemaPtr schema = parser ? xmlSchemaParse(parser) : nullptr;
    xmlSchemaFreeParserCtxt(parser);
    if (!schema) {
        error = "Схема " + relativePath + " не загружается" +
                (messages.empty() ? std::string() : ": " + messages.front());
        return nullptr;
    }
    schemas_[relativePath] = schema;
    return schema;
}

namespace {

ControlEntry entry(const std::string& section, const std::string& field, const std::string& code,
                   const std::string& text) {
    ControlEntry e;
    e.type = "0";
    e.section = section;
    e.field = field;
    e.code = code;
    e.text = text;
    return e;
}

bool isSignature(const xmlNode* node) {
    return node->ns && node->ns->href &&
           reinterpret_cast<const char*>(node->ns->href) == signature::xmldsig::kDsigNamespace &&
           std::string_view(reinterpret_cast<const char*>(node->name)) == "Signature";
}

// The customs document without its signature envelope: the element inside
// `Declarant`, or the root with its Signature taken out.
documents::XmlDocPtr contentDocument(xmlDoc* signedDoc) {
    xmlNode* root = xmlDocGetRootElement(signedDoc);
    xmlNode* content = root;
    for (xmlNode* child : childElements(root))
        if (documents::qualifiedName(child) == "Declarant") {
            auto inner = childElements(child);
            if (!inner.empty())
                content = inner.front();
        }
    documents::XmlDocPtr copy(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNode* node = xmlDocCopyNode(content, copy.get(), 1);
    if (!node)
        return nullptr;
    xmlDocSetRootElement(copy.get(), node);
    for (xmlNode* child : childElements(node))
        if (isSignature(child)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
    xmlReconciliateNs(copy.get(), node);
    return copy;
}

}  // namespace

std::vector<ControlEntry> customsCheck(const CheckInput& input) {
    std::vector<ControlEntry> entries;
    std::string body = input.body;
    if (input.isCms) {
        // The message is read and its signature checked by the program's own
        // reader; the content then goes through the same checks as XML.
        std::string problem;
        std::optional<crypto::cms::SignedMessage> message = readCmsBody(input.body, &problem);
        if (!message) {
            entries.push_back(
                entry("Подпись ЭЦП", "CMS", "ЭЦП.01", "Сообщение CMS не читается: " + problem));
            return entries;
        }
        if (message->signers().size() != 1) {
            entries.push_back(entry("Подпись ЭЦП", "CMS", "ЭЦП.02",
                                    "Сообщение CMS должно иметь одного подписанта, а имеет " +
                                        std::to_string(message->signers().size())));
            return entries;
        }
        const crypto::cms::SignerCheck check = crypto::cms::verifySigner(*message, 0);
        if (!check.valid) {
            entries.push_back(entry("Подпись ЭЦП", "CMS", "ЭЦП.19",
                                    "Подпись сообщения CMS неверна: " + check.problem));
            return entries;
        }
        if (input.trustedAuthorities) {
            auto certificate = checkSignerCertificate(check.certificate, *input.trustedAuthorities,
                                                      input.now, input.userUnp);
            for (const auto& p : certificate.problems)
                entries.push_back(entry("Сертификат подписанта", p.field, p.code, p.text));
        }
        body = toString(*message->content());
    }
    std::string error;
    documents::XmlDocPtr doc = parseXml(body, error);
    if (!doc) {
        entries.push_back(
            entry("Документ", "", "ФЛК.01", "Документ не является корректным XML: " + error));
        return entries;
    }
    if (!input.isCms) {
        auto signature = checkXmlSignature(
            body, doc.get(), {"gc:DeclarantInfo", "RequestInfo", "report_by:DeclarantInfo"});
        for (const auto& p : signature.problems)
            entries.push_back(entry("Подпись ЭЦП", p.field, p.code, p.text));
        if (!signature.signerCertificate.empty() && input.trustedAuthorities) {
            auto certificate = checkSignerCertificate(
                signature.signerCertificate, *input.trustedAuthorities, input.now, input.userUnp);
            for (const auto& p : certificate.problems)
                entries.push_back(entry("Сертификат подписанта", p.field, p.code, p.text));
        }
    }

    // Structure of the content against its schema, where the stand has one.
    documents::XmlDocPtr content = contentDocument(doc.get());
    if (!content || !input.schemas)
        return entries;
    const std::string schemaPath = inspectDocument(body, false).schema;
    if (schemaPath.empty())
        return entries;
    xmlSchemaPtr schema = input.schemas->get(schemaPath, error);
    if (!schema) {
        if (!error.empty())
            entries.push_back(entry("Структура документа", "", "ФЛК.02", error));
        return entries;
    }
    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema);
    std::vector<std::string> messages;
    xmlSchemaSetValidStructuredErrors(validator, structuredErrors, &messages);
    int rc = xmlSchemaValidateDoc(validator, content.get());
    xmlSchemaFreeValidCtxt(validator);
    if (rc != 0) {
        if (messages.empty())
            messages.push_back("документ не соответствует схеме " + schemaPath);
        for (const auto& message : messages)
            entries.push_back(entry("Структура документа", schemaPath, "ФЛК.03",
                                    "Файл XML не соответствует схеме: " + message));
    }
    return entries;
}

}  // namespace kordon::stand

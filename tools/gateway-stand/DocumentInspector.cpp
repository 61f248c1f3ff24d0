#include "gateway-stand/DocumentInspector.h"

#include "base/Base64.h"
#include "documents/StructureControl.h"
#include "gateway-stand/XmlTools.h"

namespace kordon::stand {

std::string edTypeOfKind(documents::DocumentKind kind) {
    switch (kind) {
        case documents::DocumentKind::GoodsDeclaration:
            return "ЭГТД";
        case documents::DocumentKind::StatisticalDeclaration:
            return "ЭСД";
        case documents::DocumentKind::CustomsValueForm1:
        case documents::DocumentKind::CustomsValueForm2:
            return "ДТС";
        case documents::DocumentKind::DeclarationCorrection:
            return "ЭКДТ";
        case documents::DocumentKind::TransitDeclaration:
            return "ТД";
        case documents::DocumentKind::PreliminaryInformation:
            return "ЭПИ";
        case documents::DocumentKind::GuaranteeCertificate:
            return "ГС";
        case documents::DocumentKind::ReleaseApplication:
            return "ЭЗВТ";
        case documents::DocumentKind::RevocationRequest:
            return "ОТЗЫВ";
        // The journal knows ЭПД packages by this type: their viewer and
        // extraction are offered on it, revocation is not.
        case documents::DocumentKind::ArchiveRequest:
        case documents::DocumentKind::ArchiveRequirement:
            return "БД44";
        case documents::DocumentKind::Report:
            return "БД44";
        default:
            return "НЕИЗВЕСТНЫЙ";
    }
}

bool kindNeedsCustomsPost(documents::DocumentKind kind) {
    return kind != documents::DocumentKind::RevocationRequest &&
           kind != documents::DocumentKind::ArchiveRequest &&
           kind != documents::DocumentKind::ArchiveRequirement;
}

bool kindIsDeclaration(documents::DocumentKind kind) {
    return kind == documents::DocumentKind::GoodsDeclaration ||
           kind == documents::DocumentKind::DeclarationCorrection ||
           kind == documents::DocumentKind::TransitDeclaration ||
           kind == documents::DocumentKind::ReleaseApplication;
}

bool isValueDeclaration(documents::DocumentKind kind) {
    return kind == documents::DocumentKind::CustomsValueForm1 ||
           kind == documents::DocumentKind::CustomsValueForm2;
}

std::optional<std::string> cmsContent(const std::string& body) {
    std::optional<crypto::cms::SignedMessage> message = readCmsBody(body);
    if (!message || !message->content())
        return std::nullopt;
    return toString(*message->content());
}

std::optional<crypto::cms::SignedMessage> readCmsBody(const std::string& body,
                                                      std::string* problem) {
    try {
        if (!body.empty() && body[0] == 0x30)
            return crypto::cms::SignedMessage::read(toBytes(body));
        return crypto::cms::SignedMessage::readBase64(body);
    } catch (const crypto::cms::CmsError& error) {
        if (problem)
            *problem = error.what();
        return std::nullopt;
    }
}

namespace {

struct KindAndSchema {
    documents::DocumentKind kind = documents::DocumentKind::NotRecognised;
    std::string schema;
};

// The program's kind detection and schema selection. The statistical
// declaration's schema follows the version that very document names; one
// that names none gets the general schema.
KindAndSchema detectKindAndSchema(const documents::CustomsDocument& document) {
    documents::DetectedKind detected = documents::detectKind(document);
    detected.statVersion = detected.statVersion.value_or("");
    KindAndSchema result;
    result.kind = detected.kind;
    result.schema =
        documents::selectSchema(detected, document, {}, documents::SchemaUse::SigningRun)
            .generic_string();
    return result;
}

std::optional<int> readNumber(const std::string& text) {
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

int countGoodsItems(const xmlNode* node) {
    static const std::string suffix = "GoodsItemDetails";
    int count = 0;
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        std::string name = reinterpret_cast<const char*>(node->name);
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++count;
        else
            count += countGoodsItems(node->children);
    }
    return count;
}

// Graph 5 of a declaration: the number of goods.
std::optional<int> goodsCount(const documents::CustomsDocument& document,
                              documents::DocumentKind kind) {
    switch (kind) {
        case documents::DocumentKind::RevocationRequest:
        case documents::DocumentKind::ArchiveRequest:
        case documents::DocumentKind::ArchiveRequirement:
        case documents::DocumentKind::GuaranteeCertificate:
        case documents::DocumentKind::Report:
        case documents::DocumentKind::Error:
        case documents::DocumentKind::NotRecognised:
            return std::nullopt;
        default:
            break;
    }
    for (const char* name :
         {"casdo:GoodsQuantity", "casdo:GDCGoodsQuantity", "stat:TotalGoodsNumber"}) {
        auto all = findAllByName(document.root(), name);
        if (!all.empty())
            if (auto n = readNumber(documents::elementText(all.front())))
                return n;
    }
    int count = countGoodsItems(document.root()->children);
    return count > 0 ? std::optional<int>(count) : std::nullopt;
}

std::string attributeText(const xmlNode* element, const char* name) {
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

}  // namespace

DocumentFacts inspectDocument(const std::string& body, bool cmsHeader) {
    DocumentFacts facts;
    facts.xml = body;
    if (cmsHeader) {
        auto content = cmsContent(body);
        if (!content) {
            facts.problem = "Документ не является подписанным сообщением CMS";
            return facts;
        }
        facts.cmsMessage = true;
        facts.xml = *content;
    }
    try {
        // A text without any element is no document here: a signed message
        // comes only with its "isCMS" line.
        documents::CustomsDocument document =
            documents::parseCustomsDocument(facts.xml, "document.xml", false);
        facts.readable = true;
        auto [kind, schema] = detectKindAndSchema(document);
        facts.kind = kind;
        facts.schema = std::move(schema);
        facts.edType = edTypeOfKind(facts.kind);
        facts.goodsCount = goodsCount(document, facts.kind);
        if (const xmlNode* signature = document.find("Signature")) {
            std::string id = attributeText(signature, "Id");
            if (id.rfind("SID-", 0) == 0)
                facts.signedId = id.substr(4);
        } else if (facts.cmsMessage) {
            // The signed envelope names the document by its Declarant.
            if (const xmlNode* declarant = document.find("Declarant"))
                facts.signedId = attributeText(declarant, "ID");
        }
        if (facts.kind == documents::DocumentKind::RevocationRequest) {
            const xmlNode* info = document.find("RequestInfo");
            const xmlNode* from = info ? info : document.root();
            facts.revocationId = info ? attributeText(info, "ID") : std::string();
            facts.revokedFileGuid =
                documents::elementText(documents::findElementByName(from, "DocumentID"));
            facts.revocationReason =
                documents::elementText(documents::findElementByName(from, "Reason"));
        }
    } catch (const documents::DocumentError& error) {
        facts.readable = false;
        facts.problem = std::string("Документ не является корректным XML: ") + error.what();
    }
    return facts;
}

}  // namespace kordon::stand

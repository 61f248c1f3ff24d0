#include "gateway-stand/DocumentInspector.h"

#include <openssl/bio.h>
#include <openssl/cms.h>

#include "base/Base64.h"
#include "gateway-stand/XmlTools.h"

namespace kordon::stand {

std::string edTypeOfKind(int kind) {
    switch (kind) {
        case kGoodsDeclaration:
            return "ЭГТД";
        case kStatisticalDeclaration:
            return "ЭСД";
        case kValueDeclarationForm1:
        case kValueDeclarationForm2:
            return "ДТС";
        case kCorrection:
            return "ЭКДТ";
        case kTransitDeclaration:
            return "ТД";
        case kPreliminaryInformation:
            return "ЭПИ";
        case kGuaranteeCertificate:
            return "ГС";
        case kReleaseApplication:
            return "ЭЗВТ";
        case kRevocationRequest:
            return "ОТЗЫВ";
        case kEpdArchiveRequest:
        case kEpdArchiveRequirement:
            return "ЭПД";
        case kReport:
            return "БД44";
        default:
            return "НЕИЗВЕСТНЫЙ";
    }
}

bool kindNeedsCustomsPost(int kind) {
    return kind != kRevocationRequest && kind != kEpdArchiveRequest &&
           kind != kEpdArchiveRequirement;
}

bool kindIsDeclaration(int kind) {
    return kind == kGoodsDeclaration || kind == kCorrection || kind == kTransitDeclaration ||
           kind == kReleaseApplication;
}

std::optional<std::string> cmsContent(const std::string& body) {
    std::string der = body;
    try {
        if (!body.empty() && body[0] != 0x30)
            der = toString(decodeBase64(body));
    } catch (const Base64Error&) {
        return std::nullopt;
    }
    BIO* in = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
    if (!in)
        return std::nullopt;
    CMS_ContentInfo* cms = d2i_CMS_bio(in, nullptr);
    BIO_free(in);
    if (!cms)
        return std::nullopt;
    std::optional<std::string> content;
    ASN1_OCTET_STRING** octets = CMS_get0_content(cms);
    if (octets && *octets)
        content = std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*octets)),
                              static_cast<std::size_t>(ASN1_STRING_length(*octets)));
    CMS_ContentInfo_free(cms);
    return content;
}

namespace {

bool exists(xmlNode* root, const char* qname) {
    return findElementByName(root, qname) != nullptr;
}

std::string textOf(xmlNode* root, const char* qname) {
    return elementText(findElementByName(root, qname));
}

// Recognises the kind the way the declarant's program does, by the elements
// the document holds.
int detectKind(xmlNode* root) {
    if (exists(root, "stat:DocumentType"))
        return kStatisticalDeclaration;
    if (exists(root, "atpi:AutoPreliminaryInformation"))
        return kPreliminaryInformation;
    const bool goodsDeclaration = exists(root, "gd:GoodsDeclaration");
    if (goodsDeclaration && exists(root, "casdo:TransitProcedureCode"))
        return kTransitDeclaration;
    const std::string code = textOf(root, "csdo:EDocCode");
    if (code == "R.048")
        return kTransitDeclaration;
    if (goodsDeclaration && exists(root, "casdo:DeclarationKindCode"))
        return kGoodsDeclaration;
    if (code == "R.037")
        return kCorrection;
    if (code == "R.055")
        return exists(root, "cacdo:CustomsDeclarationIdDetails") ? kCorrection : kGoodsDeclaration;
    if (xmlNode* form = findElementByName(root, "casdo:CVDFormCode")) {
        std::string value = elementText(form);
        return value == "1"   ? kValueDeclarationForm1
               : value == "2" ? kValueDeclarationForm2
                              : kUnknownKind;
    }
    if (exists(root, "gc:GuaranteeCertificate") || exists(root, "gc:DeclarantInfo"))
        return kGuaranteeCertificate;
    if (code == "R.031")
        return kReleaseApplication;
    if (exists(root, "DocumentRevocationRequest"))
        return kRevocationRequest;
    if (exists(root, "DocumentsArchiveRequest"))
        return kEpdArchiveRequest;
    if (exists(root, "DocumentsArchiveRequirement"))
        return kEpdArchiveRequirement;
    if (exists(root, "report_by:WorkProcessExtract") || exists(root, "report_by:DeclarantInfo"))
        return kReport;
    return kUnknownKind;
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

void collectItems(xmlNode* node, int& count) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        std::string name = reinterpret_cast<const char*>(node->name);
        static const std::string suffix = "GoodsItemDetails";
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            ++count;
            continue;
        }
        collectItems(node->children, count);
    }
}

// Graph 5 of a declaration: the number of goods.
std::optional<int> goodsCount(xmlNode* root, int kind) {
    if (kind == kRevocationRequest || kind == kEpdArchiveRequest ||
        kind == kEpdArchiveRequirement || kind == kGuaranteeCertificate || kind == kReport ||
        kind == kUnknownKind)
        return std::nullopt;
    for (const char* name :
         {"casdo:GoodsQuantity", "casdo:GDCGoodsQuantity", "stat:TotalGoodsNumber"}) {
        auto all = findAllByName(root, name);
        if (!all.empty())
            if (auto n = readNumber(elementText(all.front())))
                return n;
    }
    int count = 0;
    collectItems(root->children, count);
    return count > 0 ? std::optional<int>(count) : std::nullopt;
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
    std::string error;
    XmlDocPtr doc = parseXml(facts.xml, error);
    if (!doc) {
        facts.problem = "Документ не является корректным XML: " + error;
        return facts;
    }
    facts.readable = true;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    facts.kind = detectKind(root);
    facts.edType = edTypeOfKind(facts.kind);
    facts.goodsCount = goodsCount(root, facts.kind);
    if (facts.kind == kRevocationRequest) {
        xmlNode* info = findElementByName(root, "RequestInfo");
        facts.revokedFileGuid = textOf(info ? info : root, "DocumentID");
        facts.revocationReason = textOf(info ? info : root, "Reason");
    }
    return facts;
}

}  // namespace kordon::stand

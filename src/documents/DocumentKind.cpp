/*
 * Works out the kind of a customs XML document from the element names in its tree, and reads the
 * few fields whose place depends on that kind. A constant table holds one row of facts per kind
 * code, and the fact lookups reach it by index. Detection gathers the names it needs in one walk,
 * then runs an ordered chain of tests in which the first one that holds decides. Field readers
 * that depend on the kind take it as a parameter, so detection has to come before them. The
 * functions that take a path load the file once and pass the loaded document on.
 */
#include "documents/DocumentKind.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "base/TextCase.h"

namespace kordon::documents {

namespace {

using enum DocumentKind;
using enum SignedForm;
using enum FragmentId;

// One row per kind code, in code order.
constexpr std::array<DocumentKindFacts, 15> kFacts{{
    {GoodsDeclaration, "DT", "DT", Envelope, "", NotUsed, "", false, "casdo:DeclarationKindCode",
     "Документ не соответствует схеме декларации.\r\n\r\nОтсутствует тег "
     "\"casdo:DeclarationKindCode\""},
    {StatisticalDeclaration, "STAT", "SD", Envelope, "", NotUsed, "", false, "stat:DocumentType",
     "Документ не соответствует схеме статистической декларации.\r\n\r\nОтсутствует тег "
     "\"stat:DocumentType\""},
    {CustomsValueForm1, "DTC1", "DTC1", Envelope, "", NotUsed, "", false, "", ""},
    {CustomsValueForm2, "DTC2", "DTC2", Envelope, "", NotUsed, "", false, "", ""},
    {Error, "docError", "", None, "", NotUsed, "", false, "", ""},
    {DeclarationCorrection, "KDT", "KDT", Envelope, "", NotUsed, "", false, "", ""},
    {TransitDeclaration, "DTT", "TD", Envelope, "", NotUsed, "", false,
     "casdo:TransitProcedureCode",
     "Документ не соответствует схеме транзитной декларации.\r\n\r\nОтсутствует тег "
     "\"casdo:TransitProcedureCode\""},
    {PreliminaryInformation, "EPI", "PI", Envelope, "", NotUsed, "", true, "", ""},
    {GuaranteeCertificate, "GC", "GC", SourceCopy, "gc:DeclarantInfo", MustMatchFileName,
     "ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nВ документе нет подписываемого элемента <gc:DeclarantInfo>",
     false, "gc:GuaranteeCertificate",
     "Документ не соответствует схеме .\r\n\r\nОтсутствует тег \"GuaranteeCertificate\""},
    {ReleaseApplication, "DVDT", "ZVT", Envelope, "", NotUsed, "", true, "", ""},
    {RevocationRequest, "RV", "RV", SourceCopy, "RequestInfo", MustMatchFileName,
     "ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nВ документе нет подписываемого элемента <RequestInfo>", false,
     "", ""},
    {ArchiveRequest, "PD", "PD", Envelope, "", NotUsed, "", true, "", ""},
    {ArchiveRequirement, "PD", "PD", Envelope, "", NotUsed, "", true, "", ""},
    {Report, "R1", "R1", RootCopy, "report_by:DeclarantInfo", SetFromFileName,
     "ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nОШИБОЧНАЯ СТРУКТУРА ПОДПИСЫВАЕМОГО ФАЙЛА. "
     "\r\n\r\nОТСУТСТВУЕТ ТЕГ <report_by:DeclarantInfo>",
     false, "", ""},
    {NotRecognised, "docError", "", None, "", NotUsed, "", false, "", ""},
}};

// Compares each row's kind with its index during compilation: row 5, say, has to hold
// DeclarationCorrection, whose code is 5. A row that is moved or left out stops the build instead
// of giving one kind the facts of another.
constexpr bool inCodeOrder() {
    for (std::size_t code = 0; code < kFacts.size(); ++code) {
        if (static_cast<std::size_t>(kFacts[code].kind) != code)
            return false;
    }
    return true;
}
static_assert(inCodeOrder(), "the facts table is indexed by kind code");

// The value of an attribute by its name as written (prefix included).
std::string attributeAsWritten(const xmlNode* element, std::string_view name) {
    // libxml2 keeps the prefix and the local name apart, so the written name is put together again
    // for each attribute: "xsi" and "schemaLocation" give "xsi:schemaLocation". An attribute
    // without a namespace is compared by its bare name.
    for (const xmlAttr* attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
        std::string written;
        if (attribute->ns != nullptr && attribute->ns->prefix != nullptr) {
            written = reinterpret_cast<const char*>(attribute->ns->prefix);
            written += ':';
        }
        written += reinterpret_cast<const char*>(attribute->name);
        if (written != name)
            continue;
        // The value is a list of child nodes, joined here with entity references replaced by their
        // text. libxml2 allocates the result, so it is copied before xmlFree; a null result counts
        // as an empty value.
        xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
        std::string result = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return result;
    }
    return {};
}

// Text from the `first`-th character (1-based, counted in characters) on.
std::string fromCharacter(std::string_view utf8, std::size_t first) {
    std::size_t skipped = 0;
    std::size_t at = 0;
    // Each round passes one lead byte and then its continuation bytes (10xxxxxx), so a two-byte
    // Cyrillic letter counts once. With `first` 11 the loop skips ten characters; 0 or 1 skips
    // nothing, and a text that is too short gives an empty string.
    while (at < utf8.size() && skipped + 1 < first) {
        ++at;
        while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
            ++at;
        ++skipped;
    }
    return std::string(utf8.substr(at));
}

}  // namespace

DocumentKind kindFromCode(int code) {
    // The check comes before the cast, so a result is always a named kind and a valid index into
    // the facts table.
    if (code < 0 || code > 14)
        return DocumentKind::NotRecognised;
    return static_cast<DocumentKind>(code);
}

// The trip through the code turns a value outside the enum into NotRecognised before it is used as
// an index: code 20 reads row 14. The reference points into a constant table that lasts for the
// whole run, so callers may keep it.
const DocumentKindFacts& kindFacts(DocumentKind kind) {
    return kFacts[static_cast<std::size_t>(kindCode(kindFromCode(kindCode(kind))))];
}

std::string documentKindName(DocumentKind kind) {
    return std::string(kindFacts(kind).name);
}

std::string envelopeRootName(DocumentKind kind) {
    return std::string(kindFacts(kind).envelopeRoot);
}

DocumentKind kindFromCommandLineName(std::string_view word) {
    struct Word {
        std::string_view word;
        DocumentKind kind;
    };
    // These words are not the names in the facts table, so that table can't serve this lookup. The
    // statistical declaration is "CD" here and "STAT" there, and "PD1" picks out
    // ArchiveRequirement, which shares the name "PD" with ArchiveRequest. Two words may give one
    // kind, as "DT" and "DT_DOC" do.
    static constexpr std::array<Word, 11> kWords{{
        {"CD", DocumentKind::StatisticalDeclaration},
        {"DTT", DocumentKind::TransitDeclaration},
        {"DT", DocumentKind::GoodsDeclaration},
        {"DT_DOC", DocumentKind::GoodsDeclaration},
        {"GC", DocumentKind::GuaranteeCertificate},
        {"KDT", DocumentKind::DeclarationCorrection},
        {"DTC1", DocumentKind::CustomsValueForm1},
        {"DTC2", DocumentKind::CustomsValueForm2},
        {"DVDT", DocumentKind::ReleaseApplication},
        {"PD", DocumentKind::ArchiveRequest},
        {"PD1", DocumentKind::ArchiveRequirement},
    }};
    for (const auto& entry : kWords) {
        if (entry.word == word)
            return entry.kind;
    }
    return DocumentKind::NotRecognised;
}

namespace {

// Every name kind detection reads, found in one walk of the tree.
constexpr std::array<std::string_view, 17> kDetectionNames{{
    "csdo:EDocCode",
    "gd:GoodsDeclaration",
    "stat:DocumentType",
    "atpi:AutoPreliminaryInformation",
    "casdo:TransitProcedureCode",
    "casdo:DeclarationKindCode",
    "cacdo:CustomsDeclarationIdDetails",
    "casdo:CVDFormCode",
    "gc:GuaranteeCertificate",
    "gc:DeclarantInfo",
    "DocumentRevocationRequest",
    "DocumentsArchiveRequest",
    "DocumentsArchiveRequirement",
    "report_by:WorkProcessExtract",
    "report_by:DeclarantInfo",
    "stat:Stat_CU",
    "Signature",
}};

// The tree as detection asks it: what findElementByName would find.
class DetectionTree {
public:
    // Results come in the order of the names passed, so found_[i] belongs to kDetectionNames[i].
    // The nodes still belong to the document, which has to outlive this object.
    explicit DetectionTree(const xmlNode* root)
        : found_(findElementsByNames(root, kDetectionNames)) {}
    const xmlNode* find(std::string_view name) const {
        for (std::size_t i = 0; i < kDetectionNames.size(); ++i) {
            if (kDetectionNames[i] == name)
                return found_[i];
        }
        // Returning nullptr here would make a name left out of kDetectionNames look like an
        // element absent from the document, and a rule would silently never hold. A new rule in
        // kindOf needs its name added to that array.
        throw std::logic_error("kind detection asks for a name it did not look up");
    }
    bool has(std::string_view name) const { return find(name) != nullptr; }

private:
    std::vector<xmlNode*> found_;
};

// The order of the tests is part of the rules, since one document can meet several of them. A
// gd:GoodsDeclaration holding both casdo:TransitProcedureCode and casdo:DeclarationKindCode is a
// transit declaration because that test comes first.
DocumentKind kindOf(const DetectionTree& document) {
    // The last csdo:EDocCode in document order decides every rule that reads it.
    const xmlNode* docCodeElement = document.find("csdo:EDocCode");
    // A missing element and an empty one both give "", which equals none of the codes compared
    // below.
    const std::string docCode = docCodeElement != nullptr ? elementText(docCodeElement) : "";
    const bool goodsDeclaration = document.has("gd:GoodsDeclaration");

    if (document.has("stat:DocumentType"))
        return DocumentKind::StatisticalDeclaration;
    if (document.has("atpi:AutoPreliminaryInformation"))
        return DocumentKind::PreliminaryInformation;
    if (goodsDeclaration && document.has("casdo:TransitProcedureCode")) {
        return DocumentKind::TransitDeclaration;
    }
    // The code alone is enough here, while the procedure code above counts only together with
    // gd:GoodsDeclaration.
    if (docCodeElement != nullptr && docCode == "R.048")
        return DocumentKind::TransitDeclaration;
    if (goodsDeclaration && document.has("casdo:DeclarationKindCode")) {
        return DocumentKind::GoodsDeclaration;
    }
    if (docCode == "R.037")
        return DocumentKind::DeclarationCorrection;
    // R.055 covers both a declaration and its correction, and the declaration reference tells them
    // apart. A gd:GoodsDeclaration with casdo:DeclarationKindCode has already returned above, so
    // the reference plays no part for it.
    if (docCode == "R.055") {
        return document.has("cacdo:CustomsDeclarationIdDetails")
                   ? DocumentKind::DeclarationCorrection
                   : DocumentKind::GoodsDeclaration;
    }
    // Once a form code element is found the answer is settled here. Any text but "1" or "2" gives
    // NotRecognised, and the tests further down are not tried.
    if (const xmlNode* form = document.find("casdo:CVDFormCode")) {
        std::string code = elementText(form);
        if (code == "1")
            return DocumentKind::CustomsValueForm1;
        if (code == "2")
            return DocumentKind::CustomsValueForm2;
        return DocumentKind::NotRecognised;
    }
    if (document.has("gc:GuaranteeCertificate") || document.has("gc:DeclarantInfo")) {
        return DocumentKind::GuaranteeCertificate;
    }
    if (docCode == "R.031")
        return DocumentKind::ReleaseApplication;
    // This name and the two archive names below carry no prefix, so an element written with one
    // does not match.
    if (document.has("DocumentRevocationRequest"))
        return DocumentKind::RevocationRequest;
    if (document.has("DocumentsArchiveRequest"))
        return DocumentKind::ArchiveRequest;
    if (document.has("DocumentsArchiveRequirement"))
        return DocumentKind::ArchiveRequirement;
    if (document.has("report_by:WorkProcessExtract"))
        return DocumentKind::Report;
    if (document.has("report_by:DeclarantInfo"))
        return DocumentKind::Report;
    return DocumentKind::NotRecognised;
}

}  // namespace

DetectedKind detectKind(const CustomsDocument& document) {
    // One index serves the kind, the schema version, the signature flag and the declaration kind,
    // so the tree is walked once for all four.
    const DetectionTree tree(document.root());
    DetectedKind detected;
    detected.kind = kindOf(tree);
    if (const xmlNode* stat = tree.find("stat:Stat_CU")) {
        std::string location = attributeAsWritten(stat, "xsi:schemaLocation");
        std::string version;
        // The loop runs to the end, so the last candidate found wins: a location naming both 5.3.0
        // and 5.0.7 gives "5.0.7". With none found the version is set but empty, which
        // selectSchema treats differently from a version that was never set.
        for (const char* candidate : {"5.3.0", "5.2.0", "5.0.7"}) {
            if (location.find(candidate) != std::string::npos)
                version = candidate;
        }
        detected.statVersion = version;
    }
    detected.signatureElement = tree.has("Signature");
    // The code is stored even when the element is absent, as an empty string, so selectSchema has
    // no need to search the document again.
    const xmlNode* declarationKind = tree.find("casdo:DeclarationKindCode");
    detected.declarationKindCode =
        declarationKind != nullptr ? elementText(declarationKind) : std::string();
    return detected;
}

DocumentKind detectDocumentKind(const CustomsDocument& document) {
    return detectDocumentKind(document.root());
}

DocumentKind detectDocumentKind(const xmlNode* root) {
    return kindOf(DetectionTree(root));
}

DocumentKind detectDocumentKind(const std::filesystem::path& file) {
    return detectDocumentKind(loadCustomsDocument(file));
}

std::string outgoingNumberOf(const CustomsDocument& document, DocumentKind kind) {
    // This is the starting value for every kind. The cases below replace it only when their own
    // source is there, so a statistical declaration without stat:RegNumberDoc keeps the text of
    // casdo:InternalDocId.
    std::string number = document.text("casdo:InternalDocId");
    switch (kind) {
        case DocumentKind::StatisticalDeclaration:
            if (document.has("stat:DocumentType") && document.has("stat:RegNumberDoc")) {
                number = document.text("stat:RegNumberDoc");
            }
            break;
        case DocumentKind::TransitDeclaration:
            if (document.has("casdo:TransitProcedureCode") && document.has("casdo:InternalDocId")) {
                number = document.text("casdo:InternalDocId");
            }
            break;
        default:
            // The flag is set for PreliminaryInformation, ReleaseApplication, ArchiveRequest and
            // ArchiveRequirement. Other kinds that reach this point keep the number read above.
            if (!kindFacts(kind).carriesNumberComments)
                break;
            // The program writes "OUTNUMBER: " and the number as a comment
            // outside the root; the number keeps the blank after the colon.
            for (const xmlNode* node = document.xml()->children; node != nullptr;
                 node = node->next) {
                if (node->type != XML_COMMENT_NODE || node->content == nullptr)
                    continue;
                std::string_view comment = reinterpret_cast<const char*>(node->content);
                if (comment.find("OUTNUMBER") == std::string_view::npos)
                    continue;
                // "OUTNUMBER:" takes ten characters, so "OUTNUMBER: 123" gives " 123" from the
                // eleventh on. The first comment with the word ends the search, and if nothing
                // follows the colon the number becomes empty, even when casdo:InternalDocId had a
                // text.
                number = fromCharacter(trimBlanks(comment), 11);
                break;
            }
            break;
    }
    return number;
}

std::string customsOfficeCodeOf(const CustomsDocument& document, DocumentKind kind) {
    if (kind == DocumentKind::StatisticalDeclaration) {
        return document.has("stat:DocumentType") ? document.text("stat:CustomsCodeReg") : "";
    }
    if (kind == DocumentKind::PreliminaryInformation) {
        const xmlNode* entry = document.find("cacdo:PIATEntryCheckPointDetails");
        if (entry == nullptr)
            return {};
        // Searching from the entry element and not from the root keeps an office code that stands
        // elsewhere in the document from being taken.
        const xmlNode* office = findElementByName(entry, "csdo:CustomsOfficeCode");
        return office != nullptr ? elementText(office) : "";
    }
    return {};
}

std::string preliminaryUsageCodesOf(const CustomsDocument& document) {
    const xmlNode* information = document.find("atpi:AutoPreliminaryInformation");
    if (information == nullptr)
        return {};
    std::string codes;
    // Only direct children are read, in document order, and repeated codes are kept.
    for (const xmlNode* child = information->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE ||
            qualifiedName(child) != "casdo:PreliminaryInformationUsageCode") {
            continue;
        }
        // The comma depends on what has been gathered so far, not on the position: codes "A" and
        // "B" give "A,B", while an empty code in front of "A" leaves just "A".
        if (!codes.empty())
            codes += ',';
        codes += elementText(child);
    }
    return codes;
}

bool isSigned(const CustomsDocument& document, DocumentKind kind) {
    // PI is the envelope root that the facts table gives for preliminary information, so finding
    // it marks that kind as signed even without a Signature element. For other kinds it has no
    // meaning.
    return document.has("Signature") ||
           (kind == DocumentKind::PreliminaryInformation && document.has("PI"));
}

OutgoingNumber readOutgoingNumber(const std::filesystem::path& file) {
    CustomsDocument document = loadCustomsDocument(file);
    // The kind has to be known first, because it decides where the number is read from.
    DocumentKind kind = detectDocumentKind(document);
    return {outgoingNumberOf(document, kind), document.fromSignedMessage()};
}

CustomsOfficeCode readCustomsOfficeCode(const std::filesystem::path& file) {
    CustomsDocument document = loadCustomsDocument(file);
    DocumentKind kind = detectDocumentKind(document);
    // The kind goes back with the code because an empty code alone does not tell a kind that has
    // none from a document that lacks the element.
    return {customsOfficeCodeOf(document, kind), kind};
}

std::string readPreliminaryUsageCodes(const std::filesystem::path& file) {
    // No detection is needed: a document without atpi:AutoPreliminaryInformation simply gives an
    // empty string.
    return preliminaryUsageCodesOf(loadCustomsDocument(file));
}

bool isAlreadySigned(const std::filesystem::path& file) {
    CustomsDocument document = loadCustomsDocument(file);
    return isSigned(document, detectDocumentKind(document));
}

}  // namespace kordon::documents

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "documents/CustomsDocument.h"

namespace kordon::documents {

// The kind of a customs document; the values are the program's kind codes.
enum class DocumentKind : int {
    GoodsDeclaration = 0,        // ДТ, EEC R.036 / R.055
    StatisticalDeclaration = 1,  // statistical declaration (stat:)
    CustomsValueForm1 = 2,       // ДТС form 1
    CustomsValueForm2 = 3,       // ДТС form 2
    Error = 4,                   // never produced by detection
    DeclarationCorrection = 5,   // КДТ, R.037 or R.055 with a declaration reference
    TransitDeclaration = 6,      // R.048
    PreliminaryInformation = 7,  // ЭПИ for road transport
    GuaranteeCertificate = 8,    // gc:
    ReleaseApplication = 9,      // R.031
    RevocationRequest = 10,      // DocumentRevocationRequest
    ArchiveRequest = 11,         // ЭПД DocumentsArchiveRequest
    ArchiveRequirement = 12,     // ЭПД DocumentsArchiveRequirement
    Report = 13,                 // report_by:
    NotRecognised = 14,
};

constexpr int kindCode(DocumentKind kind) {
    return static_cast<int>(kind);
}
// Codes outside 0..14 give NotRecognised.
DocumentKind kindFromCode(int code);

// How the signed file of a kind holds the document.
enum class SignedForm {
    Envelope,    // an envelope root around Declarant, which holds the source root
    SourceCopy,  // the source as read, its declaration and encoding kept
    RootCopy,    // the source root alone, without a declaration or the signing mode's
                 // comment, after the source's "DTGUID"/"OUTNUMBER" comments
    None,        // not signed (4 and 14)
};

// Whether the fragment signed inside a document's own root carries the ID the
// signature refers to (the source file's name) or is given it.
enum class FragmentId { NotUsed, MustMatchFileName, SetFromFileName };

// What the program knows about one kind of document. Every layer reads these
// facts here instead of deciding by kind on its own.
struct DocumentKindFacts {
    DocumentKind kind;
    std::string_view name;          // "DT", "STAT", "DTC1", ...; "docError" for 4 and 14
    std::string_view envelopeRoot;  // the signed file's root ("DT", "SD", "TD", ...); "" for 4, 14
    SignedForm signedForm;
    std::string_view signedFragment;    // the signed element of a document kept whole
    FragmentId fragmentId;              // how that element gets its ID
    std::string_view missingFragment;   // the refusal when it is missing
    bool carriesNumberComments;         // the top-level "NOM_REG"/"OUTNUMBER" comments go along
    std::string_view mandatoryElement;  // an element a signing run requires, if any
    std::string_view mandatoryMessage;  // the refusal when it is missing
};

// The facts of a kind; codes outside 0..14 give those of NotRecognised.
const DocumentKindFacts& kindFacts(DocumentKind kind);

// Whether the signed file keeps the document's own root (no envelope).
inline bool keepsOwnRoot(DocumentKind kind) {
    const SignedForm form = kindFacts(kind).signedForm;
    return form == SignedForm::SourceCopy || form == SignedForm::RootCopy;
}

// "DT", "STAT", "DTC1", ... ; "docError" for 4 and 14.
std::string documentKindName(DocumentKind kind);
// The root element of the signed file ("DT", "SD", "TD", "PI", "ZVT", ...);
// empty for 4 and 14.
std::string envelopeRootName(DocumentKind kind);
// The kind word of the command line ("CD", "DT", "DT_DOC", "PD1", ...),
// case-sensitive; anything else is NotRecognised.
DocumentKind kindFromCommandLineName(std::string_view word);

// The kind of a document as detected, with the schema version its
// stat:Stat_CU element names in xsi:schemaLocation: "5.3.0", "5.2.0", "5.0.7",
// "" when it names none of them, nothing when there is no stat:Stat_CU.
// What the detection read on its way for the steps after it, each nothing
// when not read: whether an element named "Signature" is there, and the text
// of the last casdo:DeclarationKindCode (as CustomsDocument::text gives it).
struct DetectedKind {
    DocumentKind kind = DocumentKind::NotRecognised;
    std::optional<std::string> statVersion;
    std::optional<bool> signatureElement;
    std::optional<std::string> declarationKindCode;
};

// The statistical schema version a signing run takes when the document has
// no stat:Stat_CU to name one.
inline constexpr std::string_view kDefaultStatVersion = "5.2.0";

// Detects the kind of a loaded document and the statistical schema version,
// in one walk of its tree.
DetectedKind detectKind(const CustomsDocument& document);
// The kind alone.
DocumentKind detectDocumentKind(const CustomsDocument& document);
// The same over a tree read otherwise (a signed file as it came), from its root.
DocumentKind detectDocumentKind(const xmlNode* root);
// Loads the file by the load rule and detects its kind. Throws DocumentError.
DocumentKind detectDocumentKind(const std::filesystem::path& file);

struct OutgoingNumber {
    std::string number;
    bool signedMessage = false;  // the file was a signed message
};

struct CustomsOfficeCode {
    std::string code;
    DocumentKind kind = DocumentKind::NotRecognised;
};

// Key fields of a loaded document whose kind is known.
std::string outgoingNumberOf(const CustomsDocument& document, DocumentKind kind);
std::string customsOfficeCodeOf(const CustomsDocument& document, DocumentKind kind);
std::string preliminaryUsageCodesOf(const CustomsDocument& document);
bool isSigned(const CustomsDocument& document, DocumentKind kind);

// The same from a file, each reading the file once. Throw DocumentError.
OutgoingNumber readOutgoingNumber(const std::filesystem::path& file);
CustomsOfficeCode readCustomsOfficeCode(const std::filesystem::path& file);
std::string readPreliminaryUsageCodes(const std::filesystem::path& file);
bool isAlreadySigned(const std::filesystem::path& file);

}  // namespace kordon::documents

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "documents/CustomsDocument.h"

namespace kordon {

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

// "DT", "STAT", "DTC1", ... ; "docError" for 4 and 14.
std::string documentKindName(DocumentKind kind);
// The root element of the signed file ("DT", "SD", "TD", "PI", "ZVT", ...);
// empty for 4 and 14.
std::string envelopeRootName(DocumentKind kind);
// The kind word of the command line ("CD", "DT", "DT_DOC", "PD1", ...),
// case-sensitive; anything else is NotRecognised.
DocumentKind kindFromCommandLineName(std::string_view word);

// The schema version of the last statistical declaration detected: "5.3.0",
// "5.2.0", "5.0.7" or "" (none of them named). "5.2.0" at start-up.
std::string statDeclarationVersion();
void setStatDeclarationVersion(std::string version);

// Detects the kind of a loaded document; a stat:Stat_CU element updates
// statDeclarationVersion from its xsi:schemaLocation.
DocumentKind detectDocumentKind(const CustomsDocument& document);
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

}  // namespace kordon

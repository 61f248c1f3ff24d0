#pragma once
// What customs reads from a received document before checking it: whether it
// is XML (or a CMS signed message carrying XML), its kind, the document type
// the gateway lists it under, the number of goods, and for a revocation the
// document it revokes and why.

#include <optional>
#include <string>

namespace kordon::stand {

// Kind codes as the declarant's program numbers them.
enum DocumentKindCode : int {
    kGoodsDeclaration = 0,
    kStatisticalDeclaration = 1,
    kValueDeclarationForm1 = 2,
    kValueDeclarationForm2 = 3,
    kCorrection = 5,
    kTransitDeclaration = 6,
    kPreliminaryInformation = 7,
    kGuaranteeCertificate = 8,
    kReleaseApplication = 9,
    kRevocationRequest = 10,
    kEpdArchiveRequest = 11,
    kEpdArchiveRequirement = 12,
    kReport = 13,
    kUnknownKind = 14,
};

struct DocumentFacts {
    bool readable = false;  // XML, or a CMS message whose content is XML
    std::string problem;    // why not readable
    bool cmsMessage = false;
    std::string xml;  // the XML text (the CMS content for a message)
    int kind = kUnknownKind;
    std::string edType;
    std::optional<int> goodsCount;
    std::string revokedFileGuid;  // RequestInfo/DocumentID of a revocation
    std::string revocationReason;
};

// `cmsHeader`: the document came with "isCMS:true" (Base64 text of a CMS message).
DocumentFacts inspectDocument(const std::string& body, bool cmsHeader);

// The gateway's document type for a kind: "ЭГТД", "ДТС", "ЭПД", ...
std::string edTypeOfKind(int kind);
// Whether a document of this kind names the customs post it goes to.
bool kindNeedsCustomsPost(int kind);
// Whether customs registers and releases documents of this kind.
bool kindIsDeclaration(int kind);

// The content of a CMS signed-data message (DER or Base64 of DER); nullopt when
// the bytes are not such a message. The signature is NOT checked here.
std::optional<std::string> cmsContent(const std::string& body);

}  // namespace kordon::stand

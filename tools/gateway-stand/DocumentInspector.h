#pragma once
// What customs reads from a received document before checking it: whether it
// is XML (or a CMS signed message carrying XML), its kind, the document type
// the gateway lists it under, the schema its structure is checked against,
// the number of goods, and for a revocation the document it revokes and why.
// The document is read by the program's own load rule and its kind detected
// by the program's own rule, so that the stand and the declarant agree.

#include <optional>
#include <string>

#include "crypto/Cms.h"
#include "documents/DocumentKind.h"

namespace kordon::stand {

struct DocumentFacts {
    bool readable = false;  // XML, or a CMS message whose content is XML
    std::string problem;    // why not readable
    bool cmsMessage = false;
    std::string xml;  // the XML text (the CMS content for a message)
    documents::DocumentKind kind = documents::DocumentKind::NotRecognised;
    std::string edType;
    // The schema file of the kind, relative and "/"-separated; empty when the
    // kind is not checked against a schema.
    std::string schema;
    std::optional<int> goodsCount;
    // The identifier the document's XML signature names it by ("SID-<id>" of
    // its Signature); empty when it carries none.
    std::string signedId;
    std::string revocationId;     // RequestInfo/@ID of a revocation
    std::string revokedFileGuid;  // RequestInfo/DocumentID of a revocation
    std::string revocationReason;
};

// `cmsHeader`: the document came with "isCMS:true" (Base64 text of a CMS message).
DocumentFacts inspectDocument(const std::string& body, bool cmsHeader);

// The gateway's document type for a kind: "ЭГТД", "ДТС", "БД44" (an ЭПД package), ...
std::string edTypeOfKind(documents::DocumentKind kind);
// Whether a document of this kind names the customs post it goes to.
bool kindNeedsCustomsPost(documents::DocumentKind kind);
// Whether customs registers and releases documents of this kind.
bool kindIsDeclaration(documents::DocumentKind kind);
bool isValueDeclaration(documents::DocumentKind kind);

// The content of a CMS signed-data message (DER or Base64 of DER), read by the
// program's own reader; nullopt when the bytes are not such a message. The
// signature is NOT checked here.
std::optional<std::string> cmsContent(const std::string& body);
// The message itself; nullopt with the reader's reason in `problem`.
std::optional<crypto::cms::SignedMessage> readCmsBody(const std::string& body,
                                                      std::string* problem = nullptr);

}  // namespace kordon::stand

#pragma once
// Customs notices as the gateway hands them out: each a SOAP 1.2 envelope
// whose body holds one notice element of the customs service, or a SOAP fault
// for a processing error. Moments are UTC texts ("…Z").

#include <string>
#include <vector>

namespace kordon::stand {

inline constexpr const char* kSoapEnvelopeNamespace = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kNoticeNamespace = "urn:customs.by:ecd:notices:v2";

// One line of a format-and-logic control protocol.
struct ControlEntry {
    std::string type = "0";  // "0" error, "1" warning, "2" information
    std::string section;
    std::string field;
    std::string code;
    std::string subCode;
    std::string goodsNumber;
    std::string text;
};

struct ControlLog {
    std::string controlDate;
    std::vector<ControlEntry> entries;
};

// Type 2: rejection by the customs system, with its protocol.
std::string rejectionNotice(const std::string& documentId, const std::string& dateRejected,
                            const std::string& reason, const ControlLog& log);
// Types 4 and 15: refusal to register (return) a document.
std::string returnNotice(const std::string& documentId, const std::string& reason,
                         const std::string& dateReturned, const ControlLog& log);
// Type 3: acceptance.
std::string acceptanceNotice(const std::string& documentId, const std::string& dateAccepted,
                             const std::string& acceptanceNumber);
// Type 5: registration number.
std::string registrationNotice(const std::string& documentId, const std::string& dateRegistered,
                               const std::string& registrationNumber);
// Type 6: requirement.
std::string requirementNotice(const std::string& requirementId, const std::string& dateIssued,
                              const std::string& expirationDate, const std::string& text);
// Type 7: refusal of a permit.
std::string refusalNotice(const std::string& documentId, const std::string& resolutionCode,
                          const std::string& reason, const std::string& dateRefused,
                          const std::string& registrationNumber, const std::string& lnp);
// Type 8: permit (release); destination and time limit only for transit.
struct PermissionFields {
    std::string documentId, resolutionCode, permissionNumber, datePermitted, registrationNumber,
        lnp, destinationCustomsCode, dateLimit;
};
std::string permissionNotice(const PermissionFields& fields);
// Type 9: processing error as a SOAP fault.
std::string processingFault(const std::string& subcode, const std::string& reason);
// Type 18: revocation of a document.
std::string revocationNotice(const std::string& documentId, const std::string& dateRevoked,
                             const std::string& reason);
// Type 20: annulment.
std::string cancellationNotice(const std::string& documentId, const std::string& dateCancelled,
                               const std::string& cancelledNumber);
// Type 23: intermediate decision.
struct IntermediateFields {
    std::string documentId, resolutionCode, dateOn, dateOff, reason, copyrightHolder, lnp;
};
std::string intermediateDecisionNotice(const IntermediateFields& fields);
// Type 27: results of the review of preliminary information, decisions as entries.
std::string reviewResultsNotice(const std::string& documentId, const std::string& dateAccepted,
                                const std::string& acceptanceNumber, const ControlLog& decisions);

}  // namespace kordon::stand

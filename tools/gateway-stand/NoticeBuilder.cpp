#include "gateway-stand/NoticeBuilder.h"

#include <libxml/xmlwriter.h>

#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "documents/XmlChars.h"

namespace kordon::stand {

namespace {

// A small wrapper over libxml2's text writer: it escapes every value.
class NoticeWriter {
public:
    NoticeWriter() {
        buffer_ = xmlBufferCreate();
        writer_ = buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr;
        if (!writer_)
            throw std::runtime_error("cannot create an XML writer");
        check(xmlTextWriterStartDocument(writer_, "1.0", "utf-8", nullptr));
        check(xmlTextWriterStartElementNS(writer_, documents::xmlChars("s"),
                                          documents::xmlChars("Envelope"),
                                          documents::xmlChars(kSoapEnvelopeNamespace)));
        check(xmlTextWriterWriteAttribute(
            writer_, documents::xmlChars("xmlns:a"),
            documents::xmlChars("http://www.w3.org/2005/08/addressing")));
        check(xmlTextWriterStartElementNS(writer_, documents::xmlChars("s"),
                                          documents::xmlChars("Header"), nullptr));
        check(xmlTextWriterEndElement(writer_));
        check(xmlTextWriterStartElementNS(writer_, documents::xmlChars("s"),
                                          documents::xmlChars("Body"), nullptr));
    }
    ~NoticeWriter() {
        if (writer_)
            xmlFreeTextWriter(writer_);
        if (buffer_)
            xmlBufferFree(buffer_);
    }
    NoticeWriter(const NoticeWriter&) = delete;
    NoticeWriter& operator=(const NoticeWriter&) = delete;

    // The notice element in the customs namespace, then NoticeInfo.
    void startNotice(const char* name) {
        check(xmlTextWriterStartElement(writer_, documents::xmlChars(name)));
        check(xmlTextWriterWriteAttribute(writer_, documents::xmlChars("xmlns"),
                                          documents::xmlChars(kNoticeNamespace)));
        start("NoticeInfo");
    }
    void start(const char* name) {
        check(xmlTextWriterStartElement(writer_, documents::xmlChars(name)));
    }
    void startPrefixed(const char* name) {
        check(xmlTextWriterStartElementNS(writer_, documents::xmlChars("s"),
                                          documents::xmlChars(name), nullptr));
    }
    void attribute(const char* name, const std::string& value) {
        check(xmlTextWriterWriteAttribute(writer_, documents::xmlChars(name),
                                          documents::xmlChars(value)));
    }
    void end() { check(xmlTextWriterEndElement(writer_)); }
    void text(const std::string& value) {
        check(xmlTextWriterWriteString(writer_, documents::xmlChars(value)));
    }
    void element(const char* name, const std::string& value) {
        check(xmlTextWriterWriteElement(writer_, documents::xmlChars(name),
                                        documents::xmlChars(value)));
    }
    void optionalElement(const char* name, const std::string& value) {
        if (!value.empty())
            element(name, value);
    }
    void prefixedElement(const char* name, const std::string& value) {
        check(xmlTextWriterWriteElementNS(writer_, documents::xmlChars("s"),
                                          documents::xmlChars(name), nullptr,
                                          documents::xmlChars(value)));
    }
    void controlLog(const ControlLog& log, bool decisionsOnly = false) {
        start("ControlLog");
        element("ControlDate", log.controlDate);
        element("EntryCount", std::to_string(log.entries.size()));
        start("Entries");
        for (const auto& entry : log.entries) {
            start("Entry");
            if (!decisionsOnly) {
                element("Type", entry.type);
                element("Section", entry.section);
                element("Field", entry.field);
                element("Code", entry.code);
                element("SubCode", entry.subCode);
                element("GoodsNumber", entry.goodsNumber);
            }
            element("Text", entry.text);
            end();
        }
        end();
        end();
    }
    std::string finish() {
        check(xmlTextWriterEndDocument(writer_));  // closes every open element
        xmlFreeTextWriter(writer_);
        writer_ = nullptr;
        return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                           static_cast<std::size_t>(xmlBufferLength(buffer_)));
    }

private:
    static void check(int rc) {
        if (rc < 0)
            throw std::runtime_error("cannot write a notice");
    }
    xmlBufferPtr buffer_ = nullptr;
    xmlTextWriterPtr writer_ = nullptr;
};

// One element of a notice: empty optional ones are left out.
struct Field {
    const char* name;
    const std::string& value;
    bool optional = false;
};

enum class Log { None, Full, DecisionsOnly };

// A notice element in the customs namespace: NoticeInfo with its fields in
// order, then the control protocol where the notice carries one.
std::string notice(const char* name, std::initializer_list<Field> fields, Log logKind = Log::None,
                   const ControlLog& log = {}) {
    NoticeWriter w;
    w.startNotice(name);
    for (const Field& field : fields) {
        if (field.optional)
            w.optionalElement(field.name, field.value);
        else
            w.element(field.name, field.value);
    }
    if (logKind != Log::None)
        w.controlLog(log, logKind == Log::DecisionsOnly);
    return w.finish();
}

}  // namespace

std::string rejectionNotice(const std::string& documentId, const std::string& dateRejected,
                            const std::string& reason, const ControlLog& log) {
    NoticeWriter w;
    w.startNotice("DocumentRejectionNotice");
    w.element("DocumentID", documentId);
    w.element("DateRejected", dateRejected);
    w.start("RejectionReason");
    w.element("Description", reason);
    w.end();
    w.controlLog(log);
    return w.finish();
}

std::string returnNotice(const std::string& documentId, const std::string& reason,
                         const std::string& dateReturned, const ControlLog& log) {
    return notice(
        "DocumentReturnNotice",
        {{"DocumentID", documentId}, {"ReturnReason", reason}, {"DateReturned", dateReturned}},
        Log::Full, log);
}

std::string acceptanceNotice(const std::string& documentId, const std::string& dateAccepted,
                             const std::string& acceptanceNumber) {
    return notice("DocumentAcceptanceNotice",
                  {{"DocumentID", documentId},
                   {"DateAccepted", dateAccepted},
                   {"AcceptanceNumber", acceptanceNumber}},
                  Log::Full, ControlLog{dateAccepted, {}});
}

std::string registrationNotice(const std::string& documentId, const std::string& dateRegistered,
                               const std::string& registrationNumber) {
    return notice("DocumentRegistrationNotice", {{"DocumentID", documentId},
                                                 {"DateRegistered", dateRegistered},
                                                 {"RegistrationNumber", registrationNumber}});
}

std::string requirementNotice(const std::string& requirementId, const std::string& dateIssued,
                              const std::string& expirationDate, const std::string& text) {
    return notice("DocumentRequirementNotice", {{"RequirementID", requirementId},
                                                {"DateIssued", dateIssued},
                                                {"ExpirationDate", expirationDate},
                                                {"RequirementText", text}});
}

std::string refusalNotice(const std::string& documentId, const std::string& resolutionCode,
                          const std::string& reason, const std::string& dateRefused,
                          const std::string& registrationNumber, const std::string& lnp) {
    return notice("DocumentRefusalNotice", {{"DocumentID", documentId},
                                            {"ResolutionCode", resolutionCode},
                                            {"RefusalReason", reason},
                                            {"DateRefused", dateRefused},
                                            {"RegistrationNumber", registrationNumber, true},
                                            {"LNP", lnp}});
}

std::string permissionNotice(const PermissionFields& f) {
    return notice("DocumentPermissionNotice",
                  {{"DocumentID", f.documentId},
                   {"ResolutionCode", f.resolutionCode},
                   {"PermissionNumber", f.permissionNumber},
                   {"DatePermitted", f.datePermitted},
                   {"RegistrationNumber", f.registrationNumber},
                   {"LNP", f.lnp},
                   {"DestinationCustomsCode", f.destinationCustomsCode, true},
                   {"DateLimit", f.dateLimit, true}});
}

std::string processingFault(const std::string& subcode, const std::string& reason) {
    NoticeWriter w;
    w.startPrefixed("Fault");
    w.startPrefixed("Code");
    w.prefixedElement("Value", "s:Receiver");
    w.startPrefixed("Subcode");
    w.prefixedElement("Value", subcode);
    w.end();
    w.end();
    w.startPrefixed("Reason");
    w.startPrefixed("Text");
    w.attribute("xml:lang", "ru-RU");
    w.text(reason);
    w.end();
    w.end();
    return w.finish();
}

std::string revocationNotice(const std::string& documentId, const std::string& dateRevoked,
                             const std::string& reason) {
    return notice("DocumentRevocationNotice",
                  {{"DocumentID", documentId}, {"DateRevoked", dateRevoked}, {"Reason", reason}});
}

std::string cancellationNotice(const std::string& documentId, const std::string& dateCancelled,
                               const std::string& cancelledNumber) {
    return notice("DocumentCancellationNotice", {{"DocumentID", documentId},
                                                 {"DateCancelled", dateCancelled},
                                                 {"CancelledNumber", cancelledNumber}});
}

std::string intermediateDecisionNotice(const IntermediateFields& f) {
    return notice("IntermediateSolution", {{"DocumentID", f.documentId},
                                           {"ResolutionCode", f.resolutionCode},
                                           {"DateOn", f.dateOn},
                                           {"DateOff", f.dateOff},
                                           {"Reason", f.reason},
                                           {"CopyrightHolder", f.copyrightHolder, true},
                                           {"LNP", f.lnp}});
}

std::string reviewResultsNotice(const std::string& documentId, const std::string& dateAccepted,
                                const std::string& acceptanceNumber, const ControlLog& decisions) {
    return notice("ReviewResultsNotice",
                  {{"DocumentID", documentId},
                   {"DateAccepted", dateAccepted},
                   {"AcceptanceNumber", acceptanceNumber}},
                  Log::DecisionsOnly, decisions);
}

}  // namespace kordon::stand

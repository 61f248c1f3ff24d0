#include "gateway-stand/NoticeBuilder.h"

#include <libxml/xmlwriter.h>

#include <stdexcept>
#include <utility>

namespace kordon::stand {

namespace {

const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}
const xmlChar* x(const std::string& text) {
    return x(text.c_str());
}

// A small wrapper over libxml2's text writer: it escapes every value.
class NoticeWriter {
public:
    NoticeWriter() {
        buffer_ = xmlBufferCreate();
        writer_ = buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr;
        if (!writer_)
            throw std::runtime_error("cannot create an XML writer");
        check(xmlTextWriterStartDocument(writer_, "1.0", "utf-8", nullptr));
        check(
            xmlTextWriterStartElementNS(writer_, x("s"), x("Envelope"), x(kSoapEnvelopeNamespace)));
        check(xmlTextWriterWriteAttribute(writer_, x("xmlns:a"),
                                          x("http://www.w3.org/2005/08/addressing")));
        check(xmlTextWriterStartElementNS(writer_, x("s"), x("Header"), nullptr));
        check(xmlTextWriterEndElement(writer_));
        check(xmlTextWriterStartElementNS(writer_, x("s"), x("Body"), nullptr));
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
        check(xmlTextWriterStartElement(writer_, x(name)));
        check(xmlTextWriterWriteAttribute(writer_, x("xmlns"), x(kNoticeNamespace)));
        start("NoticeInfo");
    }
    void start(const char* name) { check(xmlTextWriterStartElement(writer_, x(name))); }
    void startPrefixed(const char* name) {
        check(xmlTextWriterStartElementNS(writer_, x("s"), x(name), nullptr));
    }
    void attribute(const char* name, const std::string& value) {
        check(xmlTextWriterWriteAttribute(writer_, x(name), x(value)));
    }
    void end() { check(xmlTextWriterEndElement(writer_)); }
    void text(const std::string& value) { check(xmlTextWriterWriteString(writer_, x(value))); }
    void element(const char* name, const std::string& value) {
        check(xmlTextWriterWriteElement(writer_, x(name), x(value)));
    }
    void optionalElement(const char* name, const std::string& value) {
        if (!value.empty())
            element(name, value);
    }
    void prefixedElement(const char* name, const std::string& value) {
        check(xmlTextWriterWriteElementNS(writer_, x("s"), x(name), nullptr, x(value)));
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
    NoticeWriter w;
    w.startNotice("DocumentReturnNotice");
    w.element("DocumentID", documentId);
    w.element("ReturnReason", reason);
    w.element("DateReturned", dateReturned);
    w.controlLog(log);
    return w.finish();
}

std::string acceptanceNotice(const std::string& documentId, const std::string& dateAccepted,
                             const std::string& acceptanceNumber) {
    NoticeWriter w;
    w.startNotice("DocumentAcceptanceNotice");
    w.element("DocumentID", documentId);
    w.element("DateAccepted", dateAccepted);
    w.element("AcceptanceNumber", acceptanceNumber);
    w.controlLog({dateAccepted, {}});
    return w.finish();
}

std::string registrationNotice(const std::string& documentId, const std::string& dateRegistered,
                               const std::string& registrationNumber) {
    NoticeWriter w;
    w.startNotice("DocumentRegistrationNotice");
    w.element("DocumentID", documentId);
    w.element("DateRegistered", dateRegistered);
    w.element("RegistrationNumber", registrationNumber);
    return w.finish();
}

std::string requirementNotice(const std::string& requirementId, const std::string& dateIssued,
                              const std::string& expirationDate, const std::string& text) {
    NoticeWriter w;
    w.startNotice("DocumentRequirementNotice");
    w.element("RequirementID", requirementId);
    w.element("DateIssued", dateIssued);
    w.element("ExpirationDate", expirationDate);
    w.element("RequirementText", text);
    return w.finish();
}

std::string refusalNotice(const std::string& documentId, const std::string& resolutionCode,
                          const std::string& reason, const std::string& dateRefused,
                          const std::string& registrationNumber, const std::string& lnp) {
    NoticeWriter w;
    w.startNotice("DocumentRefusalNotice");
    w.element("DocumentID", documentId);
    w.element("ResolutionCode", resolutionCode);
    w.element("RefusalReason", reason);
    w.element("DateRefused", dateRefused);
    w.optionalElement("RegistrationNumber", registrationNumber);
    w.element("LNP", lnp);
    return w.finish();
}

std::string permissionNotice(const PermissionFields& f) {
    NoticeWriter w;
    w.startNotice("DocumentPermissionNotice");
    w.element("DocumentID", f.documentId);
    w.element("ResolutionCode", f.resolutionCode);
    w.element("PermissionNumber", f.permissionNumber);
    w.element("DatePermitted", f.datePermitted);
    w.element("RegistrationNumber", f.registrationNumber);
    w.element("LNP", f.lnp);
    w.optionalElement("DestinationCustomsCode", f.destinationCustomsCode);
    w.optionalElement("DateLimit", f.dateLimit);
    return w.finish();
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
    NoticeWriter w;
    w.startNotice("DocumentRevocationNotice");
    w.element("DocumentID", documentId);
    w.element("DateRevoked", dateRevoked);
    w.element("Reason", reason);
    return w.finish();
}

std::string cancellationNotice(const std::string& documentId, const std::string& dateCancelled,
                               const std::string& cancelledNumber) {
    NoticeWriter w;
    w.startNotice("DocumentCancellationNotice");
    w.element("DocumentID", documentId);
    w.element("DateCancelled", dateCancelled);
    w.element("CancelledNumber", cancelledNumber);
    return w.finish();
}

std::string intermediateDecisionNotice(const IntermediateFields& f) {
    NoticeWriter w;
    w.startNotice("IntermediateSolution");
    w.element("DocumentID", f.documentId);
    w.element("ResolutionCode", f.resolutionCode);
    w.element("DateOn", f.dateOn);
    w.element("DateOff", f.dateOff);
    w.element("Reason", f.reason);
    w.optionalElement("CopyrightHolder", f.copyrightHolder);
    w.element("LNP", f.lnp);
    return w.finish();
}

std::string reviewResultsNotice(const std::string& documentId, const std::string& dateAccepted,
                                const std::string& acceptanceNumber, const ControlLog& decisions) {
    NoticeWriter w;
    w.startNotice("ReviewResultsNotice");
    w.element("DocumentID", documentId);
    w.element("DateAccepted", dateAccepted);
    w.element("AcceptanceNumber", acceptanceNumber);
    w.controlLog(decisions, true);
    return w.finish();
}

}  // namespace kordon::stand

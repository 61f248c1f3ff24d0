#include "signature/SignatureElement.h"

#include <cstdio>
#include <ctime>

#include "base/Base64.h"
#include "certificates/CertificateText.h"
#include "documents/XmlChars.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon::signature {

namespace {

void setAttribute(xmlNode* element, const char* name, std::string_view value) {
    xmlSetProp(element, documents::xmlChars(name), documents::xmlChars(std::string(value).c_str()));
}

}  // namespace

KeyInfoTexts keyInfoTextsOf(const crypto::StoredCertificate& certificate) {
    KeyInfoTexts texts;
    texts.issuerName = certificates::certificateIssuerName(certificate.certificate);
    texts.serialDecimal = certificates::certificateSerialDecimal(certificate.certificate);
    texts.keyIdentifierBase64 = certificates::certificateKeyIdentifier(certificate);
    texts.certificateBase64 = certificates::certificateBase64(certificate.certificate);
    return texts;
}

xmlNode* appendElement(xmlNode* parent, xmlNs* ns, const char* name, std::string_view text) {
    xmlNode* element = xmlNewDocNode(parent->doc, ns, documents::xmlChars(name), nullptr);
    if (!text.empty())
        xmlAddChild(element,
                    xmlNewDocTextLen(parent->doc, documents::xmlChars(std::string(text).c_str()),
                                     static_cast<int>(text.size())));
    xmlAddChild(parent, element);
    return element;
}

std::vector<xmlNode*> fillSignedInfo(xmlNode* signedInfo, xmlNs* ns,
                                     const std::vector<ReferenceEntry>& references) {
    const std::string c14n(xmldsig::kC14n10);
    setAttribute(appendElement(signedInfo, ns, "CanonicalizationMethod"), "Algorithm", c14n);
    setAttribute(appendElement(signedInfo, ns, "SignatureMethod"), "Algorithm",
                 xmldsig::kBignWithHbelt);
    std::vector<xmlNode*> digestValues;
    for (const ReferenceEntry& entry : references) {
        xmlNode* reference = appendElement(signedInfo, ns, "Reference");
        setAttribute(reference, "URI", entry.uri);
        xmlNode* transforms = appendElement(reference, ns, "Transforms");
        if (entry.enveloped)
            setAttribute(appendElement(transforms, ns, "Transform"), "Algorithm",
                         xmldsig::kEnvelopedSignature);
        setAttribute(appendElement(transforms, ns, "Transform"), "Algorithm", c14n);
        setAttribute(appendElement(reference, ns, "DigestMethod"), "Algorithm", xmldsig::kHbelt);
        digestValues.push_back(appendElement(reference, ns, "DigestValue", entry.digest));
    }
    return digestValues;
}

void appendKeyInfo(xmlNode* signature, xmlNs* ns, const KeyInfoTexts& texts) {
    xmlNode* data = appendElement(appendElement(signature, ns, "KeyInfo"), ns, "X509Data");
    xmlNode* issuerSerial = appendElement(data, ns, "X509IssuerSerial");
    appendElement(issuerSerial, ns, "X509IssuerName", texts.issuerName);
    appendElement(issuerSerial, ns, "X509SerialNumber", texts.serialDecimal);
    appendElement(data, ns, "X509SKI", texts.keyIdentifierBase64);
    appendElement(data, ns, "X509Certificate", texts.certificateBase64);
}

void fillObject(xmlNode* object, xmlNs* ns, std::string_view baseId, std::string_view signingTime,
                std::string_view signingTimeNamespace) {
    xmlNode* property =
        appendElement(appendElement(object, ns, "SignatureProperties"), ns, "SignatureProperty");
    setAttribute(property, "Target", "SID-" + std::string(baseId));
    xmlNode* time = appendElement(property, nullptr, "SigningTime", signingTime);
    xmlNs* timeNs =
        xmlNewNs(time, documents::xmlChars(std::string(signingTimeNamespace).c_str()), nullptr);
    xmlSetNs(time, timeNs);
}

std::string signingTimeText(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    auto seconds = floor<std::chrono::seconds>(moment);
    auto fraction = duration_cast<duration<long long, std::ratio<1, 10000000>>>(moment - seconds);
    std::time_t t = system_clock::to_time_t(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07lldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(fraction.count()));
    return text;
}

std::string signatureValueText(ByteView signature) {
    std::string text = encodeBase64CryptoApi(signature);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string digestText(ByteView digest) {
    return encodeBase64(digest);
}

}  // namespace kordon::signature

#include "gateway-stand/SignatureCheck.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/Base64.h"
#include "certificates/CertificateChain.h"
#include "crypto/Bign.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Der.h"
#include "crypto/X509Certificate.h"
#include "documents/XmlChars.h"
#include "gateway-stand/XmlTools.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon::stand {

namespace {

bool isDsig(const xmlNode* node, std::string_view localName) {
    return node && node->type == XML_ELEMENT_NODE && node->ns &&
           documents::charsOf(node->ns->href) == signature::xmldsig::kDsigNamespace &&
           documents::charsOf(node->name) == localName;
}

xmlNode* dsigChild(const xmlNode* parent, std::string_view localName) {
    for (xmlNode* child : childElements(parent))
        if (isDsig(child, localName))
            return child;
    return nullptr;
}

void collectSignatures(xmlNode* node, std::vector<xmlNode*>& found) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (isDsig(node, "Signature"))
            found.push_back(node);
        collectSignatures(node->children, found);
    }
}

// The verifier's outcome as a protocol entry: the code and element customs
// name the kind of fault by, the verifier's own text for what went wrong.
SignatureProblem verifierProblem(const signature::xmldsig::VerifyResult& result) {
    using signature::xmldsig::VerifyCode;
    switch (result.code) {
        case VerifyCode::NotWellFormed:
            return {"ФЛК.01", "", result.text};
        case VerifyCode::SignatureNotFound:
            return {"ЭЦП.01", "Signature", result.text};
        case VerifyCode::MalformedSignature:
            return {"ЭЦП.03", result.reference.empty() ? "SignedInfo" : "Reference", result.text};
        case VerifyCode::ReferenceNotFound:
            return {"ЭЦП.09", "Reference", result.text};
        case VerifyCode::DigestMismatch:
            return {"ЭЦП.13", "DigestValue", result.text};
        case VerifyCode::SignatureInvalid:
            return {"ЭЦП.19", "SignatureValue", result.text};
        case VerifyCode::ContentNotCovered:
            return {"ЭЦП.15", "Reference", result.text};
        case VerifyCode::CertificateMissing:
        case VerifyCode::ChainNotTrusted:
        case VerifyCode::Valid:
            break;
    }
    return {"ЭЦП.16", "X509Certificate", result.text};
}

// The element that carries the business content: a `Declarant` child of the
// root (then every other child but the signature lies outside the signed
// content), else the last of the named elements.
xmlNode* businessElement(xmlNode* root, const xmlNode* signature,
                         const std::vector<std::string>& signedElementNames,
                         std::vector<SignatureProblem>& problems) {
    for (xmlNode* child : childElements(root)) {
        if (documents::qualifiedName(child) != "Declarant")
            continue;
        for (xmlNode* other : childElements(root))
            if (other != child && other != signature)
                problems.push_back({"ЭЦП.06", documents::qualifiedName(other),
                                    "Элемент " + documents::qualifiedName(other) +
                                        " находится вне подписанного содержимого"});
        return child;
    }
    for (const auto& name : signedElementNames)
        if (xmlNode* found = documents::findElementByName(root, name))
            return found;
    return nullptr;
}

bool referenced(xmlDoc* doc, const xmlNode* signedInfo, const xmlNode* element) {
    for (xmlNode* reference : childElements(signedInfo)) {
        if (!isDsig(reference, "Reference"))
            continue;
        xmlChar* uri = xmlGetNoNsProp(reference, reinterpret_cast<const xmlChar*>("URI"));
        std::string text(documents::charsOf(uri));
        xmlFree(uri);
        if (text.size() >= 2 && text[0] == '#' &&
            signature::xmldsig::findElementById(doc, std::string_view(text).substr(1)) == element)
            return true;
    }
    return false;
}

Bytes certificateOf(const xmlNode* signature) {
    const xmlNode* keyInfo = dsigChild(signature, "KeyInfo");
    const xmlNode* x509Data = keyInfo ? dsigChild(keyInfo, "X509Data") : nullptr;
    const xmlNode* certificate = x509Data ? dsigChild(x509Data, "X509Certificate") : nullptr;
    if (!certificate)
        return {};
    try {
        return decodeBase64(elementText(certificate));
    } catch (const Base64Error&) {
        return {};
    }
}

}  // namespace

XmlSignatureResult checkXmlSignature(std::string_view xml, xmlDoc* doc,
                                     const std::vector<std::string>& signedElementNames) {
    XmlSignatureResult result;
    auto& problems = result.problems;
    xmlNode* root = xmlDocGetRootElement(doc);
    std::vector<xmlNode*> signatures;
    collectSignatures(root, signatures);
    if (signatures.empty()) {
        problems.push_back({"ЭЦП.01", "Signature", "Документ не подписан: нет элемента Signature"});
        return result;
    }
    if (signatures.size() > 1) {
        problems.push_back({"ЭЦП.02", "Signature", "Документ содержит более одной подписи"});
        return result;
    }
    xmlNode* signature = signatures.front();

    const signature::xmldsig::VerifyResult verified = signature::xmldsig::verifyXmlSignature(xml);
    if (!verified.valid())
        problems.push_back(verifierProblem(verified));

    xmlNode* business = businessElement(root, signature, signedElementNames, problems);
    xmlNode* signedInfo = dsigChild(signature, "SignedInfo");
    if (!business)
        problems.push_back({"ЭЦП.14", "Declarant", "В документе не найден подписываемый элемент"});
    else if (signedInfo && !referenced(doc, signedInfo, business))
        problems.push_back({"ЭЦП.15", documents::qualifiedName(business),
                            "Подпись не охватывает содержимое документа (" +
                                documents::qualifiedName(business) + ")"});

    // The certificate is checked against customs policy even when the
    // signature failed, so that the protocol names every problem at once.
    result.signerCertificate = certificateOf(signature);
    if (result.signerCertificate.empty() &&
        (verified.valid() || verified.code != signature::xmldsig::VerifyCode::CertificateMissing))
        problems.push_back(
            {"ЭЦП.16", "X509Certificate", "Подпись не содержит сертификата подписанта"});
    result.valid = problems.empty();
    return result;
}

namespace {

std::string taxNumberOf(const crypto::Certificate& certificate) {
    for (const auto& attribute : certificate.subject())
        if (attribute.oid == crypto::kTaxNumberOid)
            return attribute.value;
    if (const auto* extension = certificate.findExtension(crypto::kTaxNumberOid)) {
        try {
            auto element = crypto::der::readSingle(extension->value);
            return toString(element.content);
        } catch (const std::exception&) {
            return {};
        }
    }
    return {};
}

std::string dateText(std::chrono::sys_seconds moment) {
    auto days = std::chrono::floor<std::chrono::days>(moment);
    std::chrono::year_month_day date(days);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u.%02u.%04d", unsigned(date.day()),
                  unsigned(date.month()), int(date.year()));
    return buffer;
}

}  // namespace

CertificateCheck checkSignerCertificate(ByteView certificateDer,
                                        const std::vector<Bytes>& trustedAuthorities,
                                        std::chrono::system_clock::time_point now,
                                        const std::string& expectedUnp) {
    CertificateCheck check;
    auto problem = [&](const char* code, std::string message) {
        check.problems.push_back({code, "X509Certificate", std::move(message)});
    };
    try {
        auto certificate = crypto::Certificate::fromDer(certificateDer);
        auto moment = std::chrono::floor<std::chrono::seconds>(now);
        if (moment < certificate.notBefore())
            problem("СЕРТ.01", "Срок действия сертификата подписанта начинается " +
                                   dateText(certificate.notBefore()));
        if (moment > certificate.notAfter())
            problem("СЕРТ.02", "Срок действия сертификата подписанта истёк " +
                                   dateText(certificate.notAfter()));
        check.taxNumber = taxNumberOf(certificate);
        if (check.taxNumber.empty())
            problem("СЕРТ.03", "Сертификат подписанта не содержит УНП");
        else if (check.taxNumber != expectedUnp)
            problem("СЕРТ.04", "УНП в сертификате подписанта (" + check.taxNumber +
                                   ") не совпадает с УНП пользователя (" + expectedUnp + ")");
        // The chain to a trusted authority, by the program's own rules (the
        // issuer's signature and validity, its authority flag, the signer's
        // key usage). A signer out of its own dates is told above; its chain
        // is then checked within them, so that each problem is told once.
        const auto within = std::clamp(moment, certificate.notBefore(), certificate.notAfter());
        const certificates::ChainVerdict chain = certificates::checkCertificateChain(
            certificate, certificates::trustStoresOf(trustedAuthorities), within);
        if (!chain.holds)
            problem(chain.chain.size() <= 1 ? "СЕРТ.05" : "СЕРТ.06",
                    (chain.chain.size() <= 1
                         ? std::string("Сертификат подписанта выдан не доверенным удостоверяющим "
                                       "центром: ")
                         : std::string("Цепочка сертификата подписанта не подтверждена: ")) +
                        chain.problem);
    } catch (const std::exception& e) {
        problem("СЕРТ.07", std::string("Сертификат не читается: ") + e.what());
    }
    return check;
}

}  // namespace kordon::stand

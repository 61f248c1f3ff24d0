#include "gateway-stand/SignatureCheck.h"

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <stdexcept>

#include "base/Base64.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Der.h"
#include "crypto/X509Certificate.h"
#include "gateway-stand/XmlTools.h"

namespace kordon::stand {

namespace {

std::string text(const xmlChar* value) {
    return value ? reinterpret_cast<const char*>(value) : std::string();
}

bool isDsig(const xmlNode* node, const char* localName) {
    return node && node->type == XML_ELEMENT_NODE && node->ns &&
           text(node->ns->href) == kXmlDsigNamespace && text(node->name) == localName;
}

std::vector<xmlNode*> dsigChildren(const xmlNode* parent, const char* localName) {
    std::vector<xmlNode*> found;
    for (xmlNode* child : childElements(parent))
        if (isDsig(child, localName))
            found.push_back(child);
    return found;
}

xmlNode* dsigChild(const xmlNode* parent, const char* localName) {
    auto found = dsigChildren(parent, localName);
    return found.size() == 1 ? found.front() : nullptr;
}

std::string attribute(xmlNode* element, const char* name) {
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
    std::string result = text(value);
    xmlFree(value);
    return result;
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

// Elements whose ID, Id or id attribute has the value.
void collectById(xmlNode* node, const std::string& id, std::vector<xmlNode*>& found) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttr* a = node->properties; a; a = a->next) {
            if (a->ns)
                continue;
            std::string name = text(a->name);
            if (name != "ID" && name != "Id" && name != "id")
                continue;
            xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
            bool same = text(value) == id;
            xmlFree(value);
            if (same) {
                found.push_back(node);
                break;
            }
        }
        collectById(node->children, id, found);
    }
}

int visibleInSubtree(void* apexPointer, xmlNodePtr node, xmlNodePtr parent) {
    auto* apex = static_cast<xmlNode*>(apexPointer);
    if (!node)
        return 0;
    xmlNode* start =
        (node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE) ? parent : node;
    for (xmlNode* n = start; n; n = n->parent) {
        if (n == apex)
            return 1;
        if (n->type == XML_DOCUMENT_NODE)
            break;
    }
    return 0;
}

std::optional<Bytes> decodeValue(const std::string& base64) {
    try {
        return decodeBase64(base64);
    } catch (const Base64Error&) {
        return std::nullopt;
    }
}

crypto::BeltHashValue beltDigest(const std::string& bytes) {
    return crypto::BeltHash::digest(asBytes(bytes));
}

const char* kUnavailable = "Подпись документа не может быть проверена: ";

}  // namespace

std::string canonicalizeInContext(xmlDoc* doc, xmlNode* element) {
    xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
    if (!buffer)
        throw std::runtime_error("out of memory");
    int rc = xmlC14NExecute(doc, visibleInSubtree, element, XML_C14N_1_0, nullptr, 0, buffer);
    std::string result;
    if (rc >= 0)
        result.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                      xmlOutputBufferGetSize(buffer));
    xmlOutputBufferClose(buffer);
    if (rc < 0)
        throw std::runtime_error("canonicalization failed");
    return result;
}

XmlSignatureResult verifyXmlSignature(xmlDoc* doc,
                                      const std::vector<std::string>& signedElementNames) {
    XmlSignatureResult result;
    auto problem = [&](const char* code, const char* field, std::string message) {
        result.problems.push_back({code, field, std::move(message)});
    };
    xmlNode* root = xmlDocGetRootElement(doc);
    std::vector<xmlNode*> signatures;
    collectSignatures(root, signatures);
    if (signatures.empty()) {
        problem("ЭЦП.01", "Signature", "Документ не подписан: нет элемента Signature");
        return result;
    }
    if (signatures.size() > 1) {
        problem("ЭЦП.02", "Signature", "Документ содержит более одной подписи");
        return result;
    }
    xmlNode* signature = signatures.front();
    xmlNode* signedInfo = dsigChild(signature, "SignedInfo");
    xmlNode* signatureValue = dsigChild(signature, "SignatureValue");
    xmlNode* keyInfo = dsigChild(signature, "KeyInfo");
    if (!signedInfo || !signatureValue) {
        problem("ЭЦП.03", "SignedInfo", "Подпись не содержит SignedInfo или SignatureValue");
        return result;
    }
    xmlNode* c14nMethod = dsigChild(signedInfo, "CanonicalizationMethod");
    if (!c14nMethod || attribute(c14nMethod, "Algorithm") != kC14nAlgorithm)
        problem("ЭЦП.04", "CanonicalizationMethod",
                "Недопустимый алгоритм канонизации SignedInfo (ожидается Canonical XML 1.0)");
    xmlNode* signatureMethod = dsigChild(signedInfo, "SignatureMethod");
    if (!signatureMethod || attribute(signatureMethod, "Algorithm") != kBignWithHbeltAlgorithm)
        problem("ЭЦП.05", "SignatureMethod",
                "Недопустимый алгоритм подписи (ожидается bign-with-hbelt)");

    // The element that carries the business content.
    xmlNode* business = nullptr;
    for (xmlNode* child : childElements(root)) {
        if (qualifiedName(child) == "Declarant") {
            business = child;
            for (xmlNode* other : childElements(root))
                if (other != child && other != signature)
                    problem("ЭЦП.06", qualifiedName(other).c_str(),
                            "Элемент " + qualifiedName(other) +
                                " находится вне подписанного содержимого");
            break;
        }
    }
    if (!business)
        for (const auto& name : signedElementNames)
            if ((business = findElementByName(root, name)))
                break;

    auto references = dsigChildren(signedInfo, "Reference");
    if (references.empty())
        problem("ЭЦП.07", "Reference", "Подпись не содержит ни одной ссылки Reference");
    bool businessCovered = false;
    bool digestsAvailable = true;
    for (xmlNode* reference : references) {
        std::string uri = attribute(reference, "URI");
        if (uri.size() < 2 || uri[0] != '#') {
            problem("ЭЦП.08", "Reference",
                    "Ссылка URI=\"" + uri + "\" не указывает на элемент документа");
            continue;
        }
        std::string id = uri.substr(1);
        std::vector<xmlNode*> targets;
        collectById(root, id, targets);
        if (targets.size() != 1) {
            problem("ЭЦП.09", "Reference",
                    targets.empty()
                        ? "Элемент с идентификатором «" + id + "» не найден"
                        : "Идентификатор «" + id + "» встречается в документе несколько раз");
            continue;
        }
        bool transformsOk = true;
        if (xmlNode* transforms = dsigChild(reference, "Transforms"))
            for (xmlNode* transform : dsigChildren(transforms, "Transform"))
                if (attribute(transform, "Algorithm") != kC14nAlgorithm)
                    transformsOk = false;
        if (!transformsOk) {
            problem("ЭЦП.10", "Transform", "Недопустимое преобразование в ссылке на «" + id + "»");
            continue;
        }
        xmlNode* digestMethod = dsigChild(reference, "DigestMethod");
        if (!digestMethod || attribute(digestMethod, "Algorithm") != kHbeltAlgorithm) {
            problem(
                "ЭЦП.11", "DigestMethod",
                "Недопустимый алгоритм хеширования в ссылке на «" + id + "» (ожидается belt-hash)");
            continue;
        }
        auto expected = decodeValue(elementText(dsigChild(reference, "DigestValue")));
        if (!expected || expected->size() != 32) {
            problem("ЭЦП.12", "DigestValue",
                    "Неверное значение DigestValue в ссылке на «" + id + "»");
            continue;
        }
        if (!digestsAvailable)
            continue;
        try {
            auto actual = beltDigest(canonicalizeInContext(doc, targets.front()));
            if (!std::equal(actual.begin(), actual.end(), expected->begin())) {
                problem("ЭЦП.13", "DigestValue",
                        "Хеш-значение элемента «" + id +
                            "» не совпадает: документ изменён после подписания");
                continue;
            }
        } catch (const std::logic_error& e) {
            digestsAvailable = false;
            problem("ЭЦП.99", "DigestValue", kUnavailable + std::string(e.what()));
            continue;
        }
        if (targets.front() == business)
            businessCovered = true;
    }
    if (!business)
        problem("ЭЦП.14", "Declarant", "В документе не найден подписываемый элемент");
    else if (!businessCovered && digestsAvailable)
        problem("ЭЦП.15", qualifiedName(business).c_str(),
                "Подпись не охватывает содержимое документа (" + qualifiedName(business) + ")");

    // The signer's certificate and the signature value.
    xmlNode* x509Data = keyInfo ? dsigChild(keyInfo, "X509Data") : nullptr;
    xmlNode* x509Certificate = x509Data ? dsigChild(x509Data, "X509Certificate") : nullptr;
    auto certificateDer = decodeValue(elementText(x509Certificate));
    if (!x509Certificate || !certificateDer || certificateDer->empty()) {
        problem("ЭЦП.16", "X509Certificate", "Подпись не содержит сертификата подписанта");
        return result;
    }
    result.signerCertificate = *certificateDer;
    auto signatureBytes = decodeValue(elementText(signatureValue));
    if (!signatureBytes || signatureBytes->size() != crypto::BignSignature{}.size()) {
        problem("ЭЦП.17", "SignatureValue", "Неверная длина или запись значения подписи");
        return result;
    }
    try {
        auto certificate = crypto::Certificate::fromDer(*certificateDer);
        if (!certificate.hasBignKey()) {
            problem("ЭЦП.18", "X509Certificate",
                    "Ключ сертификата подписанта не является ключом bign");
            return result;
        }
        crypto::BignPublicKey key{};
        std::copy(certificate.publicKey().begin(), certificate.publicKey().end(), key.begin());
        crypto::BignSignature value{};
        std::copy(signatureBytes->begin(), signatureBytes->end(), value.begin());
        auto hash = beltDigest(canonicalizeInContext(doc, signedInfo));
        if (!crypto::bignVerify(key, hash, value))
            problem("ЭЦП.19", "SignatureValue",
                    "Подпись неверна: значение подписи не соответствует SignedInfo");
    } catch (const crypto::CertificateError& e) {
        problem("ЭЦП.20", "X509Certificate",
                std::string("Сертификат подписанта не читается: ") + e.what());
    } catch (const std::logic_error& e) {
        problem("ЭЦП.99", "SignatureValue", kUnavailable + std::string(e.what()));
    } catch (const std::exception& e) {
        problem("ЭЦП.20", "X509Certificate",
                std::string("Сертификат подписанта не читается: ") + e.what());
    }
    result.valid = result.problems.empty();
    return result;
}

namespace {

bool sameName(const std::vector<crypto::NameAttribute>& a,
              const std::vector<crypto::NameAttribute>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
               return x.oid == y.oid && x.value == y.value;
           });
}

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
        bool issuerKnown = false;
        bool trusted = false;
        for (const auto& der : trustedAuthorities) {
            auto authority = crypto::Certificate::fromDer(der);
            if (!sameName(authority.subject(), certificate.issuer()) || !authority.hasBignKey())
                continue;
            issuerKnown = true;
            crypto::BignPublicKey key{};
            std::copy(authority.publicKey().begin(), authority.publicKey().end(), key.begin());
            if (crypto::verifyCertificateSignature(certificate, key) &&
                moment >= authority.notBefore() && moment <= authority.notAfter()) {
                trusted = true;
                break;
            }
        }
        if (!issuerKnown)
            problem("СЕРТ.05", "Сертификат подписанта выдан не доверенным удостоверяющим центром");
        else if (!trusted)
            problem("СЕРТ.06",
                    "Подпись удостоверяющего центра на сертификате подписанта неверна или срок "
                    "действия сертификата центра истёк");
    } catch (const crypto::CertificateError& e) {
        problem("СЕРТ.07", std::string("Сертификат не читается: ") + e.what());
    } catch (const std::logic_error& e) {
        problem("ЭЦП.99", kUnavailable + std::string(e.what()));
    } catch (const std::exception& e) {
        problem("СЕРТ.07", std::string("Сертификат не читается: ") + e.what());
    }
    return check;
}

}  // namespace kordon::stand

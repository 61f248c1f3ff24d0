#include "signature/XmlSignatureVerifier.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/Base64.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/X509Certificate.h"
#include "documents/DocumentKind.h"
#include "documents/XmlChars.h"
#include "documents/XmlReading.h"

namespace kordon::signature::xmldsig {

namespace {

bool isDsig(const xmlNode* node, std::string_view localName) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           documents::charsOf(node->name) == localName && node->ns != nullptr &&
           documents::charsOf(node->ns->href) == kDsigNamespace;
}

xmlNode* dsigChild(const xmlNode* parent, std::string_view localName) {
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (isDsig(child, localName))
            return child;
    }
    return nullptr;
}

std::string attribute(const xmlNode* element, const char* name) {
    xmlAttr* attr = xmlHasProp(element, reinterpret_cast<const xmlChar*>(name));
    if (attr == nullptr || attr->children == nullptr)
        return {};
    xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
    std::string result(documents::charsOf(value));
    xmlFree(value);
    return result;
}

std::string content(const xmlNode* element) {
    xmlChar* value = xmlNodeGetContent(element);
    std::string result(documents::charsOf(value));
    xmlFree(value);
    return result;
}

// Visits every element of the tree below `start` (itself included), in
// document order, without recursion.
template <typename Visit>
void forEachElement(xmlNode* start, Visit visit) {
    xmlNode* node = start;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            if (!visit(node))
                return;
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != nullptr && node != start && node->next == nullptr)
            node = node->parent;
        if (node == nullptr || node == start)
            return;
        node = node->next;
    }
}

int appendToString(void* context, const char* bytes, int length) {
    static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(length));
    return length;
}

struct Subtree {
    const xmlNode* apex;
    const xmlNode* excluded;
};

int visibleInSubtree(void* data, xmlNodePtr node, xmlNodePtr parent) {
    const auto* subtree = static_cast<const Subtree*>(data);
    const xmlNode* element = node;
    if (node == nullptr)
        return 0;
    if (node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE)
        element = parent;
    for (const xmlNode* at = element; at != nullptr; at = at->parent) {
        if (at == subtree->excluded)
            return 0;
        if (at == subtree->apex)
            return 1;
    }
    return 0;
}

VerifyResult fail(VerifyCode code, std::string text, std::string reference = {}) {
    return {code, std::move(text), std::move(reference), {}};
}

bool containsNode(const xmlNode* ancestor, const xmlNode* node) {
    for (const xmlNode* at = node; at != nullptr; at = at->parent) {
        if (at == ancestor)
            return true;
    }
    return false;
}

std::vector<xmlNode*> elementChildren(const xmlNode* parent) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    }
    return children;
}

// Why the signature does not cover what the program reads of the document;
// empty when it does. `content` is what the first Reference names.
std::string placementProblem(xmlNode* root, const xmlNode* signature, const xmlNode* content,
                             const std::string& uri) {
    const std::string rootName = documents::qualifiedName(root);
    const std::vector<xmlNode*> children = elementChildren(root);
    if (signature->parent != root || children.back() != signature)
        return "элемент Signature должен быть последним элементом корня <" + rootName + ">";
    const documents::DocumentKindFacts& facts =
        documents::kindFacts(documents::detectDocumentKind(root));
    switch (facts.signedForm) {
        case documents::SignedForm::SourceCopy:
        case documents::SignedForm::RootCopy: {
            const std::string name(facts.signedFragment);
            if (content != documents::findElementByName(root, name))
                return "ссылка " + uri + " указывает не на тот элемент <" + name +
                       ">, который читает программа";
            return {};
        }
        case documents::SignedForm::Envelope:
            if (rootName != facts.envelopeRoot)
                return "корень документа <" + rootName +
                       ">, а документ этого вида подписывается в <" +
                       std::string(facts.envelopeRoot) + ">";
            if (children.front() != content || documents::qualifiedName(content) != "Declarant")
                return "ссылка " + uri +
                       " должна указывать на элемент Declarant, первый элемент корня <" + rootName +
                       ">";
            break;
        case documents::SignedForm::None:
            // A document of no known kind: the whole root under an enveloped
            // signature, or the root's first element.
            if (content == root)
                return {};
            if (children.front() != content)
                return "ссылка " + uri + " должна указывать на корень <" + rootName +
                       "> или на его первый элемент";
            break;
    }
    for (const xmlNode* child : children) {
        if (child != content && child != signature)
            return "элемент <" + documents::qualifiedName(child) + "> в корне <" + rootName +
                   "> лежит вне подписанного фрагмента";
    }
    return {};
}

}  // namespace

std::string verifyCodeText(VerifyCode code) {
    switch (code) {
        case VerifyCode::Valid:
            return "Подпись верна";
        case VerifyCode::NotWellFormed:
            return "Документ не является правильным XML";
        case VerifyCode::SignatureNotFound:
            return "Подпись не найдена в документе";
        case VerifyCode::MalformedSignature:
            return "Неверная структура подписи или неизвестный алгоритм";
        case VerifyCode::ReferenceNotFound:
            return "Подписанный фрагмент не найден";
        case VerifyCode::DigestMismatch:
            return "Хеш подписанного фрагмента не совпадает: фрагмент изменён";
        case VerifyCode::SignatureInvalid:
            return "Значение подписи неверно";
        case VerifyCode::CertificateMissing:
            return "Сертификат подписи отсутствует или не читается";
        case VerifyCode::ContentNotCovered:
            return "Подпись неверна! Подпись не охватывает содержимое документа";
        case VerifyCode::ChainNotTrusted:
            return "Цепочка сертификата подписанта не подтверждена";
    }
    return "Неизвестный код проверки подписи";
}

std::string canonicalSubtree(xmlDoc* doc, const xmlNode* element, bool withComments,
                             const xmlNode* excluded) {
    Subtree subtree{element, excluded};
    std::string result;
    xmlOutputBufferPtr output = xmlOutputBufferCreateIO(appendToString, nullptr, &result, nullptr);
    if (output == nullptr)
        return {};
    int rc = xmlC14NExecute(doc, visibleInSubtree, &subtree, XML_C14N_1_0, nullptr,
                            withComments ? 1 : 0, output);
    if (xmlOutputBufferClose(output) < 0 || rc < 0)
        return {};
    return result;
}

xmlNode* findElementById(xmlDoc* doc, std::string_view id) {
    xmlNode* found = nullptr;
    int count = 0;
    forEachElement(xmlDocGetRootElement(doc), [&](xmlNode* element) {
        for (xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
            std::string_view name = documents::charsOf(attr->name);
            if (attr->ns == nullptr && (name == "ID" || name == "Id") &&
                attribute(element, std::string(name).c_str()) == id) {
                found = element;
                ++count;
                break;
            }
        }
        return count < 2;
    });
    return count == 1 ? found : nullptr;
}

VerifyResult verifyXmlSignature(std::string_view xml, std::string_view signatureId) {
    documents::XmlRead read = documents::readXml(xml, "signed.xml");
    if (!read.doc) {
        if (read.entitiesRefused)
            return fail(VerifyCode::NotWellFormed, read.error.message);
        return fail(VerifyCode::NotWellFormed,
                    verifyCodeText(VerifyCode::NotWellFormed) + ": " + read.error.message);
    }
    const documents::XmlDocPtr& doc = read.doc;

    xmlNode* signature = nullptr;
    forEachElement(xmlDocGetRootElement(doc.get()), [&](xmlNode* element) {
        if (isDsig(element, "Signature") &&
            (signatureId.empty() || attribute(element, "Id") == signatureId)) {
            signature = element;
            return false;
        }
        return true;
    });
    if (signature == nullptr) {
        std::string text = verifyCodeText(VerifyCode::SignatureNotFound);
        if (!signatureId.empty())
            text = "Подпись с Id \"" + std::string(signatureId) + "\" не найдена в документе";
        return fail(VerifyCode::SignatureNotFound, text);
    }

    xmlNode* signedInfo = dsigChild(signature, "SignedInfo");
    xmlNode* signatureValue = dsigChild(signature, "SignatureValue");
    if (signedInfo == nullptr || signatureValue == nullptr)
        return fail(VerifyCode::MalformedSignature, "В подписи нет SignedInfo или SignatureValue");
    xmlNode* canonicalization = dsigChild(signedInfo, "CanonicalizationMethod");
    xmlNode* method = dsigChild(signedInfo, "SignatureMethod");
    if (canonicalization == nullptr || method == nullptr)
        return fail(VerifyCode::MalformedSignature,
                    "В SignedInfo нет CanonicalizationMethod или SignatureMethod");
    std::string canonicalizationUri = attribute(canonicalization, "Algorithm");
    if (canonicalizationUri != kC14n10 && canonicalizationUri != kC14n10WithComments)
        return fail(VerifyCode::MalformedSignature,
                    "Неизвестный алгоритм каноникализации: " + canonicalizationUri);
    if (attribute(method, "Algorithm") != kBignWithHbelt)
        return fail(VerifyCode::MalformedSignature,
                    "Неизвестный алгоритм подписи: " + attribute(method, "Algorithm"));

    int references = 0;
    const xmlNode* signedContent = nullptr;
    std::string contentUri;
    for (xmlNode* reference = signedInfo->children; reference != nullptr;
         reference = reference->next) {
        if (!isDsig(reference, "Reference"))
            continue;
        ++references;
        std::string uri = attribute(reference, "URI");
        if (uri.size() < 2 || uri[0] != '#')
            return fail(VerifyCode::MalformedSignature,
                        "Ссылка \"" + uri + "\" не указывает на фрагмент документа", uri);
        bool withComments = false;
        bool enveloped = false;
        if (xmlNode* transforms = dsigChild(reference, "Transforms")) {
            for (xmlNode* transform = transforms->children; transform != nullptr;
                 transform = transform->next) {
                if (!isDsig(transform, "Transform"))
                    continue;
                std::string algorithm = attribute(transform, "Algorithm");
                if (algorithm == kC14n10)
                    withComments = false;
                else if (algorithm == kC14n10WithComments)
                    withComments = true;
                else if (algorithm == kEnvelopedSignature)
                    enveloped = true;
                else
                    return fail(VerifyCode::MalformedSignature,
                                "Неизвестное преобразование ссылки " + uri + ": " + algorithm, uri);
            }
        }
        xmlNode* digestMethod = dsigChild(reference, "DigestMethod");
        xmlNode* digestValue = dsigChild(reference, "DigestValue");
        if (digestMethod == nullptr || digestValue == nullptr ||
            attribute(digestMethod, "Algorithm") != kHbelt)
            return fail(VerifyCode::MalformedSignature, "Ссылка " + uri + ": нет хеша belt-hash",
                        uri);
        xmlNode* target = findElementById(doc.get(), std::string_view(uri).substr(1));
        if (target == nullptr)
            return fail(VerifyCode::ReferenceNotFound,
                        "Фрагмент " + uri + " не найден в документе или указан не однозначно", uri);
        if (signedContent == nullptr) {
            signedContent = target;
            contentUri = uri;
        }
        if (containsNode(target, signature) && !enveloped)
            return fail(VerifyCode::MalformedSignature,
                        "Ссылка " + uri + " охватывает саму подпись без преобразования enveloped",
                        uri);
        std::string canonical =
            canonicalSubtree(doc.get(), target, withComments, enveloped ? signature : nullptr);
        if (canonical.empty())
            return fail(VerifyCode::MalformedSignature,
                        "Фрагмент " + uri + " не удалось каноникализировать", uri);
        Bytes expected;
        try {
            expected = decodeBase64(content(digestValue));
        } catch (const Base64Error&) {
            return fail(VerifyCode::DigestMismatch,
                        "Хеш ссылки " + uri + " записан неверно (не Base64)", uri);
        }
        crypto::BeltHashValue actual = crypto::BeltHash::digest(asBytes(canonical));
        if (expected.size() != actual.size() ||
            !std::equal(actual.begin(), actual.end(), expected.begin()))
            return fail(VerifyCode::DigestMismatch,
                        "Хеш ссылки " + uri + " не совпадает: подписанный фрагмент изменён", uri);
    }
    if (references == 0)
        return fail(VerifyCode::MalformedSignature, "В SignedInfo нет ни одной ссылки");
    const std::string misplaced =
        placementProblem(xmlDocGetRootElement(doc.get()), signature, signedContent, contentUri);
    if (!misplaced.empty())
        return fail(VerifyCode::ContentNotCovered,
                    "Подпись неверна! Подпись не охватывает содержимое документа: " + misplaced,
                    contentUri);

    xmlNode* keyInfo = dsigChild(signature, "KeyInfo");
    xmlNode* x509Data = keyInfo != nullptr ? dsigChild(keyInfo, "X509Data") : nullptr;
    xmlNode* certificateNode =
        x509Data != nullptr ? dsigChild(x509Data, "X509Certificate") : nullptr;
    if (certificateNode == nullptr)
        return fail(VerifyCode::CertificateMissing, "В подписи нет сертификата (X509Certificate)");
    crypto::BignPublicKey key{};
    Bytes certificateDer;
    try {
        certificateDer = decodeBase64(content(certificateNode));
        crypto::Certificate certificate = crypto::Certificate::fromDer(certificateDer);
        if (!certificate.hasBignKey())
            return fail(VerifyCode::CertificateMissing, "Ключ сертификата подписи — не ключ bign");
        std::copy(certificate.publicKey().begin(), certificate.publicKey().end(), key.begin());
    } catch (const std::exception& error) {
        return fail(VerifyCode::CertificateMissing,
                    std::string("Сертификат подписи не читается: ") + error.what());
    }
    if (!crypto::bignIsValidPublicKey(key))
        return fail(VerifyCode::CertificateMissing, "Открытый ключ сертификата подписи неверен");

    std::string canonicalSignedInfo =
        canonicalSubtree(doc.get(), signedInfo, canonicalizationUri == kC14n10WithComments);
    if (canonicalSignedInfo.empty())
        return fail(VerifyCode::MalformedSignature, "SignedInfo не удалось каноникализировать");
    Bytes value;
    try {
        value = decodeBase64(content(signatureValue));
    } catch (const Base64Error&) {
        return fail(VerifyCode::SignatureInvalid, "Значение подписи записано неверно (не Base64)");
    }
    crypto::BignSignature bignValue{};
    if (value.size() != bignValue.size())
        return fail(VerifyCode::SignatureInvalid, "Значение подписи неверной длины");
    std::copy(value.begin(), value.end(), bignValue.begin());
    if (!crypto::bignVerify(key, crypto::BeltHash::digest(asBytes(canonicalSignedInfo)), bignValue))
        return fail(VerifyCode::SignatureInvalid, verifyCodeText(VerifyCode::SignatureInvalid));
    return {VerifyCode::Valid, verifyCodeText(VerifyCode::Valid), {}, toString(certificateDer)};
}

}  // namespace kordon::signature::xmldsig

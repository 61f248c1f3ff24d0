#include "signature/XmlSignatureSigner.h"

#include <libxml/parser.h>

#include <memory>

#include "documents/XmlChars.h"
#include "documents/XmlReading.h"
#include "signature/SignatureElement.h"

namespace kordon::signature::xmldsig {

namespace {

bool contains(const xmlNode* ancestor, const xmlNode* node) {
    for (const xmlNode* at = node; at != nullptr; at = at->parent) {
        if (at == ancestor)
            return true;
    }
    return false;
}

}  // namespace

SignOutcome signXmlText(std::string_view xml, const std::vector<std::string>& referenceIds,
                        crypto::KeyContext& key, const crypto::StoredCertificate& certificate,
                        std::chrono::system_clock::time_point signingTime,
                        std::string_view signingTimeNamespace) {
    SignOutcome outcome;
    if (referenceIds.empty() || referenceIds.front().empty()) {
        outcome.code = VerifyCode::ReferenceNotFound;
        outcome.text = "Не указан подписываемый фрагмент";
        return outcome;
    }
    documents::XmlRead read = documents::readXml(xml, "document.xml");
    if (!read.doc) {
        outcome.code = VerifyCode::NotWellFormed;
        outcome.text = read.entitiesRefused
                           ? read.error.message
                           : verifyCodeText(VerifyCode::NotWellFormed) + ": " + read.error.message;
        return outcome;
    }
    documents::XmlDocPtr doc = std::move(read.doc);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    std::vector<xmlNode*> targets;
    for (const std::string& id : referenceIds) {
        xmlNode* target = findElementById(doc.get(), id);
        if (target == nullptr) {
            outcome.code = VerifyCode::ReferenceNotFound;
            outcome.text = "Фрагмент #" + id + " не найден в документе или указан не однозначно";
            return outcome;
        }
        targets.push_back(target);
    }
    const std::string& baseId = referenceIds.front();

    xmlNode* signature =
        xmlNewDocNode(doc.get(), nullptr, documents::xmlChars("Signature"), nullptr);
    xmlNs* ns =
        xmlNewNs(signature, documents::xmlChars(std::string(kDsigNamespace).c_str()), nullptr);
    xmlSetNs(signature, ns);
    xmlSetProp(signature, documents::xmlChars("Id"),
               documents::xmlChars(("SID-" + baseId).c_str()));
    xmlAddChild(root, signature);

    std::vector<ReferenceEntry> entries;
    for (std::size_t i = 0; i < targets.size(); ++i)
        entries.push_back({"#" + referenceIds[i], {}, contains(targets[i], signature)});
    entries.push_back({"#TSID-" + baseId, {}, false});
    xmlNode* signedInfo = appendElement(signature, ns, "SignedInfo");
    std::vector<xmlNode*> digestValues = fillSignedInfo(signedInfo, ns, entries);
    xmlNode* signatureValue = appendElement(signature, ns, "SignatureValue");
    appendKeyInfo(signature, ns, keyInfoTextsOf(certificate));
    xmlNode* object = appendElement(signature, ns, "Object");
    xmlSetProp(object, documents::xmlChars("Id"), documents::xmlChars(("TSID-" + baseId).c_str()));
    fillObject(object, ns, baseId, signingTimeText(signingTime), signingTimeNamespace);
    targets.push_back(object);

    for (std::size_t i = 0; i < targets.size(); ++i) {
        std::string canonical = canonicalSubtree(doc.get(), targets[i], false,
                                                 entries[i].enveloped ? signature : nullptr);
        crypto::BeltHashValue digest = crypto::BeltHash::digest(asBytes(canonical));
        xmlNodeSetContent(digestValues[i], documents::xmlChars(digestText(digest).c_str()));
    }
    crypto::HashObject hash;
    hash.update(asBytes(canonicalSubtree(doc.get(), signedInfo)));
    crypto::BignSignature value = key.signHash(hash);
    xmlAddChild(signatureValue,
                xmlNewDocText(doc.get(), documents::xmlChars(signatureValueText(value).c_str())));

    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &text, &size, "UTF-8");
    if (text != nullptr) {
        outcome.signedXml.assign(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(size));
        xmlFree(text);
    }
    outcome.text = "Документ подписан";
    return outcome;
}

}  // namespace kordon::signature::xmldsig

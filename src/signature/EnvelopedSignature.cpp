#include "signature/EnvelopedSignature.h"

#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "base/Base64.h"
#include "documents/CustomsDocument.h"
#include "signature/Canonicalizer.h"
#include "signature/ExternalCanonicalizer.h"
#include "signature/XmlSignatureVerifier.h"
#include "signature/XmlWriting.h"

namespace kordon {

namespace fs = std::filesystem;

namespace {

const std::string kErrorCaption = "Ошибка";

const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

std::string_view view(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                           : std::string_view();
}

// A stop already shown to the user.
struct Stopped {};

void stop(Prompts& prompts, const std::string& text) {
    prompts.inform(text, kErrorCaption, PromptIcon::Error);
    throw Stopped{};
}

XmlDocPtr newDocument() {
    return XmlDocPtr(xmlNewDoc(x("1.0")));
}

struct Declaration {
    std::string prefix;  // empty for the default declaration
    std::string href;
};

// The namespace declarations in scope on `element`, the nearest one of each
// prefix, as the receiving side sees them there.
std::vector<Declaration> declarationsInScope(const xmlNode* element) {
    std::vector<Declaration> result;
    std::map<std::string, bool> seen;
    for (const xmlNode* at = element; at != nullptr && at->type == XML_ELEMENT_NODE;
         at = at->parent) {
        for (const xmlNs* ns = at->nsDef; ns != nullptr; ns = ns->next) {
            std::string prefix(view(ns->prefix));
            if (seen.emplace(prefix, true).second)
                result.push_back({prefix, std::string(view(ns->href))});
        }
    }
    return result;
}

bool declares(const xmlNode* element, const std::string& prefix) {
    for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
        if (view(ns->prefix) == prefix)
            return true;
    }
    return false;
}

// Puts the declarations on `element` that it does not declare itself. The
// default declaration is left out when `keepDefault` is false (inside
// Signature the XMLDSig default declaration wins).
void addDeclarations(xmlNode* element, const std::vector<Declaration>& declarations,
                     bool keepDefault) {
    for (const Declaration& declaration : declarations) {
        if (declaration.prefix.empty() && !keepDefault)
            continue;
        if (declares(element, declaration.prefix))
            continue;
        xmlNewNs(element, x(declaration.href.c_str()),
                 declaration.prefix.empty() ? nullptr : x(declaration.prefix.c_str()));
    }
}

bool ownRoot(DocumentKind kind) {
    return kind == DocumentKind::GuaranteeCertificate || kind == DocumentKind::RevocationRequest ||
           kind == DocumentKind::Report;
}

const char* fragmentName(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::GuaranteeCertificate:
            return "gc:DeclarantInfo";
        case DocumentKind::RevocationRequest:
            return "RequestInfo";
        case DocumentKind::Report:
            return "report_by:DeclarantInfo";
        default:
            return nullptr;
    }
}

void appendCommentCopies(xmlDoc* output, const CustomsDocument& source,
                         std::initializer_list<const char*> markers) {
    for (xmlNode* node = source.xml()->children; node != nullptr; node = node->next) {
        if (node->type != XML_COMMENT_NODE)
            continue;
        std::string_view text = view(node->content);
        for (const char* marker : markers) {
            if (text.find(marker) != std::string_view::npos)
                xmlAddChild(reinterpret_cast<xmlNode*>(output),
                            xmlNewDocComment(output, node->content));
        }
    }
}

bool carriesNumberComments(DocumentKind kind) {
    return kind == DocumentKind::PreliminaryInformation ||
           kind == DocumentKind::ReleaseApplication || kind == DocumentKind::ArchiveRequest ||
           kind == DocumentKind::ArchiveRequirement;
}

// The Declarant element with ID = id holding a copy of the source root.
xmlNode* newDeclarant(xmlDoc* doc, const CustomsDocument& source, const std::string& id) {
    xmlNode* declarant = xmlNewDocNode(doc, nullptr, x("Declarant"), nullptr);
    xmlSetProp(declarant, x("ID"), x(id.c_str()));
    xmlAddChild(declarant, xmlDocCopyNode(source.root(), doc, 1));
    return declarant;
}

CustomsDocument loadSource(const fs::path& source, Prompts& prompts) {
    try {
        return loadCustomsDocument(source);
    } catch (const DocumentError& error) {
        stop(prompts, error.what());
    }
    throw Stopped{};
}

void writeDocument(xmlDoc* doc, const fs::path& file, bool declaration, Prompts& prompts) {
    try {
        writeFileWhole(file, serializeXmlDocument(doc, declaration));
    } catch (const std::exception& error) {
        stop(prompts, error.what());
    }
}

// Writes the fragment (a document, or an element as a document of its own),
// canonicalizes it and digests the canonical file.
std::string digestFragment(std::variant<xmlDoc*, xmlNode*> fragment, const char* fileName,
                           const char* canonicalName, bool sign, const EnvelopedSigner& signer) {
    fs::path file = signer.workFolder / fileName;
    fs::path canonical = signer.workFolder / canonicalName;
    if (std::holds_alternative<xmlDoc*>(fragment)) {
        writeDocument(std::get<xmlDoc*>(fragment), file, true, signer.prompts);
    } else {
        try {
            writeFileWhole(file, serializeXmlElement(std::get<xmlNode*>(fragment)));
        } catch (const std::exception& error) {
            stop(signer.prompts, error.what());
        }
    }
    if (signer.canonL) {
        try {
            canonicalizeXmlFile(file, canonical);
        } catch (const std::exception& error) {
            stop(signer.prompts, error.what());
        }
    } else if (!runExternalCanonicalizer(signer.outsideCanonicalizer, file, canonical,
                                         signer.prompts)) {
        throw Stopped{};  // the canonicalizer showed why
    }
    std::optional<std::string> value = digestFile(
        canonical, sign, signer.key, signer.provider, signer.hashAlgorithm, signer.prompts,
        sign && signer.verifyFreshSignature && signer.certificate != nullptr
            ? &signer.certificate->certificate
            : nullptr);
    if (!value)
        throw Stopped{};
    return *value;
}

bool buildOutput(const fs::path& source, DocumentKind kind, const fs::path& output,
                 const EnvelopedSigner& signer, bool withSignature, CustomsDocument* loaded) {
    std::optional<CustomsDocument> own;
    CustomsDocument& document =
        loaded != nullptr ? *loaded : own.emplace(loadSource(source, signer.prompts));
    const std::string id = signatureBaseId(source);

    xmlNode* fragment = nullptr;
    std::vector<Declaration> fragmentScope;
    std::vector<Declaration> rootScope;
    if (ownRoot(kind)) {
        fragment = findElementByName(document.root(), fragmentName(kind));
        if (fragment == nullptr) {
            if (kind == DocumentKind::Report)
                stop(signer.prompts,
                     "ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nОШИБОЧНАЯ СТРУКТУРА ПОДПИСЫВАЕМОГО ФАЙЛА. "
                     "\r\n\r\nОТСУТСТВУЕТ ТЕГ <report_by:DeclarantInfo>");
            stop(signer.prompts, std::string("ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nВ документе нет "
                                             "подписываемого элемента <") +
                                     fragmentName(kind) + ">");
        }
        if (kind == DocumentKind::Report)
            xmlSetProp(fragment, x("ID"), x(id.c_str()));
        fragmentScope = declarationsInScope(fragment);
        rootScope = declarationsInScope(document.root());
    }

    // The output document.
    XmlDocPtr built;
    xmlDoc* out = nullptr;
    bool declaration = true;
    xmlNode* declarant = nullptr;  // the envelope's Declarant, the first signed fragment
    if (kind == DocumentKind::GuaranteeCertificate || kind == DocumentKind::RevocationRequest) {
        // The source as read, its own declaration and encoding kept.
        built.reset(xmlCopyDoc(document.xml(), 1));
        out = built.get();
    } else if (kind == DocumentKind::Report) {
        built = newDocument();
        out = built.get();
        xmlDocSetRootElement(out, xmlDocCopyNode(document.root(), out, 1));
        declaration = false;
    } else {
        built = newDocument();
        out = built.get();
        xmlNode* root = xmlNewDocNode(out, nullptr, x(envelopeRootName(kind).c_str()), nullptr);
        xmlDocSetRootElement(out, root);
        declarant = newDeclarant(out, document, id);
        xmlAddChild(root, declarant);
        if (out->encoding == nullptr)
            out->encoding = xmlStrdup(x("UTF-8"));
    }
    std::string digests[2];
    std::string signatureValue;
    std::string signingTime;
    if (withSignature) {
        // 1. The declarant fragment. The envelope's Declarant is written as it
        // stands (nothing is in scope on it); an own-root fragment as a copy
        // carrying the declarations in scope on it.
        if (ownRoot(kind)) {
            XmlDocPtr declarantDoc = newDocument();
            xmlDocSetRootElement(declarantDoc.get(),
                                 xmlDocCopyNode(fragment, declarantDoc.get(), 1));
            addDeclarations(xmlDocGetRootElement(declarantDoc.get()), fragmentScope, true);
            digests[0] = digestFragment(declarantDoc.get(), kDeclarantFile, kDeclarantCanonicalFile,
                                        false, signer);
        } else {
            digests[0] =
                digestFragment(declarant, kDeclarantFile, kDeclarantCanonicalFile, false, signer);
        }

        // 2. The Object with the signing time.
        signingTime = signingTimeText(signer.clock.now());
        XmlDocPtr objectDoc = newDocument();
        xmlNode* object = xmlNewDocNode(objectDoc.get(), nullptr, x("Object"), nullptr);
        xmlDocSetRootElement(objectDoc.get(), object);
        xmlSetProp(object, x("Id"), x(("TSID-" + id).c_str()));
        xmlNs* objectNs =
            xmlNewNs(object, x(std::string(xmldsig::kDsigNamespace).c_str()), nullptr);
        xmlSetNs(object, objectNs);
        addDeclarations(object, rootScope, false);
        fillObject(object, objectNs, id, signingTime, signer.signingTimeNamespace);
        digests[1] =
            digestFragment(objectDoc.get(), kObjectFile, kObjectCanonicalFile, false, signer);

        // 3. SignedInfo, digested and signed.
        XmlDocPtr signedInfoDoc = newDocument();
        xmlNode* signedInfo = xmlNewDocNode(signedInfoDoc.get(), nullptr, x("SignedInfo"), nullptr);
        xmlDocSetRootElement(signedInfoDoc.get(), signedInfo);
        xmlNs* signedInfoNs =
            xmlNewNs(signedInfo, x(std::string(xmldsig::kDsigNamespace).c_str()), nullptr);
        xmlSetNs(signedInfo, signedInfoNs);
        addDeclarations(signedInfo, rootScope, false);
        fillSignedInfo(signedInfo, signedInfoNs,
                       {{"#" + id, digests[0], false}, {"#TSID-" + id, digests[1], false}});
        signatureValue = digestFragment(signedInfoDoc.get(), kSignedInfoFile,
                                        kSignedInfoCanonicalFile, true, signer);
    }

    xmlNode* outRoot = xmlDocGetRootElement(out);
    if (kind == DocumentKind::Report)
        appendCommentCopies(out, document, {"DTGUID", "OUTNUMBER"});
    if (withSignature) {
        if (kind != DocumentKind::Report)
            xmlAddChild(outRoot, xmlNewDocComment(out, x(signer.signerComment.c_str())));
        xmlNode* signature = xmlNewDocNode(out, nullptr, x("Signature"), nullptr);
        xmlSetProp(signature, x("Id"), x(("SID-" + id).c_str()));
        xmlNs* ns = xmlNewNs(signature, x(std::string(xmldsig::kDsigNamespace).c_str()), nullptr);
        xmlSetNs(signature, ns);
        xmlAddChild(outRoot, signature);
        fillSignedInfo(appendElement(signature, ns, "SignedInfo"), ns,
                       {{"#" + id, digests[0], false}, {"#TSID-" + id, digests[1], false}});
        appendElement(signature, ns, "SignatureValue", signatureValue);
        appendKeyInfo(signature, ns, keyInfoTextsOf(*signer.certificate));
        xmlNode* object = appendElement(signature, ns, "Object");
        xmlSetProp(object, x("Id"), x(("TSID-" + id).c_str()));
        fillObject(object, ns, id, signingTime, signer.signingTimeNamespace);
    }
    if (carriesNumberComments(kind))
        appendCommentCopies(out, document, {"NOM_REG", "OUTNUMBER"});
    writeDocument(out, output, declaration, signer.prompts);
    return true;
}

}  // namespace

std::string signatureBaseId(const fs::path& sourceFile) {
    std::string name = sourceFile.stem().string();
    return name.substr(0, name.find('_'));
}

SigningWorkFolder::SigningWorkFolder(bool keep) : keep_(keep) {
    std::string pattern = (fs::temp_directory_path() / "kordon-sign-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("Не удалось создать временную папку подписи: " +
                                 std::string(std::strerror(errno)));
    path_ = buffer.data();
}

SigningWorkFolder::~SigningWorkFolder() {
    if (keep_)
        return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

bool signDocumentEnveloped(const fs::path& source, DocumentKind kind, const fs::path& output,
                           const EnvelopedSigner& signer, CustomsDocument* loaded) {
    if (signer.key == nullptr || signer.certificate == nullptr) {
        signer.prompts.inform("Не выбран сертификат для работы", kErrorCaption, PromptIcon::Error);
        return false;
    }
    try {
        return buildOutput(source, kind, output, signer, true, loaded);
    } catch (const Stopped&) {
        return false;
    }
}

bool formDocumentEnveloped(const fs::path& source, DocumentKind kind, const fs::path& output,
                           const EnvelopedSigner& signer, CustomsDocument* loaded) {
    try {
        return buildOutput(source, kind, output, signer, false, loaded);
    } catch (const Stopped&) {
        return false;
    }
}

std::optional<std::string> digestFile(const fs::path& file, bool sign, crypto::KeyContext* key,
                                      const crypto::CryptoProvider& provider,
                                      std::uint32_t hashAlgorithm, Prompts& prompts,
                                      const crypto::Certificate* verifyWith) {
    std::error_code code;
    if (!fs::is_regular_file(file, code)) {
        prompts.inform("Файл " + file.string() + " не найден", kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
    std::uintmax_t size = fs::file_size(file, code);
    if (!code && size >= 2) {
        std::ifstream tail(file, std::ios::binary);
        tail.seekg(static_cast<std::streamoff>(size - 2));
        char last[2] = {};
        tail.read(last, 2);
        tail.close();
        if (last[0] == '\r' && last[1] == '\n')
            fs::resize_file(file, size - 2, code);
    }
    if (code) {
        prompts.inform("Файл " + file.string() + ": " + code.message(), kErrorCaption,
                       PromptIcon::Error);
        return std::nullopt;
    }

    std::optional<crypto::HashObject> hash;
    try {
        hash.emplace(provider.createHash(hashAlgorithm));
    } catch (const crypto::CryptoError& error) {
        prompts.inform("Ошибка создания хеш-объекта: " + crypto::cryptoCallErrorName(error.code()),
                       kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
    try {
        std::ifstream stream(file, std::ios::binary);
        char block[512];
        while (stream) {
            stream.read(block, sizeof block);
            std::streamsize got = stream.gcount();
            if (got > 0)
                hash->update(ByteView(reinterpret_cast<const std::uint8_t*>(block),
                                      static_cast<std::size_t>(got)));
        }
        if (stream.bad())
            throw crypto::CryptoError(crypto::error::kFail, "read error");
    } catch (const crypto::CryptoError& error) {
        prompts.inform("Ошибка при хешировании: " + crypto::cryptoCallErrorName(error.code()),
                       kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
    if (!sign)
        return digestText(hash->value());
    if (key == nullptr) {
        prompts.inform("Ключ не определен", kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
    crypto::BignSignature signature{};
    try {
        signature = key->signHash(*hash);
    } catch (const crypto::CryptoError& error) {
        prompts.inform("Ошибка при подписании хеша: " + crypto::cryptoCallErrorName(error.code()),
                       kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
    if (verifyWith != nullptr) {
        try {
            if (provider.verifySignature(*verifyWith, *hash, signature))
                prompts.inform("Подпись верна.", "Информация", PromptIcon::Information);
            else
                prompts.inform("Подпись неверна!", kErrorCaption, PromptIcon::Error);
        } catch (const crypto::CryptoError& error) {
            prompts.inform(
                "Ошибка при проверке подписи: " + crypto::cryptoCallErrorName(error.code()),
                kErrorCaption, PromptIcon::Error);
        }
    }
    return signatureValueText(signature);
}

}  // namespace kordon

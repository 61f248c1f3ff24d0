#include "signature/EnvelopedSignature.h"

#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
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

// The envelope's Declarant: in the output tree an element with ID = id that
// holds only a placeholder comment; in the written bytes the source root takes
// the placeholder's place. The source tree, which can be megabytes, is thus
// neither copied nor written more than once, and its canonical form comes
// from the tree the run has already read.
constexpr const char* kPlaceholderText = "kordon:declarant-content";
constexpr std::string_view kPlaceholder = "<!--kordon:declarant-content-->";

xmlNode* newDeclarantShell(xmlDoc* doc, const std::string& id) {
    xmlNode* declarant = xmlNewDocNode(doc, nullptr, x("Declarant"), nullptr);
    xmlSetProp(declarant, x("ID"), x(id.c_str()));
    xmlAddChild(declarant, xmlNewDocComment(doc, x(kPlaceholderText)));
    return declarant;
}

// Written bytes in three pieces, so that the source root is not copied again.
struct Written {
    std::string head;
    std::string_view middle;
    std::string tail;
};

// `written` with `content` where the placeholder is. An attribute value
// cannot hold "<", so the first placeholder text is the comment itself.
Written withContent(const std::string& written, std::string_view content) {
    const std::size_t at = written.find(kPlaceholder);
    if (at == std::string::npos)
        throw std::logic_error("the Declarant placeholder is missing");
    return {written.substr(0, at), content, written.substr(at + kPlaceholder.size())};
}

// Non-ASCII characters of attribute values are written as character
// references when their document names no encoding; the envelope names UTF-8,
// so while the source root is written as part of it, its document does too.
class EnvelopeEncoding {
public:
    explicit EnvelopeEncoding(xmlDoc* doc) : doc_(doc), named_(doc->encoding == nullptr) {
        if (named_)
            doc_->encoding = xmlStrdup(x("UTF-8"));
    }
    ~EnvelopeEncoding() {
        if (named_) {
            xmlFree(const_cast<xmlChar*>(doc_->encoding));
            doc_->encoding = nullptr;
        }
    }
    EnvelopeEncoding(const EnvelopeEncoding&) = delete;
    EnvelopeEncoding& operator=(const EnvelopeEncoding&) = delete;

private:
    xmlDoc* doc_;
    bool named_;
};

// The source root as the envelope writes it.
std::string writtenSourceRoot(const CustomsDocument& source, const fs::path& sourceFile) {
    std::error_code ignored;
    const std::uintmax_t size = fs::file_size(sourceFile, ignored);
    std::string bytes;
    if (size != static_cast<std::uintmax_t>(-1))
        bytes.reserve(static_cast<std::size_t>(size + size / 8 + 4096));
    EnvelopeEncoding encoding(source.xml());
    appendXmlElement(bytes, source.root());
    return bytes;
}

// The bytes of one signed fragment: what goes into its working file, and,
// for the built-in canonicalizer, its canonical form made from the same tree.
struct Fragment {
    Written written;
    std::function<std::string()> canonical;
};

Fragment documentFragment(xmlDoc* doc) {
    return {{serializeXmlDocument(doc, true), {}, {}},
            [doc] { return canonicalElement(xmlDocGetRootElement(doc)); }};
}

Fragment envelopeDeclarantFragment(xmlNode* shell, const CustomsDocument& source,
                                   const std::string& writtenRoot) {
    std::string written = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    appendXmlElement(written, shell);
    return {withContent(written, writtenRoot), [shell, &source, &writtenRoot] {
                // The placeholder is a comment, which the canonical form drops.
                std::string canonical = canonicalElement(shell);
                constexpr std::string_view end = "</Declarant>";
                canonical.resize(canonical.size() - end.size());
                canonical.reserve(writtenRoot.size() + 512);
                appendCanonicalElement(canonical, source.root());
                canonical += end;
                return canonical;
            }};
}

CustomsDocument loadSource(const fs::path& source, Prompts& prompts) {
    try {
        return loadCustomsDocument(source);
    } catch (const DocumentError& error) {
        stop(prompts, error.what());
    }
    throw Stopped{};
}

void writeBytes(const fs::path& file, const Written& bytes, Prompts& prompts) {
    try {
        writeFileWhole(file, {bytes.head, bytes.middle, bytes.tail});
    } catch (const std::exception& error) {
        stop(prompts, error.what());
    }
}

std::optional<crypto::HashObject> newHash(const crypto::CryptoProvider& provider,
                                          std::uint32_t hashAlgorithm, Prompts& prompts) {
    try {
        return provider.createHash(hashAlgorithm);
    } catch (const crypto::CryptoError& error) {
        prompts.inform("Ошибка создания хеш-объекта: " + crypto::cryptoCallErrorName(error.code()),
                       kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
}

// The Base64 value of a hash that has taken all its bytes or, with `sign`,
// the Base64 signature of it.
std::optional<std::string> finishDigest(crypto::HashObject& hash, bool sign,
                                        crypto::KeyContext* key,
                                        const crypto::CryptoProvider& provider, Prompts& prompts,
                                        const crypto::Certificate* verifyWith) {
    if (!sign)
        return digestText(hash.value());
    if (key == nullptr) {
        prompts.inform("Ключ не определен", kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
    crypto::BignSignature signature{};
    try {
        signature = key->signHash(hash);
    } catch (const crypto::CryptoError& error) {
        prompts.inform("Ошибка при подписании хеша: " + crypto::cryptoCallErrorName(error.code()),
                       kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
    if (verifyWith != nullptr) {
        try {
            if (provider.verifySignature(*verifyWith, hash, signature))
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

// digestFile over canonical bytes already in memory (they never end in CR LF).
std::optional<std::string> digestBytes(std::string_view bytes, bool sign, crypto::KeyContext* key,
                                       const crypto::CryptoProvider& provider,
                                       std::uint32_t hashAlgorithm, Prompts& prompts,
                                       const crypto::Certificate* verifyWith) {
    std::optional<crypto::HashObject> hash = newHash(provider, hashAlgorithm, prompts);
    if (!hash)
        return std::nullopt;
    try {
        hash->update(asBytes(bytes));
    } catch (const crypto::CryptoError& error) {
        prompts.inform("Ошибка при хешировании: " + crypto::cryptoCallErrorName(error.code()),
                       kErrorCaption, PromptIcon::Error);
        return std::nullopt;
    }
    return finishDigest(*hash, sign, key, provider, prompts, verifyWith);
}

// Writes the fragment to its working file, canonicalizes it and digests the
// canonical bytes. The built-in canonicalizer works on the tree in memory and
// its bytes are written to the canonical working file as the digest takes
// them (without a final CR LF); the outside program goes from file to file.
std::string digestFragment(const Fragment& fragment, const char* fileName,
                           const char* canonicalName, bool sign, const EnvelopedSigner& signer) {
    fs::path file = signer.workFolder / fileName;
    fs::path canonicalFile = signer.workFolder / canonicalName;
    writeBytes(file, fragment.written, signer.prompts);
    const crypto::Certificate* verifyWith =
        sign && signer.verifyFreshSignature && signer.certificate != nullptr
            ? &signer.certificate->certificate
            : nullptr;
    std::optional<std::string> value;
    if (signer.canonL) {
        std::string canonical;
        try {
            canonical = fragment.canonical();
        } catch (const std::exception& error) {
            stop(signer.prompts, error.what());
        }
        writeBytes(canonicalFile, {{}, canonical, {}}, signer.prompts);
        value = digestBytes(canonical, sign, signer.key, signer.provider, signer.hashAlgorithm,
                            signer.prompts, verifyWith);
    } else {
        if (!runExternalCanonicalizer(signer.outsideCanonicalizer, file, canonicalFile,
                                      signer.prompts))
            throw Stopped{};  // the canonicalizer showed why
        value = digestFile(canonicalFile, sign, signer.key, signer.provider, signer.hashAlgorithm,
                           signer.prompts, verifyWith);
    }
    if (!value)
        throw Stopped{};
    return *value;
}

// A guarantee certificate and a revocation request keep their own signed
// element with its own ID, while the reference names the file: when the two
// differ the signature could never be verified, so nothing is signed.
void requireFragmentId(xmlNode* fragment, const char* name, const std::string& id,
                       Prompts& prompts) {
    xmlChar* own = xmlGetProp(fragment, x("ID"));
    if (own == nullptr)
        own = xmlGetProp(fragment, x("Id"));
    const std::string actual(view(own));
    xmlFree(own);
    if (actual == id)
        return;
    stop(prompts, std::string("ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nИдентификатор элемента <") + name +
                      "> (ID=\"" + actual + "\") не совпадает с именем файла (\"" + id +
                      "\"): такую подпись нельзя было бы проверить.");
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
        else
            requireFragmentId(fragment, fragmentName(kind), id, signer.prompts);
        fragmentScope = declarationsInScope(fragment);
        rootScope = declarationsInScope(document.root());
    }

    // The output document.
    XmlDocPtr built;
    xmlDoc* out = nullptr;
    bool declaration = true;
    xmlNode* declarant = nullptr;  // the envelope's Declarant, the first signed fragment
    std::string writtenRoot;       // the source root as the envelope writes it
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
        declarant = newDeclarantShell(out, id);
        xmlAddChild(root, declarant);
        if (out->encoding == nullptr)
            out->encoding = xmlStrdup(x("UTF-8"));
        try {
            writtenRoot = writtenSourceRoot(document, source);
        } catch (const std::exception& error) {
            stop(signer.prompts, error.what());
        }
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
            digests[0] = digestFragment(documentFragment(declarantDoc.get()), kDeclarantFile,
                                        kDeclarantCanonicalFile, false, signer);
        } else {
            digests[0] = digestFragment(envelopeDeclarantFragment(declarant, document, writtenRoot),
                                        kDeclarantFile, kDeclarantCanonicalFile, false, signer);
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
        digests[1] = digestFragment(documentFragment(objectDoc.get()), kObjectFile,
                                    kObjectCanonicalFile, false, signer);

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
        signatureValue = digestFragment(documentFragment(signedInfoDoc.get()), kSignedInfoFile,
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
    Written written;
    try {
        written.head = serializeXmlDocument(out, declaration);
        if (declarant != nullptr)
            written = withContent(written.head, writtenRoot);
    } catch (const std::exception& error) {
        stop(signer.prompts, error.what());
    }
    writeBytes(output, written, signer.prompts);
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

    std::optional<crypto::HashObject> hash = newHash(provider, hashAlgorithm, prompts);
    if (!hash)
        return std::nullopt;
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
    return finishDigest(*hash, sign, key, provider, prompts, verifyWith);
}

}  // namespace kordon

#include "signature/EnvelopedSignature.h"

#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/AtomicFile.h"
#include "documents/CustomsDocument.h"
#include "documents/XmlChars.h"
#include "signature/Canonicalizer.h"
#include "signature/ExternalCanonicalizer.h"
#include "signature/FragmentDigest.h"
#include "signature/SigningError.h"
#include "signature/XmlSignatureVerifier.h"
#include "signature/XmlWriting.h"

namespace kordon::signature {

namespace fs = std::filesystem;

namespace {

using documents::charsOf;
using documents::SignedForm;
using documents::xmlChars;

documents::XmlDocPtr newDocument() {
    return documents::XmlDocPtr(xmlNewDoc(xmlChars("1.0")));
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
            std::string prefix(charsOf(ns->prefix));
            if (seen.emplace(prefix, true).second)
                result.push_back({prefix, std::string(charsOf(ns->href))});
        }
    }
    return result;
}

bool declares(const xmlNode* element, const std::string& prefix) {
    for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
        if (charsOf(ns->prefix) == prefix)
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
        xmlNewNs(element, xmlChars(declaration.href.c_str()),
                 declaration.prefix.empty() ? nullptr : xmlChars(declaration.prefix.c_str()));
    }
}

void appendCommentCopies(xmlDoc* output, const documents::CustomsDocument& source,
                         std::initializer_list<const char*> markers) {
    for (xmlNode* node = source.xml()->children; node != nullptr; node = node->next) {
        if (node->type != XML_COMMENT_NODE)
            continue;
        std::string_view text = charsOf(node->content);
        for (const char* marker : markers) {
            if (text.find(marker) != std::string_view::npos)
                xmlAddChild(reinterpret_cast<xmlNode*>(output),
                            xmlNewDocComment(output, node->content));
        }
    }
}

// The envelope's Declarant: in the output tree an element with ID = id that
// holds only a placeholder comment; in the written bytes the source root takes
// the placeholder's place. The source tree, which can be megabytes, is thus
// neither copied nor written more than once, and its canonical form comes
// from the tree the run has already read.
constexpr const char* kPlaceholderText = "kordon:declarant-content";
constexpr std::string_view kPlaceholder = "<!--kordon:declarant-content-->";

xmlNode* newDeclarantShell(xmlDoc* doc, const std::string& id) {
    xmlNode* declarant = xmlNewDocNode(doc, nullptr, xmlChars("Declarant"), nullptr);
    xmlSetProp(declarant, xmlChars("ID"), xmlChars(id.c_str()));
    xmlAddChild(declarant, xmlNewDocComment(doc, xmlChars(kPlaceholderText)));
    return declarant;
}

// Non-ASCII characters of attribute values are written as character
// references when their document names no encoding; the envelope names UTF-8,
// so while the source root is written as part of it, its document does too.
class EnvelopeEncoding {
public:
    explicit EnvelopeEncoding(xmlDoc* doc) : doc_(doc), named_(doc->encoding == nullptr) {
        if (named_)
            doc_->encoding = xmlStrdup(xmlChars("UTF-8"));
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

// A file written through blocks of a few hundred kilobytes, so that a
// document of megabytes goes out in few writes and is never held whole.
class BlockFile {
public:
    explicit BlockFile(const fs::path& file) : file_(file) { block_.reserve(kBlock); }
    void write(std::string_view bytes) {
        if (block_.size() + bytes.size() > kBlock)
            flush();
        if (bytes.size() >= kBlock)
            file_.write(bytes);
        else
            block_ += bytes;
    }
    void commit() {
        flush();
        file_.commit();
    }

private:
    static constexpr std::size_t kBlock = 256 * 1024;
    void flush() {
        if (!block_.empty())
            file_.write(block_);
        block_.clear();
    }
    AtomicFileWriter file_;
    std::string block_;
};

// Writes `written` with the source root, written from its tree, in the
// placeholder's place. An attribute value cannot hold "<", so the first
// placeholder text is the comment itself.
void writeWithSourceRoot(BlockFile& file, std::string_view written,
                         const documents::CustomsDocument& source) {
    const std::size_t at = written.find(kPlaceholder);
    if (at == std::string_view::npos)
        throw std::logic_error("the Declarant placeholder is missing");
    file.write(written.substr(0, at));
    {
        EnvelopeEncoding encoding(source.xml());
        streamXmlElement(source.root(), [&file](std::string_view bytes) { file.write(bytes); });
    }
    file.write(written.substr(at + kPlaceholder.size()));
}

// The bytes of one signed fragment: what goes into its working file, and,
// for the built-in canonicalizer, its canonical form made from the same tree
// and handed on as it is made.
struct Fragment {
    std::function<void(BlockFile&)> written;
    std::function<void(CanonicalSink&)> canonical;
};

Fragment documentFragment(xmlDoc* doc) {
    return {
        [doc](BlockFile& file) { file.write(serializeXmlDocument(doc, true)); },
        [doc](CanonicalSink& sink) { streamCanonicalElement(sink, xmlDocGetRootElement(doc)); }};
}

// With `signedFile`, the canonical form is made in the walk of the source
// tree that writes the source root into the signed file.
Fragment envelopeDeclarantFragment(xmlNode* shell, const documents::CustomsDocument& source,
                                   BlockFile* signedFile = nullptr) {
    return {[shell, &source](BlockFile& file) {
                std::string written = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
                appendXmlElement(written, shell);
                writeWithSourceRoot(file, written, source);
            },
            [shell, &source, signedFile](CanonicalSink& sink) {
                // The placeholder is a comment, which the canonical form drops.
                std::string canonical = canonicalElement(shell);
                constexpr std::string_view end = "</Declarant>";
                canonical.resize(canonical.size() - end.size());
                sink.write(canonical);
                if (signedFile != nullptr) {
                    WriterSink written(*signedFile);
                    EnvelopeEncoding encoding(source.xml());
                    streamCanonicalAndWrittenElement(sink, written, source.root());
                } else {
                    streamCanonicalElement(sink, source.root());
                }
                sink.write(end);
            }};
}

documents::CustomsDocument loadSource(const fs::path& source) {
    try {
        return documents::loadCustomsDocument(source);
    } catch (const documents::DocumentError& error) {
        throw SigningError(error.what());
    }
}

// Writes a file through `write`; any failure of it is the run's.
void writeFile(const fs::path& file, const std::function<void(BlockFile&)>& write) {
    try {
        BlockFile out(file);
        write(out);
        out.commit();
    } catch (const SigningError&) {
        throw;
    } catch (const std::exception& error) {
        throw SigningError(error.what());
    }
}

// Canonicalizes the fragment and digests the canonical bytes. The built-in
// canonicalizer works on the tree in memory and hands its bytes to the digest
// block by block as it makes them; the working files, when they are kept, get
// the fragment and those same bytes (without a final CR LF). The outside
// program goes from the fragment's working file to the canonical one.
std::string digestFragment(const Fragment& fragment, const char* fileName,
                           const char* canonicalName, bool sign, const EnvelopedSigner& signer) {
    fs::path file = signer.workFolder / fileName;
    fs::path canonicalFile = signer.workFolder / canonicalName;
    const DigestRequest request{
        .sign = sign,
        .key = signer.key,
        .provider = signer.provider,
        .hashAlgorithm = signer.hashAlgorithm,
        .prompts = signer.prompts,
        .verifyWith = sign && signer.verifyFreshSignature && signer.certificate != nullptr
                          ? &signer.certificate->certificate
                          : nullptr,
    };
    if (!signer.canonL) {
        writeFile(file, fragment.written);
        const std::string failure =
            externalCanonicalizerFailure(signer.outsideCanonicalizer, file, canonicalFile);
        if (!failure.empty())
            throw SigningError(failure);
        return digestFile(canonicalFile, request);
    }
    if (!signer.keepWorkingFiles) {
        try {
            return digestStream(fragment.canonical, request);
        } catch (const SigningError&) {
            throw;
        } catch (const std::exception& error) {
            throw SigningError(error.what());
        }
    }
    writeFile(file, fragment.written);
    std::string digest;
    writeFile(canonicalFile, [&](BlockFile& canonical) {
        digest = digestStream(fragment.canonical, request,
                              [&canonical](std::string_view bytes) { canonical.write(bytes); });
    });
    return digest;
}

// The element a document kept whole signs, found and given its ID, with the
// namespace declarations in scope on it and on the document's root.
struct OwnFragment {
    xmlNode* element = nullptr;
    std::vector<Declaration> scope;
    std::vector<Declaration> rootScope;
};

// A guarantee certificate and a revocation request keep their own signed
// element with its own ID, while the reference names the file: when the two
// differ the signature could never be verified, so nothing is signed. A
// report's element is given the file's name as its ID.
OwnFragment findOwnFragment(documents::CustomsDocument& document,
                            const documents::DocumentKindFacts& facts, const std::string& id) {
    const std::string name(facts.signedFragment);
    OwnFragment fragment;
    fragment.element = documents::findElementByName(document.root(), name);
    if (fragment.element == nullptr)
        throw SigningError(std::string(facts.missingFragment));
    if (facts.fragmentId == documents::FragmentId::SetFromFileName) {
        xmlSetProp(fragment.element, xmlChars("ID"), xmlChars(id));
    } else {
        xmlChar* own = xmlGetProp(fragment.element, xmlChars("ID"));
        if (own == nullptr)
            own = xmlGetProp(fragment.element, xmlChars("Id"));
        const std::string actual(charsOf(own));
        xmlFree(own);
        if (actual != id)
            throw SigningError("ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nИдентификатор элемента <" + name +
                               "> (ID=\"" + actual + "\") не совпадает с именем файла (\"" + id +
                               "\"): такую подпись нельзя было бы проверить.");
    }
    fragment.scope = declarationsInScope(fragment.element);
    fragment.rootScope = declarationsInScope(document.root());
    return fragment;
}

// The signed file's document before the signature goes in.
struct Output {
    documents::XmlDocPtr doc;
    bool declaration = true;       // written with an XML declaration
    xmlNode* declarant = nullptr;  // the envelope's Declarant, the first signed fragment
};

Output newOutput(const documents::CustomsDocument& document, SignedForm form,
                 const std::string& envelopeRoot, const std::string& id) {
    Output output;
    switch (form) {
        case SignedForm::SourceCopy:
            output.doc.reset(xmlCopyDoc(document.xml(), 1));
            break;
        case SignedForm::RootCopy:
            output.doc = newDocument();
            xmlDocSetRootElement(output.doc.get(),
                                 xmlDocCopyNode(document.root(), output.doc.get(), 1));
            output.declaration = false;
            break;
        case SignedForm::Envelope:
        case SignedForm::None: {
            xmlDoc* out = (output.doc = newDocument()).get();
            xmlNode* root = xmlNewDocNode(out, nullptr, xmlChars(envelopeRoot), nullptr);
            xmlDocSetRootElement(out, root);
            output.declarant = newDeclarantShell(out, id);
            xmlAddChild(root, output.declarant);
            if (out->encoding == nullptr)
                out->encoding = xmlStrdup(xmlChars("UTF-8"));
            break;
        }
    }
    return output;
}

// A fragment of the signature (Object, SignedInfo) as a document of its own
// in the XMLDSig namespace, with the declarations in scope on the source root.
struct DsigFragment {
    documents::XmlDocPtr doc = newDocument();
    xmlNode* element = nullptr;
    xmlNs* ns = nullptr;
};

DsigFragment newDsigFragment(const char* name, const std::vector<Declaration>& rootScope) {
    DsigFragment fragment;
    fragment.element = xmlNewDocNode(fragment.doc.get(), nullptr, xmlChars(name), nullptr);
    xmlDocSetRootElement(fragment.doc.get(), fragment.element);
    fragment.ns =
        xmlNewNs(fragment.element, xmlChars(std::string(xmldsig::kDsigNamespace)), nullptr);
    xmlSetNs(fragment.element, fragment.ns);
    addDeclarations(fragment.element, rootScope, false);
    return fragment;
}

// The signature's values: both digests, the signing time and the signature.
struct SignatureValues {
    std::string declarantDigest;
    std::string objectDigest;
    std::string signingTime;
    std::string signatureValue;
};

std::vector<ReferenceEntry> referencesOf(const std::string& id, const SignatureValues& values) {
    return {{"#" + id, values.declarantDigest, false}, {"#TSID-" + id, values.objectDigest, false}};
}

// With `signedFile`, the envelope's source root goes into it as its digest
// is taken (see envelopeDeclarantFragment).
SignatureValues signFragments(const documents::CustomsDocument& document, const Output& output,
                              const OwnFragment* own, const std::string& id,
                              const EnvelopedSigner& signer, BlockFile* signedFile = nullptr) {
    SignatureValues values;
    // 1. The declarant fragment. The envelope's Declarant is written as it
    // stands (nothing is in scope on it); an own-root fragment as a copy
    // carrying the declarations in scope on it.
    if (own != nullptr) {
        documents::XmlDocPtr declarantDoc = newDocument();
        xmlDocSetRootElement(declarantDoc.get(),
                             xmlDocCopyNode(own->element, declarantDoc.get(), 1));
        addDeclarations(xmlDocGetRootElement(declarantDoc.get()), own->scope, true);
        values.declarantDigest =
            digestFragment(documentFragment(declarantDoc.get()), kDeclarantFile,
                           kDeclarantCanonicalFile, false, signer);
    } else {
        values.declarantDigest =
            digestFragment(envelopeDeclarantFragment(output.declarant, document, signedFile),
                           kDeclarantFile, kDeclarantCanonicalFile, false, signer);
    }
    const std::vector<Declaration> noScope;
    const std::vector<Declaration>& rootScope = own != nullptr ? own->rootScope : noScope;

    // 2. The Object with the signing time.
    values.signingTime = signingTimeText(signer.clock.now());
    DsigFragment object = newDsigFragment("Object", rootScope);
    xmlSetProp(object.element, xmlChars("Id"), xmlChars("TSID-" + id));
    fillObject(object.element, object.ns, id, values.signingTime, signer.signingTimeNamespace);
    values.objectDigest = digestFragment(documentFragment(object.doc.get()), kObjectFile,
                                         kObjectCanonicalFile, false, signer);

    // 3. SignedInfo, digested and signed.
    DsigFragment signedInfo = newDsigFragment("SignedInfo", rootScope);
    fillSignedInfo(signedInfo.element, signedInfo.ns, referencesOf(id, values));
    values.signatureValue = digestFragment(documentFragment(signedInfo.doc.get()), kSignedInfoFile,
                                           kSignedInfoCanonicalFile, true, signer);
    return values;
}

void appendSignature(xmlDoc* out, const std::string& id, const SignatureValues& values,
                     const EnvelopedSigner& signer) {
    xmlNode* signature = xmlNewDocNode(out, nullptr, xmlChars("Signature"), nullptr);
    xmlSetProp(signature, xmlChars("Id"), xmlChars("SID-" + id));
    xmlNs* ns = xmlNewNs(signature, xmlChars(std::string(xmldsig::kDsigNamespace)), nullptr);
    xmlSetNs(signature, ns);
    xmlAddChild(xmlDocGetRootElement(out), signature);
    fillSignedInfo(appendElement(signature, ns, "SignedInfo"), ns, referencesOf(id, values));
    appendElement(signature, ns, "SignatureValue", values.signatureValue);
    appendKeyInfo(signature, ns, keyInfoTextsOf(*signer.certificate));
    xmlNode* object = appendElement(signature, ns, "Object");
    xmlSetProp(object, xmlChars("Id"), xmlChars("TSID-" + id));
    fillObject(object, ns, id, values.signingTime, signer.signingTimeNamespace);
}

// The signed file written once: the output document and, for an envelope,
// the source root from its tree in the Declarant's place.
void writeSignedFile(const fs::path& file, const Output& out,
                     const documents::CustomsDocument& source) {
    writeFile(file, [&](BlockFile& written) {
        const std::string text = serializeXmlDocument(out.doc.get(), out.declaration);
        if (out.declarant != nullptr)
            writeWithSourceRoot(written, text, source);
        else
            written.write(text);
    });
}

// What follows the signed fragments in the signed file's document: the
// comments copied from the source, the signing mode's comment, the signature.
void completeOutput(const Output& out, const documents::CustomsDocument& document,
                    const documents::DocumentKindFacts& facts, const std::string& id,
                    const std::optional<SignatureValues>& values, const EnvelopedSigner& signer) {
    xmlDoc* doc = out.doc.get();
    if (facts.signedForm == SignedForm::RootCopy)
        appendCommentCopies(doc, document, {"DTGUID", "OUTNUMBER"});
    if (values) {
        if (facts.signedForm != SignedForm::RootCopy)
            xmlAddChild(xmlDocGetRootElement(doc),
                        xmlNewDocComment(doc, xmlChars(signer.signerComment)));
        appendSignature(doc, id, *values, signer);
    }
    if (facts.carriesNumberComments)
        appendCommentCopies(doc, document, {"NOM_REG", "OUTNUMBER"});
}

// An envelope signed by the built-in canonicalizer without working files is
// written in the one walk of the source tree that digests it: the envelope's
// bytes before the source root, the source root as the walk makes its
// canonical form, and once the signature is made the rest of the envelope.
// Nothing before the Declarant's content depends on the signature; that the
// finished envelope begins with the bytes already written is checked.
void signEnvelopeInOneWalk(const fs::path& file, const Output& out,
                           const documents::CustomsDocument& document,
                           const documents::DocumentKindFacts& facts, const std::string& id,
                           const EnvelopedSigner& signer) {
    writeFile(file, [&](BlockFile& written) {
        const std::string before = serializeXmlDocument(out.doc.get(), out.declaration);
        const std::size_t at = before.find(kPlaceholder);
        if (at == std::string::npos)
            throw std::logic_error("the Declarant placeholder is missing");
        written.write(std::string_view(before).substr(0, at));
        const std::optional<SignatureValues> values =
            signFragments(document, out, nullptr, id, signer, &written);
        completeOutput(out, document, facts, id, values, signer);
        const std::string text = serializeXmlDocument(out.doc.get(), out.declaration);
        if (text.compare(0, at + kPlaceholder.size(), before, 0, at + kPlaceholder.size()) != 0)
            throw std::logic_error("the envelope changed before the Declarant's content");
        written.write(std::string_view(text).substr(at + kPlaceholder.size()));
    });
}

void buildOutput(const fs::path& source, documents::DocumentKind kind, const fs::path& output,
                 const EnvelopedSigner& signer, bool withSignature,
                 documents::CustomsDocument* loaded) {
    std::optional<documents::CustomsDocument> own;
    documents::CustomsDocument& document =
        loaded != nullptr ? *loaded : own.emplace(loadSource(source));
    const documents::DocumentKindFacts& facts = documents::kindFacts(kind);
    const std::string id = signatureBaseId(source);

    std::optional<OwnFragment> ownFragment;
    if (documents::keepsOwnRoot(kind))
        ownFragment = findOwnFragment(document, facts, id);
    Output out = newOutput(document, facts.signedForm, std::string(facts.envelopeRoot), id);
    if (withSignature && out.declarant != nullptr && signer.canonL && !signer.keepWorkingFiles) {
        signEnvelopeInOneWalk(output, out, document, facts, id, signer);
        return;
    }
    std::optional<SignatureValues> values;
    if (withSignature)
        values = signFragments(document, out, ownFragment ? &*ownFragment : nullptr, id, signer);
    completeOutput(out, document, facts, id, values, signer);
    writeSignedFile(output, out, document);
}

}  // namespace

void formServiceEnvelope(const fs::path& source, documents::DocumentKind kind,
                         const fs::path& output, const std::string& signerComment,
                         documents::CustomsDocument* loaded) {
    std::optional<documents::CustomsDocument> own;
    documents::CustomsDocument& document =
        loaded != nullptr ? *loaded : own.emplace(loadSource(source));
    const documents::DocumentKindFacts& facts = documents::kindFacts(kind);
    Output out = newOutput(document, SignedForm::Envelope, std::string(facts.envelopeRoot),
                           signatureBaseId(source));
    xmlDoc* doc = out.doc.get();
    xmlAddChild(xmlDocGetRootElement(doc), xmlNewDocComment(doc, xmlChars(signerComment)));
    if (facts.carriesNumberComments)
        appendCommentCopies(doc, document, {"NOM_REG", "OUTNUMBER"});
    writeSignedFile(output, out, document);
}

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

void signDocumentEnveloped(const fs::path& source, documents::DocumentKind kind,
                           const fs::path& output, const EnvelopedSigner& signer,
                           documents::CustomsDocument* loaded) {
    if (signer.key == nullptr || signer.certificate == nullptr)
        throw SigningError("Не выбран сертификат для работы");
    buildOutput(source, kind, output, signer, true, loaded);
}

void formDocumentEnveloped(const fs::path& source, documents::DocumentKind kind,
                           const fs::path& output, const EnvelopedSigner& signer,
                           documents::CustomsDocument* loaded) {
    buildOutput(source, kind, output, signer, false, loaded);
}

}  // namespace kordon::signature

#pragma once

// The program's own signing mode: the customs document turned into a signed
// document with the XML signature inside it. The built-in canonicalizer makes
// each signed fragment's canonical form from the tree already in memory (the
// bytes it would read back from the fragment written as a file of its own)
// and the digest takes them block by block as they are made; the fragment and
// its canonical form go to working files only when these are kept. The
// outside program reads the fragment's working file and writes the canonical
// one, which is digested. The signed file is written once, from the trees;
// with the built-in canonicalizer and no working files kept, an envelope's
// source root goes into it in the same walk of the tree that digests it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/Prompts.h"
#include "crypto/Provider.h"
#include "documents/CustomsDocument.h"
#include "documents/DocumentKind.h"
#include "signature/SignatureElement.h"

namespace kordon::signature {

// The source file's name without folder and extension, cut before its first "_".
std::string signatureBaseId(const std::filesystem::path& sourceFile);

// The six working files of one signature.
inline constexpr const char* kDeclarantFile = "xml_declarant.xml";
inline constexpr const char* kDeclarantCanonicalFile = "xml_declarant_c.xml";
inline constexpr const char* kObjectFile = "xml_doc_Object.xml";
inline constexpr const char* kObjectCanonicalFile = "xml_doc_Object_c.xml";
inline constexpr const char* kSignedInfoFile = "xml_doc_SignedInfo.xml";
inline constexpr const char* kSignedInfoCanonicalFile = "xml_doc_SignedInfo_c.xml";

// A fresh folder of its own for the working files of one run, under the
// system's temporary folder; removed with its contents at the end unless the
// debug option keeps it.
class SigningWorkFolder {
public:
    explicit SigningWorkFolder(bool keep);
    ~SigningWorkFolder();
    SigningWorkFolder(const SigningWorkFolder&) = delete;
    SigningWorkFolder& operator=(const SigningWorkFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    bool kept() const { return keep_; }

private:
    std::filesystem::path path_;
    bool keep_;
};

// Everything one enveloped signature needs besides the files.
struct EnvelopedSigner {
    EnvelopedSigner(Prompts& prompts_, const Clock& clock_, const crypto::CryptoProvider& provider_)
        : prompts(prompts_), clock(clock_), provider(provider_) {}
    Prompts& prompts;
    const Clock& clock;
    const crypto::CryptoProvider& provider;
    crypto::KeyContext* key = nullptr;                       // not needed to only envelope
    const crypto::StoredCertificate* certificate = nullptr;  // not needed to only envelope
    std::uint32_t hashAlgorithm = crypto::kAlgBeltHash;      // the certificate's algorithm
    bool canonL = true;                          // built-in canonicalizer; else the outside program
    std::filesystem::path outsideCanonicalizer;  // the outside program (used when canonL is off)
    bool verifyFreshSignature = false;  // the hidden "Проверка подписи" option
    std::string signingTimeNamespace{kDefaultSigningTimeNamespace};
    std::string signerComment{" Подписано программой Kordon, режим подписи Norim "};
    std::filesystem::path workFolder;  // where the six working files go
    bool keepWorkingFiles = true;      // written for the built-in canonicalizer too (debug option)
};

// Signs `source` (of `kind`, already checked by the run) into `output`.
// Throws SigningError, leaving no output. `loaded` is the source as the run
// already read it by the load rule (it is read again when null); a report's
// fragment gets its ID set in it. The signer's prompts only show the result
// of the hidden fresh-signature check.
void signDocumentEnveloped(const std::filesystem::path& source, documents::DocumentKind kind,
                           const std::filesystem::path& output, const EnvelopedSigner& signer,
                           documents::CustomsDocument* loaded = nullptr);

// The same envelope without any signature (for preliminary information that
// needs none): the envelope root, Declarant, the carried comments.
void formDocumentEnveloped(const std::filesystem::path& source, documents::DocumentKind kind,
                           const std::filesystem::path& output, const EnvelopedSigner& signer,
                           documents::CustomsDocument* loaded = nullptr);

// The envelope the local signing service signs: for every kind a new document
// under the kind's envelope root, a Declarant holding the source root, the
// comment naming the signing software and, for the kinds that carry them, the
// "NOM_REG"/"OUTNUMBER" comments; no signature, nothing added between nodes.
void formServiceEnvelope(const std::filesystem::path& source, documents::DocumentKind kind,
                         const std::filesystem::path& output, const std::string& signerComment,
                         documents::CustomsDocument* loaded = nullptr);

}  // namespace kordon::signature

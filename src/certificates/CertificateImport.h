#pragma once
// Bringing a declarant's key and certificates into the provider root: the
// certificate files a certification authority hands out (DER, PEM with one or
// several certificates, a PKCS#7 bundle), each certificate put into the store
// it belongs to, the declarant's own linked to its key container. What the
// command line and the settings window both do.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "crypto/SoftwareProvider.h"
#include "crypto/X509Certificate.h"

namespace kordon::certificates {

// An import refused; the message is the user's (Russian). Nothing was written.
class CertificateImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The certificates of a file in the order it holds them: one DER certificate,
// PEM or bare Base64 with one or several certificates, or a PKCS#7 (DER or
// PEM "PKCS7") bundle. Throws CertificateImportError naming the file `label`
// for anything else.
std::vector<crypto::Certificate> certificatesOfFile(ByteView file, const std::string& label);

// Whether the certificate is an authority's (basicConstraints cA TRUE).
bool isAuthorityCertificate(const crypto::Certificate& certificate);
// Whether it is signed by its own key (an authority's root certificate).
bool isSelfSigned(const crypto::Certificate& certificate);

// One certificate as the import placed it.
struct ImportedCertificate {
    std::string storeName;
    std::string serialText;
    std::string commonName;
    std::optional<std::string> containerName;  // the linked key, for "MY"
    bool alreadyThere = false;                 // the store held it: not added again
};

// Puts each certificate into its store: "MY" linked to its key container when
// the provider root holds its key; otherwise, unless `store` names one, an
// authority's into "ROOT" when self-signed and "CA" when not. Everything is
// checked before anything is written: a certificate that is neither an
// authority's nor of a key of the provider root, or "MY" asked for one whose
// key is not there, refuses the whole import with CertificateImportError. The
// result lists the declarant's certificates ("MY") last.
std::vector<ImportedCertificate> importCertificates(
    crypto::SoftwareProvider& provider, const std::vector<crypto::Certificate>& certificates,
    const std::optional<std::string>& store = std::nullopt);

// The settings window's import: a key container file opened with its
// password and stored under a free name made from the file's name, then the
// certificate files. Throws CertificateImportError with the user's words;
// the container is not kept when the certificates are refused.
struct KeyAndCertificateFiles {
    std::filesystem::path container;
    std::string password;
    std::filesystem::path certificate;
    std::vector<std::filesystem::path> chain;
};
struct KeyAndCertificateImport {
    std::string containerName;
    std::vector<ImportedCertificate> certificates;
};
KeyAndCertificateImport importKeyAndCertificates(crypto::SoftwareProvider& provider,
                                                 const KeyAndCertificateFiles& files);

}  // namespace kordon::certificates

// kordon-tool cert import: certificates from a certification authority into
// the provider root; the declarant's own, whose key the root holds, into "MY"
// linked to its key, the authorities' into "ROOT" or "CA".
#include <filesystem>
#include <optional>
#include <ostream>

#include "Command.h"
#include "SharedOptions.h"
#include "certificates/CertificateImport.h"
#include "crypto/FileIo.h"
#include "crypto/SoftwareProvider.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

// Reads the file, splits it into certificates, places them in the stores and prints where each one
// went. The arguments are checked before the provider or the file is opened.
int runImport(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1)
        return arguments.usageError(err, "one certificate FILE expected");
    // Left empty without --store, which lets importCertificates choose the store for each
    // certificate; a value sends them all to that one.
    std::optional<std::string> store;
    if (const std::string given = arguments.value("--store"); !given.empty()) {
        // The name must match exactly, so "my" in lower case is a usage error.
        if (given != crypto::kStoreMy && given != crypto::kStoreCa && given != crypto::kStoreRoot)
            return arguments.usageError(err, "--store takes MY, CA or ROOT");
        store = given;
    }
    const fs::path file(args[0]);
    crypto::SoftwareProvider provider(providerRootOf(arguments));
    // The outer try covers both the parsing and the import. A file that cannot be read is handled
    // by the inner one, since its message names the file and needs no remark about the import.
    try {
        Bytes bytes;
        try {
            bytes = crypto::readWholeFile(file);
        } catch (const crypto::FileIoError& error) {
            err << "Не удалось прочитать файл «" << file.filename().string()
                << "»: " << error.what() << "\n";
            return kExitRefused;
        }
        const auto certificates = certificates::certificatesOfFile(bytes, file.filename().string());
        // Works on the list as a whole, after the file has been parsed completely, so a file that
        // cannot be parsed never gets as far as the stores.
        const auto imported = certificates::importCertificates(provider, certificates, store);
        std::string ownSerial;
        for (const certificates::ImportedCertificate& placed : imported) {
            out << placed.storeName << ": " << placed.serialText << " " << placed.commonName;
            if (placed.containerName)
                out << " (key " << *placed.containerName << ")";
            // A certificate that was in the store before is no failure: it gets its line with this
            // remark, and the exit code stays kExitOk.
            if (placed.alreadyThere)
                out << " (already there)";
            out << "\n";
            // Each certificate of MY overwrites the one before, so with several of them the last
            // one printed is kept.
            if (placed.storeName == crypto::kStoreMy)
                ownSerial = placed.serialText;
        }
        // Repeats the serial alone on the last line, where a script can pick it up without parsing
        // the lines above. When nothing went to MY the line is left out, and the last line is then
        // an ordinary one with the store's name.
        if (!ownSerial.empty())
            out << ownSerial << "\n";
        return kExitOk;
    } catch (const certificates::CertificateImportError& error) {
        err << error.what() << "\nСертификаты не импортированы.\n";
    }
    // Reached only after the catch above; every other path has already returned.
    return kExitRefused;
}

const CommandRegistration registration{{
    .name = "cert import",
    .usage = {"cert import FILE [--store MY|CA|ROOT] [--provider-root ROOT]"},
    .description =
        "Imports the certificates of FILE (DER, PEM or Base64 with one or several certificates, "
        "or a PKCS#7 bundle) into the provider root. A certificate whose key the provider root "
        "holds (see key import) goes to MY, linked to its key container; without --store an "
        "authority's certificate goes to ROOT when it is self-signed and to CA otherwise. "
        "Everything is checked before anything is written. Prints a line \"STORE: SERIAL NAME\" "
        "for each certificate, the ones of MY last, then the serial of the certificate of MY "
        "alone on the last line.",
    .options = {{.name = "--store",
                 .value = "STORE",
                 .text = "MY, CA or ROOT: put every certificate of FILE there"},
                providerRootOption()},
    .run = runImport,
}};

}  // namespace
}  // namespace kordon::tool

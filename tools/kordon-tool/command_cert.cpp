// kordon-tool cert FILE [--provider-root ROOT]: the certificate as the
// chooser's description shows it. When the file's certificate is held by a
// store of the provider root, the store's properties (the key identifier)
// are shown too.
#include <ostream>

#include "Command.h"
#include "SharedOptions.h"
#include "base/Base64.h"
#include "base/Clock.h"
#include "base/ConsolePrompts.h"
#include "certificates/CertificateText.h"
#include "crypto/FileIo.h"
#include "crypto/SoftwareProvider.h"
#include "ui/app/core/CertificateExpiry.h"

namespace kordon::tool {
namespace {

// Certificates exported as Base64 (with or without the PEM armour lines) are
// read as well as DER files.
Bytes derOfCertificateFile(const Bytes& file) {
    if (file.empty() || file.front() == 0x30)
        return file;
    std::string text = toString(file);
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const std::string end = "-----END CERTIFICATE-----";
    std::size_t first = text.find(begin);
    if (first != std::string::npos) {
        std::size_t last = text.find(end, first);
        if (last == std::string::npos)
            throw crypto::CertificateError("the PEM certificate has no end line");
        text = text.substr(first + begin.size(), last - first - begin.size());
    }
    try {
        return decodeBase64(text);
    } catch (const Base64Error&) {
        return file;  // neither Base64 nor DER: the DER reader names the fault
    }
}

int runCert(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1)
        return arguments.usageError(err, "one FILE expected");
    Bytes der;
    try {
        der = crypto::readWholeFile(args[0]);
    } catch (const crypto::FileIoError& error) {
        err << error.what() << "\n";
        return kExitRefused;
    }
    der = derOfCertificateFile(der);
    crypto::StoredCertificate stored{crypto::Certificate::fromDer(der), std::nullopt, std::nullopt,
                                     ""};

    crypto::SoftwareProvider provider(providerRootOf(arguments));
    for (auto storeName :
         {crypto::kStoreMy, crypto::kStoreCa, crypto::kStoreRoot, crypto::kStoreTrust}) {
        auto store = provider.openStore(storeName);
        if (!store)
            continue;
        for (auto& candidate : store->certificates) {
            if (candidate.certificate.der() == der) {
                stored = std::move(candidate);
                break;
            }
        }
        if (!stored.storeName.empty())
            break;
    }

    out << consoleLines(certificates::certificateInfoText(stored)) << "\n";
    const int daysLeft =
        ui::certificateDaysLeft(stored.certificate.notAfter(), SystemClock().today());
    if (daysLeft >= 0)
        out << "Дней до окончания срока действия: " << daysLeft << "\n";
    else
        out << "Срок действия сертификата истёк.\n";
    return kExitOk;
}

const CommandRegistration registration{{
    .name = "cert",
    .usage = {"cert FILE [--provider-root ROOT]"},
    .description = "Describes a certificate file (DER, Base64 or PEM) as the certificate chooser "
                   "does, with the store's properties (the key identifier) when a store of the "
                   "provider root holds it, then the days left until its end (0 on its last "
                   "day).",
    .options = {providerRootOption()},
    .run = runCert,
}};

}  // namespace
}  // namespace kordon::tool

// kordon-tool cert FILE [--provider-root ROOT]: the certificate as the
// chooser's description shows it. When the file's certificate is held by a
// store of the provider root, the store's properties (the key identifier)
// are shown too.
#include <ostream>

#include "Command.h"
#include "certificates/CertificateText.h"
#include "crypto/FileIo.h"
#include "crypto/SoftwareProvider.h"

namespace kordon::tool {
namespace {

int runCert(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = arguments;
    std::string root = takeOption(args, "--provider-root");
    if (args.size() != 1) {
        err << "usage: kordon-tool cert FILE [--provider-root ROOT]\n";
        return kExitUsage;
    }
    Bytes der;
    try {
        der = crypto::readWholeFile(args[0]);
    } catch (const crypto::FileIoError& error) {
        err << error.what() << "\n";
        return kExitRefused;
    }
    crypto::StoredCertificate stored{crypto::Certificate::fromDer(der), std::nullopt, std::nullopt,
                                     ""};

    crypto::SoftwareProvider provider(crypto::SoftwareProvider::rootOrDefault(root));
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

    std::string text = certificateInfoText(stored);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    out << text << "\n";
    return kExitOk;
}

const CommandRegistration registration{
    {"cert", "cert FILE [--provider-root ROOT]", runCert},
};

}  // namespace
}  // namespace kordon::tool

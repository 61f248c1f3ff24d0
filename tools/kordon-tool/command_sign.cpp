// kordon-tool sign FILE --provider-root ROOT --cert SERIAL [--mode norim|stbcrypt]
//     [--xsd FOLDER] [--no-structure-control]
//   A signing run without windows: the signed copy goes to the folder "Out"
//   beside FILE and its path is printed. The container password comes from
//   the environment variable KORDON_PIN, never from the command line.
// kordon-tool verify FILE
//   Checks the document's XML signature; exit 0 only for a valid one.
#include <ostream>

#include "Command.h"
#include "CommandGateway.h"
#include "base/Clipboard.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "documents/CustomsDocument.h"
#include "documents/StructureControl.h"
#include "signature/SignedXmlComponent.h"
#include "signature/SigningRun.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

int runSign(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = arguments;
    std::string root = takeOption(args, "--provider-root");
    std::string serial = takeOption(args, "--cert");
    std::string mode = takeOption(args, "--mode");
    std::string xsd = takeOption(args, "--xsd");
    bool noStructureControl = takeFlag(args, "--no-structure-control");
    if (args.size() != 1 || root.empty() || serial.empty() ||
        (!mode.empty() && mode != "norim" && mode != "stbcrypt")) {
        err << "usage: kordon-tool sign FILE --provider-root ROOT --cert SERIAL "
               "[--mode norim|stbcrypt] [--xsd FOLDER] [--no-structure-control]\n";
        return kExitUsage;
    }
    ConsolePrompts prompts(err);
    // Passwords never come from an interactive box here: only from the environment.
    prompts.setSecretSource(std::string("set ") + crypto::kPinVariable);
    MemoryClipboard clipboard;
    SystemClock clock;
    crypto::SoftwareProvider provider{fs::path(root)};
    certificates::CertificateEnvironment certificates{provider, prompts, clock, nullptr};
    settings::SettingsForm form;
    form.serialNumber = serial;
    certificates::SigningCertificate certificate;
    if (!certificates::loadSigningCertificate(certificates, form, certificate))
        return kExitRefused;

    InstallDir install = InstallDir::ofRunningProgram();
    signature::SigningRunSettings settings;
    settings.mode =
        mode == "stbcrypt" ? settings::SigningMode::STBCrypt : settings::SigningMode::Norim;
    settings.structureControl = !noStructureControl;
    signature::SigningRunEnvironment environment{
        .prompts = prompts,
        .clipboard = clipboard,
        .clock = clock,
        .installDir = install,
        .provider = provider,
        .certificate = certificate,
        .protocol = [&err](const std::string& line) { err << line << "\n"; },
        .providerRoot = fs::path(root),
        .signedXmlLibrary = componentPath(install),
        .xsdFolder = xsd.empty() ? documents::schemaFolder(install) : fs::path(xsd),
        .cmsMode = nullptr,
    };
    std::optional<fs::path> output = signature::runSigning(args[0], settings, environment);
    if (!output)
        return kExitRefused;
    out << output->string() << "\n";
    return kExitOk;
}

int runVerify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: kordon-tool verify FILE\n";
        return kExitUsage;
    }
    std::string bytes;
    try {
        bytes = documents::readDocumentFile(args[0]);
    } catch (const documents::DocumentError& error) {
        err << error.what() << "\n";
        return kExitRefused;
    }
    signature::xmldsig::VerifyResult result = signature::xmldsig::verifyXmlSignature(bytes);
    (result.valid() ? out : err) << result.text << "\n";
    return result.valid() ? kExitOk : kExitRefused;
}

const CommandRegistration signRegistration{
    {"sign",
     "sign FILE --provider-root ROOT --cert SERIAL [--mode norim|stbcrypt] [--xsd FOLDER] "
     "[--no-structure-control]",
     runSign},
};
const CommandRegistration verifyRegistration{{"verify", "verify FILE", runVerify}};

}  // namespace
}  // namespace kordon::tool

// kordon-tool sign FILE --provider-root ROOT --cert SERIAL
//     [--mode norim|stbcrypt|ntclient|idcard] [--service URL] [--acr FILE]
//     [--xsd FOLDER] [--no-structure-control]
//   A signing run without windows: the signed copy goes to the folder "Out"
//   beside FILE and its path is printed. Several files or a folder are
//   signed as a batch with one password (KORDON_PIN, a line of standard
//   input, or a hidden question): one result line per document, a summary,
//   exit 2 when any document failed. The container password comes from
//   the environment variable KORDON_PIN, never from the command line. The
//   modes "ntclient" and "idcard" go through the local signing service at URL
//   (the default address when not given); "idcard" embeds the attribute
//   certificate FILE. Their result is the CMS message ".sig".
// kordon-tool open-cms FILE
//   Opens a Base64 CMS signed message: checks the signature and writes the
//   content to the "_in" file beside it; exit 0 only when it verifies.
// kordon-tool verify FILE
//   Checks the document's XML signature; exit 0 only for a valid one.
#include <map>
#include <ostream>

#include "Command.h"
#include "CommandBatch.h"
#include "CommandGateway.h"
#include "base/Clipboard.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "documents/CustomsDocument.h"
#include "documents/StructureControl.h"
#include "signature/SignedMessage.h"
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
    std::string service = takeOption(args, "--service");
    std::string card = takeOption(args, "--acr");
    bool noStructureControl = takeFlag(args, "--no-structure-control");
    static const std::map<std::string, settings::SigningMode> kModes{
        {"", settings::SigningMode::Norim},
        {"norim", settings::SigningMode::Norim},
        {"stbcrypt", settings::SigningMode::STBCrypt},
        {"ntclient", settings::SigningMode::NTClient},
        {"idcard", settings::SigningMode::IdCard}};
    if (args.empty() || root.empty() || serial.empty() || !kModes.contains(mode)) {
        err << "usage: kordon-tool sign FILE --provider-root ROOT --cert SERIAL "
               "[--mode norim|stbcrypt|ntclient|idcard] [--service URL] [--acr FILE] "
               "[--xsd FOLDER] [--no-structure-control]\n";
        return kExitUsage;
    }
    if (isBatchArguments(args)) {
        return runSignBatch({.names = args,
                             .providerRoot = root,
                             .serial = serial,
                             .mode = kModes.at(mode),
                             .xsd = xsd,
                             .service = service,
                             .card = card,
                             .structureControl = !noStructureControl},
                            out, err);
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
    transport::TransportLog log(transport::TransportLog::fileOf(install), clock);
    transport::HttpTransport http(log, prompts);
    signature::SigningRunSettings settings;
    settings.mode = kModes.at(mode);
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
        .localService = {.transport = &http,
                         .serviceUrl = service.empty()
                                           ? std::string(settings::kDefaultLocalServiceUrl)
                                           : service,
                         .attributeCertificateFile = card,
                         .commandLine = true},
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

int runOpenCms(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: kordon-tool open-cms FILE\n";
        return kExitUsage;
    }
    ConsolePrompts prompts(err);
    if (!signature::openSignedMessageFile(fs::path(args[0]), prompts))
        return kExitRefused;
    out << signature::signedMessageContentFile(fs::path(args[0])).string() << "\n";
    return kExitOk;
}

const CommandRegistration signRegistration{
    {"sign",
     "sign FILE|FOLDER... --provider-root ROOT --cert SERIAL [--mode "
     "norim|stbcrypt|ntclient|idcard] "
     "[--service URL] [--acr FILE] [--xsd FOLDER] [--no-structure-control]",
     runSign},
};
const CommandRegistration openCmsRegistration{{"open-cms", "open-cms FILE", runOpenCms}};
const CommandRegistration verifyRegistration{{"verify", "verify FILE", runVerify}};

}  // namespace
}  // namespace kordon::tool

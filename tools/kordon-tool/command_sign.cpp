// kordon-tool sign, open-cms and verify: a signing run without windows and
// the checks of what it wrote.
#include <map>
#include <ostream>

#include "Command.h"
#include "CommandBatch.h"
#include "CommandGateway.h"
#include "ContainerPassword.h"
#include "SharedOptions.h"
#include "base/Clipboard.h"
#include "base/Clock.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "certificates/CertificateChain.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "documents/CustomsDocument.h"
#include "documents/StructureControl.h"
#include "signature/SignedMessage.h"
#include "signature/SignedXmlComponent.h"
#include "signature/SignerChain.h"
#include "signature/SigningRun.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

// The table is built on the first call and kept, so it does not depend on the order in which
// static objects of different files are initialized. One table serves both the check of --mode and
// the lookup, so the two cannot disagree.
const std::map<std::string, settings::SigningMode>& signingModes() {
    static const std::map<std::string, settings::SigningMode> modes{
        {"norim", settings::SigningMode::Norim},
        {"stbcrypt", settings::SigningMode::STBCrypt},
        {"ntclient", settings::SigningMode::NTClient},
        {"idcard", settings::SigningMode::IdCard}};
    return modes;
}

// Arguments are checked and resolved once, then the work splits: a batch goes to runSignBatch with
// the resolved values, a single file is signed here with an environment built from local objects.
int runSign(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    const std::string serial = arguments.value("--cert");
    const std::string mode = arguments.value("--mode");
    if (args.empty())
        return arguments.usageError(err, "a FILE or FOLDER to sign expected");
    if (serial.empty())
        return arguments.usageError(err, "--cert SERIAL expected");
    // This check has to precede the lookup below, since at() throws for an unknown key. An empty
    // mode passes and becomes norim.
    if (!mode.empty() && !signingModes().contains(mode))
        return arguments.usageError(err,
                                    "--mode takes norim, stbcrypt, ntclient or idcard: " + mode);
    const settings::SigningMode signingMode =
        mode.empty() ? settings::SigningMode::Norim : signingModes().at(mode);
    const fs::path root = providerRootOf(arguments);
    const std::string service = arguments.value("--service");
    const std::string card = arguments.value("--acr");
    const bool structureControl = !arguments.flag("--no-structure-control");
    InstallDir install = InstallDir::ofRunningProgram();
    const fs::path xsd = xsdFolderOf(arguments, install);
    // A batch ends here with the exit code of runSignBatch. Below this point only args[0] is used.
    if (isBatchArguments(args)) {
        return runSignBatch({.names = args,
                             .providerRoot = root,
                             .serial = serial,
                             .mode = signingMode,
                             .xsd = xsd,
                             .service = service,
                             .card = card,
                             .structureControl = structureControl},
                            out, err);
    }
    // Prompts, password questions and the run's protocol lines are all given err. On this path out
    // receives nothing but the path of the signed file, so a script can read it directly.
    ConsolePrompts prompts(err);
    // Declared before the provider, which is given its source(). Locals are destroyed in reverse
    // order, so the password object outlives the provider that draws on it.
    ContainerPassword password(prompts, err);
    MemoryClipboard clipboard;
    SystemClock clock;
    crypto::SoftwareProvider provider{root, password.source()};
    certificates::CertificateEnvironment certificates{provider, prompts, clock, nullptr};
    // loadSigningCertificate takes its choice from a settings form, so the serial number is put
    // into one whose other fields keep their defaults.
    settings::SettingsForm form;
    form.serialNumber = serial;
    certificates::SigningCertificate certificate;
    // On success this fills certificate, which the signing run uses below. On failure the command
    // only returns the refusal code and adds no message of its own.
    if (!certificates::loadSigningCertificate(certificates, form, certificate))
        return kExitRefused;

    transport::TransportLog log(transport::TransportLog::fileOf(install), clock);
    // Built for every mode, also those that do not sign through the local service. It must live
    // until runSigning returns, because the environment holds a pointer to it.
    transport::HttpTransport http(log, prompts);
    signature::SigningRunSettings settings;
    settings.mode = signingMode;
    settings.structureControl = structureControl;
    // The environment ties the run to objects of this function, by pointer for the transport and
    // by captured reference for err, so it must not be kept beyond this call. An empty --service
    // is replaced by the default address, while an empty --acr is passed on as it is.
    signature::SigningRunEnvironment environment{
        .prompts = prompts,
        .clipboard = clipboard,
        .clock = clock,
        .installDir = install,
        .provider = provider,
        .certificate = certificate,
        .protocol = [&err](const std::string& line) { err << line << "\n"; },
        .providerRoot = root,
        .signedXmlLibrary = componentPath(install),
        .xsdFolder = xsd,
        .localService = {.transport = &http,
                         .serviceUrl = service.empty()
                                           ? std::string(settings::kDefaultLocalServiceUrl)
                                           : service,
                         .attributeCertificateFile = card,
                         .commandLine = true},
    };
    // An empty result means that no signed copy was produced, and it becomes the refusal code;
    // otherwise the value is the path of the signed file.
    std::optional<fs::path> output = signature::runSigning(args[0], settings, environment);
    if (!output)
        return kExitRefused;
    out << output->string() << "\n";
    return kExitOk;
}

int runVerify(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1)
        return arguments.usageError(err, "one FILE expected");
    std::string bytes;
    try {
        // A file that cannot be read as a document is refused with the error's own text before any
        // signature check starts.
        bytes = documents::readDocumentFile(args[0]);
    } catch (const documents::DocumentError& error) {
        err << error.what() << "\n";
        return kExitRefused;
    }
    // The signer's chain against the provider root's trusted certificates, today.
    const crypto::SoftwareProvider provider(providerRootOf(arguments));
    // The signature is checked first, and its result is passed to withSignerChain together with
    // the trust stores and the time. The clock's value is rounded down to whole seconds, the
    // precision this call is given: 12:00:05.9 becomes 12:00:05.
    const signature::xmldsig::VerifyResult result = signature::xmldsig::withSignerChain(
        signature::xmldsig::verifyXmlSignature(bytes), certificates::trustStoresOf(provider),
        std::chrono::floor<std::chrono::seconds>(SystemClock().now()));
    (result.valid() ? out : err) << result.text << "\n";
    // The same test chooses the stream and the exit code: a valid verdict goes to out with
    // success, any other to err with refusal.
    return result.valid() ? kExitOk : kExitRefused;
}

int runOpenCms(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1)
        return arguments.usageError(err, "one FILE expected");
    ConsolePrompts prompts(err);
    const crypto::SoftwareProvider provider(providerRootOf(arguments));
    const SystemClock clock;
    // Passed by address to the call below, so it has to stay alive for that call, as do the
    // provider and the clock it is made from.
    const signature::SignerTrust trust{provider, clock};
    if (!signature::openSignedMessageFile(fs::path(args[0]), prompts, &trust))
        return kExitRefused;
    // Opening returns only success or failure, so the path is derived again from the input name.
    // signedMessageContentFile must therefore follow the naming used when the content is written:
    // a.sgn.sig gives a_in.sgn.sig.
    out << signature::signedMessageContentFile(fs::path(args[0])).string() << "\n";
    return kExitOk;
}

// The mode names appear in this help, in signingModes() and in the usage error of runSign; a new
// mode has to be added to all three. The default service address comes from the constant, so that
// text follows it by itself.
const CommandRegistration signRegistration{{
    .name = "sign",
    .usage = {"sign FILE|FOLDER... --cert SERIAL [OPTIONS]"},
    .description =
        "Signs FILE as the signing window does, writes the signed copy to the folder Out beside "
        "it and prints its path. Several files or a FOLDER (its .xml and .sig files) are signed "
        "as a batch: one result line per document and a summary; exit 2 when any document "
        "failed. The container password is asked once, for one file as for a batch: " +
        std::string(kPasswordSourcesText) + ".",
    .options =
        {{.name = "--cert",
          .value = "SERIAL",
          .text = "the serial number of the signing certificate, in the provider root's store "
                  "MY (required)"},
         providerRootOption(),
         {.name = "--mode",
          .value = "MODE",
          .text = "the signing mode: norim (the program's own XML signature), stbcrypt (the XML "
                  "signature of the SignedXml component), ntclient (a CMS message \".sig\" from "
                  "the local signing service) or idcard (the same with the ID card's attribute "
                  "certificate); default norim"},
         {.name = "--service",
          .value = "URL",
          .text = std::string("the local signing service of the modes ntclient and idcard "
                              "(default ") +
                  std::string(settings::kDefaultLocalServiceUrl) + ")"},
         {.name = "--acr",
          .value = "FILE",
          .text = "the ID card's attribute certificate that the mode idcard embeds (default: "
                  "none)"},
         xsdOption(),
         noStructureControlOption()},
    .run = runSign,
}};
const CommandRegistration openCmsRegistration{{
    .name = "open-cms",
    .usage = {"open-cms FILE [--provider-root ROOT]"},
    .description = "Opens a Base64 CMS signed message: checks its signature, writes the content "
                   "to the \"_in\" file beside it (a.sgn.sig gives a_in.sgn.sig) and prints that "
                   "file's path; exit 2 when it does not verify or its signer's certificate chain "
                   "does not hold in the provider root.",
    .options = {providerRootOption()},
    .run = runOpenCms,
}};
// The promise that exit 0 means both a valid signature and a chain that holds rests on runVerify
// testing the result after withSignerChain, not the one before it.
const CommandRegistration verifyRegistration{{
    .name = "verify",
    .usage = {"verify FILE [--provider-root ROOT]"},
    .description = "Checks the document's XML signature and its signer's certificate chain in the "
                   "provider root, and prints the verdict; exit 0 only for a valid signature whose "
                   "chain holds.",
    .options = {providerRootOption()},
    .run = runVerify,
}};

}  // namespace
}  // namespace kordon::tool

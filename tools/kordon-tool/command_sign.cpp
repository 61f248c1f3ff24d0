// kordon-tool sign FILE --provider-root ROOT --cert SERIAL [--mode norim|stbcrypt]
//     [--xsd FOLDER] [--no-structure-control]
//   A signing run without windows: the signed copy goes to the folder "Out"
//   beside FILE and its path is printed. The container password comes from
//   the environment variable KORDON_PIN, never from the command line.
// kordon-tool verify FILE
//   Checks the document's XML signature; exit 0 only for a valid one.
#include <ostream>

#include "Command.h"
#include "base/Clipboard.h"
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

// Messages go to stderr; nothing is asked (the password only from KORDON_PIN).
class StreamPrompts final : public Prompts {
public:
    explicit StreamPrompts(std::ostream& err) : err_(err) {}
    PromptAnswer show(const PromptMessage& message) override {
        std::string text = message.text;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at))
            text.erase(at, 1);
        err_ << (message.caption.empty() ? "" : message.caption + ": ") << text << "\n";
        return message.buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
    }
    std::optional<std::string> askText(const std::string&, const std::string& prompt,
                                       const std::string&) override {
        err_ << prompt << "\n";
        return std::nullopt;
    }
    // Passwords never come from an interactive box here: only from the environment.
    std::optional<std::string> askSecret(const std::string&, const std::string& prompt) override {
        err_ << prompt << " (set " << crypto::kPinVariable << ")\n";
        return std::nullopt;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }

private:
    std::ostream& err_;
};

class NoClipboard final : public Clipboard {
public:
    std::string text() const override { return {}; }
    void setText(const std::string&) override {}
    void clear() override {}
};

// The component beside the program, or in the build tree's tools folder.
fs::path componentPath(const InstallDir& install) {
    fs::path beside = signedXmlLibraryPath(install);
    std::error_code ignored;
    if (fs::exists(beside, ignored))
        return beside;
    return install.folder().parent_path() / "signedxml" / kSignedXmlLibraryName;
}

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
    StreamPrompts prompts(err);
    NoClipboard clipboard;
    SystemClock clock;
    crypto::SoftwareProvider provider{fs::path(root)};
    CertificateEnvironment certificates{provider, prompts, clock, nullptr};
    SettingsForm form;
    form.serialNumber = serial;
    SigningCertificate certificate;
    if (!loadSigningCertificate(certificates, form, certificate))
        return kExitRefused;

    InstallDir install = InstallDir::ofRunningProgram();
    SigningRunSettings settings;
    settings.mode = mode == "stbcrypt" ? SigningMode::STBCrypt : SigningMode::Norim;
    settings.structureControl = !noStructureControl;
    SigningRunEnvironment environment{prompts,
                                      clipboard,
                                      clock,
                                      install,
                                      provider,
                                      certificate,
                                      [&err](const std::string& line) { err << line << "\n"; },
                                      fs::path(root),
                                      componentPath(install),
                                      xsd.empty() ? schemaFolder(install) : fs::path(xsd),
                                      nullptr};
    std::optional<fs::path> output = runSigning(args[0], settings, environment);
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
        bytes = readDocumentFile(args[0]);
    } catch (const DocumentError& error) {
        err << error.what() << "\n";
        return kExitRefused;
    }
    xmldsig::VerifyResult result = xmldsig::verifyXmlSignature(bytes);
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

#include <ostream>

#include "Command.h"
#include "CommandBatch.h"
#include "CommandGateway.h"
#include "ContainerPassword.h"
#include "base/Clipboard.h"
#include "base/ConsolePrompts.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "documents/BatchReport.h"
#include "documents/CustomsDocument.h"
#include "journal/BatchSending.h"
#include "signature/BatchSigning.h"

namespace kordon::tool {

namespace fs = std::filesystem;

namespace {

// The documents the names give, or nothing after saying why.
std::optional<std::vector<fs::path>> documentsOf(const std::vector<std::string>& names,
                                                 std::ostream& err) {
    std::vector<fs::path> named(names.begin(), names.end());
    try {
        std::vector<fs::path> documents = documents::batchDocuments(named);
        if (documents.empty()) {
            err << "no customs documents (.xml, .sig) in the named folders\n";
            return std::nullopt;
        }
        return documents;
    } catch (const documents::DocumentError& error) {
        err << error.what() << "\n";
        return std::nullopt;
    }
}

documents::BatchControl consoleControl(std::ostream& err) {
    return {.progress =
                [&err](const documents::BatchProgress& progress) {
                    err << progress.text() << ": " << progress.file.string() << "\n";
                },
            .cancelRequested = nullptr};
}

int finish(const documents::BatchReport& report, std::ostream& out) {
    for (const documents::BatchRow& row : report.rows)
        out << documents::batchReportLine(row) << "\n";
    out << report.summary() << "\n";
    return report.anyFailed() ? kExitRefused : kExitOk;
}

}  // namespace

bool isBatchArguments(const std::vector<std::string>& names) {
    std::error_code ignored;
    return names.size() > 1 || (names.size() == 1 && fs::is_directory(fs::path(names[0]), ignored));
}

int runSignBatch(const SignBatchOptions& options, std::ostream& out, std::ostream& err) {
    std::optional<std::vector<fs::path>> files = documentsOf(options.names, err);
    if (!files)
        return kExitRefused;
    ConsolePrompts prompts(err);
    ContainerPassword password(prompts, err);
    MemoryClipboard clipboard;
    SystemClock clock;
    crypto::SoftwareProvider provider{options.providerRoot, password.source()};
    certificates::CertificateEnvironment certificates{provider, prompts, clock, nullptr};
    settings::SettingsForm form;
    form.serialNumber = options.serial;
    certificates::SigningCertificate certificate;
    if (!certificates::loadSigningCertificate(certificates, form, certificate))
        return kExitRefused;

    InstallDir install = InstallDir::ofRunningProgram();
    transport::TransportLog log(transport::TransportLog::fileOf(install), clock);
    transport::HttpTransport http(log, prompts);
    signature::SigningRunSettings settings;
    settings.mode = options.mode;
    settings.structureControl = options.structureControl;
    const signature::SigningRunEnvironment environment{
        .prompts = prompts,
        .clipboard = clipboard,
        .clock = clock,
        .installDir = install,
        .provider = provider,
        .certificate = certificate,
        .protocol = [&err](const std::string& line) { err << line << "\n"; },
        .providerRoot = options.providerRoot,
        .signedXmlLibrary = componentPath(install),
        .xsdFolder = options.xsd,
        .localService = {.transport = &http,
                         .serviceUrl = options.service.empty()
                                           ? std::string(settings::kDefaultLocalServiceUrl)
                                           : options.service,
                         .attributeCertificateFile = options.card,
                         .commandLine = true},
    };
    return finish(signature::signBatch(*files, settings, environment, consoleControl(err)), out);
}

int runSendBatch(const SendBatchOptions& options, std::ostream& out, std::ostream& err) {
    std::optional<std::vector<fs::path>> files = documentsOf(options.names, err);
    if (!files)
        return kExitRefused;
    // The command line is the user's consent to send the batch.
    ConsolePrompts prompts(err, {Question::ConfirmSend});
    ContainerPassword password(prompts, err);
    MemoryClipboard clipboard;
    Gateway gateway(options.ini, prompts);

    crypto::SoftwareProvider provider{options.providerRoot, password.source()};
    certificates::CertificateEnvironment certificates{provider, prompts, gateway.clock, nullptr};
    certificates::SigningCertificate certificate;
    if (!certificates::loadSigningCertificate(certificates, gateway.form, certificate))
        return kExitRefused;
    signature::SigningRunSettings signing;
    signing.mode = gateway.form.signingMode;
    signing.canonL = gateway.form.canonL;
    signing.structureControl = options.structureControl;
    const signature::SigningRunEnvironment environment{
        .prompts = prompts,
        .clipboard = clipboard,
        .clock = gateway.clock,
        .installDir = gateway.install,
        .provider = provider,
        .certificate = certificate,
        .protocol = [&err](const std::string& line) { err << line << "\n"; },
        .providerRoot = options.providerRoot,
        .signedXmlLibrary = componentPath(gateway.install),
        .xsdFolder = options.xsd,
        .localService = {.transport = &gateway.http,
                         .serviceUrl = gateway.settings.localServiceUrl.empty()
                                           ? std::string(settings::kDefaultLocalServiceUrl)
                                           : gateway.settings.localServiceUrl,
                         .attributeCertificateFile = gateway.form.attributeCertificateFile,
                         .commandLine = true},
    };
    signature::SigningBatch batch(signing, environment);
    journal::BatchSendEnvironment sending{
        .prompts = prompts,
        .client = gateway.client,
        .baseUrl = gateway.settings.webServiceUrl,
        .deleteSourceAfterSend = gateway.settings.deleteSourcesAfterSend,
        // The container is opened with the first document that needs it.
        .sign = [&batch](const fs::path& source) { return batch.openAndSign(source, true); },
        .control = consoleControl(err),
        .archive = options.archive,
    };
    const journal::BatchSendOptions sendOptions{.customsPost = options.post,
                                                .linkedDeclaration = options.dtGuid,
                                                .sendAgain = options.sendAgain};
    return finish(journal::sendBatch(*files, sendOptions, sending), out);
}

}  // namespace kordon::tool

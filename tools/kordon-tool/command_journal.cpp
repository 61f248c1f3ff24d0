// kordon-tool send FILE --pto CODE [--dt-guid G] --ini INI --provider-root ROOT
//     [--xsd FOLDER] [--no-structure-control]
//   Signs FILE and sends it to the gateway named by the settings file, as the
//   send box does, in the settings file's signing mode (the CMS modes through
//   its LOCAL_SERVICE_URL and FileName_acr); prints the request identifier.
//   The container password comes from KORDON_PIN. Several files or a folder
//   go as a batch (one password, asked once when KORDON_PIN is not set; a ДТС
//   after its declaration; documents the journal holds are skipped unless
//   --send-again): one result line per document, a summary, exit 2 when any
//   document failed.
// kordon-tool journal [--page N] [--limit N] [--reg-no X] [--app-no X]
//     [--guid G] [--id N] [--since YYYY-MM-DD] [--from YYYY-MM-DD --to
//     YYYY-MM-DD] [--xlsx FILE] --ini INI
//   Prints the journal rows of one list query, tab-separated; --xlsx writes
//   them as the journal's spreadsheet export instead (the grid's default
//   columns, titles in the first row).
// kordon-tool messages ID [--xml] [--render] --ini INI
//   Prints the message list of a request; --xml adds each notice's XML,
//   --render each notice's heading and rendered text.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <sstream>

#include "Command.h"
#include "CommandBatch.h"
#include "CommandGateway.h"
#include "base/Clipboard.h"
#include "base/ConsolePrompts.h"
#include "base/DateText.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "documents/StructureControl.h"
#include "journal/JournalQueries.h"
#include "journal/Sending.h"
#include "journal/Workbook.h"
#include "messages/MessageFetch.h"
#include "messages/NoticeRenderer.h"
#include "settings/Settings.h"
#include "signature/SigningRun.h"
#include "transport/GatewayClient.h"
#include "ui/core/JournalExport.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

int runSend(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = arguments;
    const std::string post = takeOption(args, "--pto");
    const std::string dtGuid = takeOption(args, "--dt-guid");
    const std::string ini = takeOption(args, "--ini");
    const std::string root = takeOption(args, "--provider-root");
    const std::string xsd = takeOption(args, "--xsd");
    const bool noStructureControl = takeFlag(args, "--no-structure-control");
    const bool sendAgain = takeFlag(args, "--send-again");
    if (args.empty() || ini.empty() || root.empty()) {
        err << "usage: kordon-tool send FILE --pto CODE [--dt-guid G] --ini INI "
               "--provider-root "
               "ROOT [--xsd FOLDER] [--no-structure-control] [--send-again]\n"
               "       (FILE may be repeated or be a folder: a batch)\n";
        return kExitUsage;
    }
    if (isBatchArguments(args)) {
        return runSendBatch({.names = args,
                             .post = post,
                             .dtGuid = dtGuid,
                             .ini = ini,
                             .providerRoot = root,
                             .xsd = xsd,
                             .structureControl = !noStructureControl,
                             .sendAgain = sendAgain},
                            out, err);
    }
    ConsolePrompts prompts(err, {Question::ConfirmSend});
    MemoryClipboard clipboard;
    Gateway gateway(ini, prompts);

    crypto::SoftwareProvider provider{fs::path(root)};
    certificates::CertificateEnvironment certificates{provider, prompts, gateway.clock, nullptr};
    certificates::SigningCertificate certificate;
    if (!certificates::loadSigningCertificate(certificates, gateway.form, certificate))
        return kExitRefused;
    signature::SigningRunSettings signing;
    signing.mode = gateway.form.signingMode;
    signing.canonL = gateway.form.canonL;
    signing.structureControl = !noStructureControl;
    signature::SigningRunEnvironment environment{
        .prompts = prompts,
        .clipboard = clipboard,
        .clock = gateway.clock,
        .installDir = gateway.install,
        .provider = provider,
        .certificate = certificate,
        .protocol = [&err](const std::string& line) { err << line << "\n"; },
        .providerRoot = fs::path(root),
        .signedXmlLibrary = componentPath(gateway.install),
        .xsdFolder = xsd.empty() ? documents::schemaFolder(gateway.install) : fs::path(xsd),
        .localService = {.transport = &gateway.http,
                         .serviceUrl = gateway.settings.localServiceUrl.empty()
                                           ? std::string(settings::kDefaultLocalServiceUrl)
                                           : gateway.settings.localServiceUrl,
                         .attributeCertificateFile = gateway.form.attributeCertificateFile,
                         .commandLine = true},
    };

    journal::SendBox box(journal::SendEnvironment{
        .prompts = prompts,
        .clipboard = clipboard,
        .client = gateway.client,
        .countdown = gateway.countdown,
        .baseUrl = gateway.settings.webServiceUrl,
        .deleteSourceAfterSend = gateway.settings.deleteSourcesAfterSend,
        .commandLineMode = true,
        .sign =
            [&](const std::string& file) {
                return signature::signFromMainWindow(file, signing, environment);
            },
        .refreshJournal = nullptr,
        .currentRow = {},
    });
    box.state().customsPost = post;
    box.setFile(args[0]);
    box.state().linkedDeclaration = dtGuid;
    journal::SendResult result = box.post();
    if (result.outcome != journal::SendOutcome::Sent)
        return kExitRefused;
    out << result.requestId << "\n";
    return kExitOk;
}

std::optional<std::chrono::year_month_day> dateOption(const std::string& text, std::ostream& err) {
    int y = 0;
    unsigned m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) {
        err << "not a date (YYYY-MM-DD): " << text << "\n";
        return std::nullopt;
    }
    std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{m},
                                    std::chrono::day{d}};
    if (!day.ok()) {
        err << "not a date: " << text << "\n";
        return std::nullopt;
    }
    return day;
}

void printRows(const journal::JournalTable& table, std::ostream& out) {
    out << "id\tstatus_id\tstatus_name\ttipdoc\tfile_guid\tremark\treg_no\tapp_"
           "no\tdate_of\t"
           "date_app\tpto_code\n";
    for (const auto& r : table.rows())
        out << r.id << "\t" << r.status_id << "\t" << r.status_name << "\t" << r.tipdoc << "\t"
            << r.file_guid << "\t" << r.remark << "\t" << r.reg_no << "\t" << r.app_no << "\t"
            << r.date_of << "\t" << r.date_app << "\t" << r.pto_code << "\n";
}

int runJournal(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = arguments;
    const std::string ini = takeOption(args, "--ini");
    const std::string page = takeOption(args, "--page");
    const std::string limit = takeOption(args, "--limit");
    const std::string regNo = takeOption(args, "--reg-no");
    const std::string appNo = takeOption(args, "--app-no");
    const std::string guid = takeOption(args, "--guid");
    const std::string id = takeOption(args, "--id");
    const std::string since = takeOption(args, "--since");
    const std::string from = takeOption(args, "--from");
    const std::string to = takeOption(args, "--to");
    const std::string xlsx = takeOption(args, "--xlsx");
    if (!args.empty() || ini.empty()) {
        err << "usage: kordon-tool journal [--page N] [--limit N] [--reg-no X] "
               "[--app-no X] "
               "[--guid G] [--id N] [--since DATE] [--from DATE --to DATE] "
               "[--xlsx FILE] --ini INI\n";
        return kExitUsage;
    }
    ConsolePrompts prompts(err);
    Gateway gateway(ini, prompts);
    messages::MessageFetch fetch(gateway.client, gateway.settings.webServiceUrl, prompts);
    journal::JournalQueries queries(
        {
            .prompts = prompts,
            .clock = gateway.clock,
            .client = gateway.client,
            .countdown = gateway.countdown,
            .baseUrl = gateway.settings.webServiceUrl,
            .cancellation = fetch.lookup(),
        },
        limit.empty() ? gateway.settings.pageSize : std::atoi(limit.c_str()));
    bool ok = false;
    auto& state = queries.state();
    if (!regNo.empty()) {
        state.searchRegNo = regNo;
        ok = queries.run(journal::QueryKind::RegistrationNumber);
    } else if (!appNo.empty()) {
        state.searchAppNo = appNo;
        ok = queries.run(journal::QueryKind::ReleaseNumber);
    } else if (!guid.empty()) {
        state.searchFileGuid = guid;
        ok = queries.run(journal::QueryKind::FileGuid);
    } else if (!id.empty()) {
        try {
            state.searchRequestId = std::stoll(id);
        } catch (const std::exception&) {
            err << journal::kRequestIdNotNumber << id << "\n";
            return kExitUsage;
        }
        ok = queries.run(journal::QueryKind::RequestId);
    } else if (!since.empty() || !from.empty()) {
        queries.dateFromBox = dateOption(since.empty() ? from : since, err);
        if (!queries.dateFromBox)
            return kExitUsage;
        if (!to.empty() && !(queries.dateToBox = dateOption(to, err)))
            return kExitUsage;
        queries.applyDateFilter();
        ok = !queries.lastQueryFailed() && queries.journal().isOpen();
    } else {
        const int pages = page.empty() ? 1 : std::atoi(page.c_str());
        if (pages < 1) {
            err << "--page must be 1 or more\n";
            return kExitUsage;
        }
        ok = queries.run(journal::QueryKind::BySendingDate);
        for (int p = 1; ok && p < pages; ++p) {
            queries.next();
            ok = !queries.lastQueryFailed() && queries.nextEnabled();
        }
    }
    if (!ok)
        return kExitRefused;
    err << queries.title() << "\n";
    if (!xlsx.empty()) {
        const fs::path target = ui::exportTarget(xlsx);
        try {
            ui::writeJournalWorkbook(target, queries.journal(), ui::defaultExportColumns());
        } catch (const journal::WorkbookError& error) {
            err << journal::workbookFailureText(error.what()) << "\n";
            return kExitRefused;
        }
        out << target.string() << "\n";
        return kExitOk;
    }
    printRows(queries.journal(), out);
    return kExitOk;
}

int runMessages(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = arguments;
    const std::string ini = takeOption(args, "--ini");
    const bool xml = takeFlag(args, "--xml");
    const bool render = takeFlag(args, "--render");
    if (args.size() != 1 || ini.empty() || args[0].empty() ||
        args[0].find_first_not_of("0123456789") != std::string::npos) {
        err << "usage: kordon-tool messages ID [--xml] [--render] --ini INI\n";
        return kExitUsage;
    }
    ConsolePrompts prompts(err);
    Gateway gateway(ini, prompts);
    transport::GatewayUrls urls(gateway.settings.webServiceUrl);
    transport::HttpAnswer answer =
        gateway.client.sendGatewayRequest(urls.files(args[0]), transport::GatewayRequestKind::Get);
    if (answer.ResultCode != 200) {
        err << transport::gatewayAnswerMessage(answer) << "\n";
        return kExitRefused;
    }
    const messages::FilesList files = messages::readFilesList(answer.HTTP_DocumentCoding);
    if (files.failure)
        prompts.show(*files.failure);
    const auto& rows = files.rows;
    out << "ln_id\tdate_of\tln_type\tln_type_name\n";
    for (const auto& row : rows)
        out << row.ln_id << "\t" << formatGatewayDate(row.date_of) << "\t" << row.ln_type << "\t"
            << messages::messageTypeName(row.ln_type) << "\n";
    if (xml || render) {
        for (const auto& row : rows) {
            if (row.ln_type == "0")
                continue;
            const std::string body =
                gateway.client
                    .sendGatewayRequest(urls.file(row.ln_id), transport::GatewayRequestKind::Get)
                    .HTTP_DocumentCoding;
            out << "\n--- " << row.ln_id << " (" << row.ln_type << ")\n";
            if (xml)
                out << body << "\n";
            if (render) {
                const messages::RenderedNotice notice = messages::renderNotice(row.ln_type, body);
                if (!notice.error.empty()) {
                    err << notice.error << "\n";
                    continue;
                }
                out << notice.heading << "\n" << consoleLines(notice.text) << "\n";
                for (const auto& cells : notice.grid.rows) {
                    for (std::size_t i = 0; i < cells.size(); ++i)
                        out << (i ? "\t" : "  ") << cells[i];
                    out << "\n";
                }
            }
        }
    }
    return kExitOk;
}

const CommandRegistration sendRegistration{
    {"send",
     "send FILE --pto CODE [--dt-guid G] --ini INI --provider-root ROOT [--xsd "
     "FOLDER] "
     "[--no-structure-control] [--send-again]",
     runSend}};
const CommandRegistration journalRegistration{
    {"journal",
     "journal [--page N] [--limit N] [--reg-no X] [--app-no X] [--guid G] "
     "[--id N] "
     "[--since DATE] [--from DATE --to DATE] [--xlsx FILE] --ini INI",
     runJournal}};
const CommandRegistration messagesRegistration{
    {"messages", "messages ID [--xml] [--render] --ini INI", runMessages}};

}  // namespace
}  // namespace kordon::tool

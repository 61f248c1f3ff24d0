// kordon-tool send, journal and messages: the gateway side of the program
// over a settings file given with --ini.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <sstream>

#include "Command.h"
#include "CommandBatch.h"
#include "CommandGateway.h"
#include "ContainerPassword.h"
#include "SharedOptions.h"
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
#include "ui/main/core/JournalExport.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

int runSend(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    const std::string post = arguments.value("--pto");
    const std::string dtGuid = arguments.value("--dt-guid");
    const std::string ini = arguments.value("--ini");
    if (args.empty())
        return arguments.usageError(err, "a FILE or FOLDER to send expected");
    if (ini.empty())
        return arguments.usageError(err, "--ini INI expected");
    const fs::path root = providerRootOf(arguments);
    const fs::path xsd = xsdFolderOf(arguments, InstallDir::ofRunningProgram());
    const bool structureControl = !arguments.flag("--no-structure-control");
    if (isBatchArguments(args)) {
        return runSendBatch({.names = args,
                             .post = post,
                             .dtGuid = dtGuid,
                             .ini = ini,
                             .providerRoot = root,
                             .xsd = xsd,
                             .structureControl = structureControl,
                             .sendAgain = arguments.flag("--send-again")},
                            out, err);
    }
    ConsolePrompts prompts(err, {Question::ConfirmSend});
    ContainerPassword password(prompts, err);
    MemoryClipboard clipboard;
    Gateway gateway(ini, prompts);

    crypto::SoftwareProvider provider{root, password.source()};
    certificates::CertificateEnvironment certificates{provider, prompts, gateway.clock, nullptr};
    certificates::SigningCertificate certificate;
    if (!certificates::loadSigningCertificate(certificates, gateway.form, certificate))
        return kExitRefused;
    signature::SigningRunSettings signing;
    signing.mode = gateway.form.signingMode;
    signing.canonL = gateway.form.canonL;
    signing.structureControl = structureControl;
    signature::SigningRunEnvironment environment{
        .prompts = prompts,
        .clipboard = clipboard,
        .clock = gateway.clock,
        .installDir = gateway.install,
        .provider = provider,
        .certificate = certificate,
        .protocol = [&err](const std::string& line) { err << line << "\n"; },
        .providerRoot = root,
        .signedXmlLibrary = componentPath(gateway.install),
        .xsdFolder = xsd,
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

int runJournal(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::string ini = arguments.value("--ini");
    const std::string page = arguments.value("--page");
    const std::string limit = arguments.value("--limit");
    const std::string regNo = arguments.value("--reg-no");
    const std::string appNo = arguments.value("--app-no");
    const std::string guid = arguments.value("--guid");
    const std::string id = arguments.value("--id");
    const std::string since = arguments.value("--since");
    const std::string from = arguments.value("--from");
    const std::string to = arguments.value("--to");
    const std::string xlsx = arguments.value("--xlsx");
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    if (ini.empty())
        return arguments.usageError(err, "--ini INI expected");
    const int pages = page.empty() ? 1 : std::atoi(page.c_str());
    if (pages < 1)
        return arguments.usageError(err, "--page counts from 1: " + page);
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

int runMessages(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    const std::string ini = arguments.value("--ini");
    const bool xml = arguments.flag("--xml");
    const bool render = arguments.flag("--render");
    if (args.size() != 1 || args[0].empty() ||
        args[0].find_first_not_of("0123456789") != std::string::npos)
        return arguments.usageError(err, "one request ID, digits only, expected");
    if (ini.empty())
        return arguments.usageError(err, "--ini INI expected");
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

const char* const kGatewayIni = "with the gateway's address and credentials (required)";

const CommandRegistration sendRegistration{{
    .name = "send",
    .usage = {"send FILE|FOLDER... --ini INI [--pto CODE] [OPTIONS]"},
    .description =
        "Signs FILE and sends it to the gateway as the send box does, in the settings file's "
        "signing mode (the CMS modes through its LOCAL_SERVICE_URL and FileName_acr), and prints "
        "the request identifier. Several files or a FOLDER go as a batch: a ДТС after its "
        "declaration, documents the journal holds skipped unless --send-again, one result line "
        "per document and a summary; exit 2 when any document failed. The container password is "
        "asked once, for one file as for a batch: " +
        std::string(kPasswordSourcesText) + ".",
    .options = {iniOption(kGatewayIni),
                {.name = "--pto",
                 .value = "CODE",
                 .text = "the customs post the documents go to (without it only an ЭПД, which "
                         "needs none, is sent)"},
                {.name = "--dt-guid",
                 .value = "G",
                 .text = "the GUID of the declaration a ДТС or ЭПД is linked to (a batch links "
                         "a ДТС to the declaration of the batch it belongs to first)"},
                providerRootOption(),
                xsdOption(),
                noStructureControlOption(),
                {.name = "--send-again",
                 .value = "",
                 .text = "a batch: send documents the journal already holds again"}},
    .run = runSend,
}};
const CommandRegistration journalRegistration{{
    .name = "journal",
    .usage = {"journal --ini INI [--page N] [--limit N] [SEARCH] [--xlsx FILE]"},
    .description =
        "Prints the journal rows of one list query, tab-separated, the query's title on the "
        "standard error: the documents by sending date, or those of one SEARCH, the first given "
        "of --reg-no, --app-no, --guid, --id, --since, --from with --to.",
    .options = {iniOption(kGatewayIni),
                {.name = "--page",
                 .value = "N",
                 .text = "the page of the list by sending date, counted from 1 (default 1)"},
                {.name = "--limit",
                 .value = "N",
                 .text = "rows per page (default: Limit of section OAIS of the settings file, "
                         "else " +
                         std::to_string(settings::kDefaultPageSize) + ")"},
                {.name = "--reg-no",
                 .value = "X",
                 .text = "documents with this registration number"},
                {.name = "--app-no", .value = "X", .text = "documents with this release number"},
                {.name = "--guid", .value = "G", .text = "the document with this GUID"},
                {.name = "--id", .value = "N", .text = "the request with this identifier"},
                {.name = "--since",
                 .value = "DATE",
                 .text = "documents changed since the date, YYYY-MM-DD"},
                {.name = "--from",
                 .value = "DATE",
                 .text = "documents changed from the date, YYYY-MM-DD (with --to)"},
                {.name = "--to",
                 .value = "DATE",
                 .text = "documents changed up to the date, YYYY-MM-DD (with --from)"},
                {.name = "--xlsx",
                 .value = "FILE",
                 .text = "write the journal to a workbook instead, as the journal's export does "
                         "(the grid's default columns, titles in the first row), and print its "
                         "path"}},
    .run = runJournal,
}};
const CommandRegistration messagesRegistration{{
    .name = "messages",
    .usage = {"messages ID --ini INI [--xml] [--render]"},
    .description = "Prints the customs messages of the request ID, tab-separated.",
    .options = {iniOption(kGatewayIni),
                {.name = "--xml", .value = "", .text = "print each message's XML"},
                {.name = "--render",
                 .value = "",
                 .text = "print each notice's heading and text as the message window shows "
                         "them"}},
    .run = runMessages,
}};

}  // namespace
}  // namespace kordon::tool

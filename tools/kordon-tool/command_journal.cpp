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
#include "ToolArchive.h"
#include "base/Clipboard.h"
#include "base/ConsolePrompts.h"
#include "base/DateText.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "documents/StructureControl.h"
#include "journal/ArchiveRecorder.h"
#include "journal/JournalQueries.h"
#include "journal/OfflineJournal.h"
#include "journal/Sending.h"
#include "journal/Workbook.h"
#include "messages/MessageArchiving.h"
#include "messages/MessageFetch.h"
#include "messages/NoticeRenderer.h"
#include "settings/Settings.h"
#include "signature/SigningRun.h"
#include "transport/GatewayClient.h"
#include "ui/main/core/JournalExport.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;
using transport::JournalRecord;

// No answer came: the gateway could not be reached at all (the window's test).
using journal::gatewayUnreachable;

// Signs and posts documents, prints the journal and shows the messages of a request, working
// through a Gateway made from the settings file. The local archive plays two parts: sending
// refuses to start without it, while the journal and messages commands go on without it, store in
// it what they receive, and fall back on it when the gateway cannot be reached. A single send
// joins the signing environment to a SendBox through a callback. Later objects often refer to
// earlier ones, so the order of the local declarations matters. Tables and identifiers go to the
// standard output, remarks to the standard error.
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
    // Nothing goes that the archive could not keep.
    SystemClock archiveClock;
    // Opened before the settings are read or the password is asked, so an archive that does not
    // open costs the user nothing more.
    std::optional<archive::Archive> kept =
        openArchive(arguments, InstallDir::ofRunningProgram(), archiveClock, err);
    if (!kept)
        return kExitRefused;
    // Its address goes to the batch or to the SendBox, so the recorder, and kept beneath it, must
    // live until either has finished.
    journal::ArchiveRecorder recorder(*kept);
    // A batch leaves by this branch with its own prompts and gateway. The code after it deals with
    // args[0] alone.
    if (isBatchArguments(args)) {
        return runSendBatch({.names = args,
                             .post = post,
                             .dtGuid = dtGuid,
                             .ini = ini,
                             .providerRoot = root,
                             .xsd = xsd,
                             .structureControl = structureControl,
                             .sendAgain = arguments.flag("--send-again"),
                             .archive = &recorder},
                            out, err);
    }
    // ConfirmSend is passed as settled in advance, so a single send does not stop to ask whether
    // the document should really go.
    ConsolePrompts prompts(err, {Question::ConfirmSend});
    ContainerPassword password(prompts, err);
    MemoryClipboard clipboard;
    // Supplies the client, clock, countdown, form and settings used below. It is declared before
    // the certificate environment, the signing environment and the box, and is therefore destroyed
    // after them.
    Gateway gateway(ini, prompts);

    // The provider receives the password's source, so password has to be declared before it and
    // outlive it.
    crypto::SoftwareProvider provider{root, password.source()};
    certificates::CertificateEnvironment certificates{provider, prompts, gateway.clock, nullptr};
    certificates::SigningCertificate certificate;
    // Fills certificate through its reference argument. A failure ends the command before anything
    // has been signed or posted.
    if (!certificates::loadSigningCertificate(certificates, gateway.form, certificate))
        return kExitRefused;
    // The mode and canonL come from the settings file, while structure control follows the command
    // line: on, unless --no-structure-control is given.
    signature::SigningRunSettings signing;
    signing.mode = gateway.form.signingMode;
    signing.canonL = gateway.form.canonL;
    signing.structureControl = structureControl;
    // Gathers what signing one file needs. Protocol lines go to err, which keeps the standard
    // output down to the request identifier. An empty local service address in the settings is
    // replaced by kDefaultLocalServiceUrl.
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

    // The sign callback refers to signing and environment by reference, so both must still exist
    // when post() runs. No journal window stands behind this box, hence the null refreshJournal
    // and the empty currentRow.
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
        .archive = &recorder,
    });
    // --dt-guid is stored after setFile, so its value is the last one written to the state before
    // post(). When the option was not given, that value is an empty string.
    box.state().customsPost = post;
    box.setFile(args[0]);
    box.state().linkedDeclaration = dtGuid;
    journal::SendResult result = box.post();
    // All outcomes other than Sent share one exit code, and the identifier is printed only for a
    // document that went.
    if (result.outcome != journal::SendOutcome::Sent)
        return kExitRefused;
    out << result.requestId << "\n";
    return kExitOk;
}

// The journal's rows; those of the archive, shown when the gateway did not
// answer, carry a last column that says so.
void printRows(const std::vector<JournalRecord>& rows, std::ostream& out,
               bool fromArchive = false) {
    // Eleven columns, or twelve with the source. The titles and the rows test fromArchive
    // separately, so a change to the columns has to be made in both statements.
    out << "id\tstatus_id\tstatus_name\ttipdoc\tfile_guid\tremark\treg_no\tapp_"
           "no\tdate_of\t"
           "date_app\tpto_code"
        << (fromArchive ? "\tsource" : "") << "\n";
    for (const auto& r : rows)
        out << r.id << "\t" << r.status_id << "\t" << r.status_name << "\t" << r.tipdoc << "\t"
            << r.file_guid << "\t" << r.remark << "\t" << r.reg_no << "\t" << r.app_no << "\t"
            << r.date_of << "\t" << r.date_app << "\t" << r.pto_code
            << (fromArchive ? "\tархив" : "") << "\n";
}

// Copies the rows out of the table, since printRows and the archiving both take a vector.
std::vector<JournalRecord> rowsOf(const journal::JournalTable& table) {
    return {table.rows().begin(), table.rows().end()};
}

// The journal's query over the archive: the same search, the same dates.
archive::Search archiveSearchOf(const Arguments& arguments, std::size_t limit) {
    archive::Search search{.registrationNumber = arguments.value("--reg-no"),
                           .releaseNumber = arguments.value("--app-no"),
                           .guid = arguments.value("--guid"),
                           .requestId = arguments.value("--id"),
                           .limit = limit};
    // Takes the complaint that dateOption would print about a bad date. The text is dropped and
    // the bound in question stays unset.
    std::ostringstream ignored;
    // Gives the moment the day begins in local time. A std::tm counts years from 1900 and months
    // from 0, so 2024-03-05 is stored as 124, 2 and 5.
    auto dayStart = [](std::chrono::year_month_day day) {
        std::tm local{};
        local.tm_year = static_cast<int>(day.year()) - 1900;
        local.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
        local.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
        // A negative value makes mktime work out whether summer time was in force on that day.
        // With 0, a day inside summer time would start an hour off.
        local.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&local));
    };
    // --since goes before --from, the same preference the gateway query in runJournal has.
    const std::string since = arguments.value("--since");
    const std::string from = since.empty() ? arguments.value("--from") : since;
    if (auto day = from.empty() ? std::nullopt : dateOption(from, ignored))
        search.from = dayStart(*day);
    // The upper bound is the start of the following day, so the whole of the last day lies before
    // it: --to 2024-03-31 gives midnight of 2024-04-01. The addition is made on sys_days, which
    // carries it over the end of a month or a year.
    if (auto day = arguments.value("--to").empty() ? std::nullopt
                                                   : dateOption(arguments.value("--to"), ignored))
        search.to = dayStart(std::chrono::sys_days(*day) + std::chrono::days(1));
    return search;
}

// Runs one query and leaves in one of three ways: the rows as a table, the rows as a workbook, or
// the archive's rows when the gateway did not answer. The title goes to err so that the output
// stays a plain table.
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
    // atoi gives 0 for text that does not begin with a number, so "abc" fails the same test as
    // "0".
    const int pages = page.empty() ? 1 : std::atoi(page.c_str());
    if (pages < 1)
        return arguments.usageError(err, "--page counts from 1: " + page);
    ConsolePrompts prompts(err);
    Gateway gateway(ini, prompts);
    // Needed before queries, because its lookup() serves as the cancellation of the journal's
    // queries.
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
    // The first option found in this order decides the gateway query: registration number, release
    // number, GUID, identifier, dates. With --guid and --id together, the query goes by the GUID.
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
            // stoll throws for text without a leading number and also for a number too large for
            // long long. Both are reported as a wrong identifier, before a query is run.
            state.searchRequestId = std::stoll(id);
        } catch (const std::exception&) {
            err << journal::kRequestIdNotNumber << id << "\n";
            return kExitUsage;
        }
        ok = queries.run(journal::QueryKind::RequestId);
    } else if (!since.empty() || !from.empty()) {
        // A date that cannot be read leaves the box empty, and dateOption has err for its message,
        // so only the exit code is added here.
        queries.dateFromBox = dateOption(since.empty() ? from : since, err);
        if (!queries.dateFromBox)
            return kExitUsage;
        // The assignment in the condition is reached only when --to was given; otherwise dateToBox
        // keeps the value it already had.
        if (!to.empty() && !(queries.dateToBox = dateOption(to, err)))
            return kExitUsage;
        queries.applyDateFilter();
        // Success is put together from two signs after the filter was applied: the last query did
        // not fail, and the journal has a table open.
        ok = !queries.lastQueryFailed() && queries.journal().isOpen();
    } else {
        ok = queries.run(journal::QueryKind::BySendingDate);
        // A page is reached by stepping from the first: the query above shows page 1 and each
        // next() moves on by one, so --page 3 calls next() twice. The loop stops early as soon as
        // ok is false.
        for (int p = 1; ok && p < pages; ++p) {
            queries.next();
            ok = !queries.lastQueryFailed() && queries.nextEnabled();
        }
    }
    // Needed whichever way the query went: to store the rows when it succeeded, to answer in the
    // gateway's place when it did not. A journal that was received is printed even if no archive
    // opened.
    std::optional<archive::Archive> kept =
        openArchive(arguments, gateway.install, gateway.clock, err);
    // Only a gateway that could not be reached opens the way to the archive. If it answered, even
    // with an error, the command ends refused and no older rows are shown.
    if (!ok) {
        // The gateway could not be reached: what the archive holds, marked as its.
        if (!kept || !gatewayUnreachable(gateway.http.lastAnswer()))
            return kExitRefused;
        std::vector<JournalRecord> rows;
        // Asks the archive for as many rows as all the pages up to the requested one would hold: a
        // limit of 50 and page 3 give 150. max() raises a zero or negative limit to 1, which also
        // covers text that atoi reads as 0.
        const std::size_t shown = static_cast<std::size_t>(
            std::max(1, limit.empty() ? gateway.settings.pageSize : std::atoi(limit.c_str())) *
            pages);
        for (const archive::DocumentRow& document : kept->find(archiveSearchOf(arguments, shown)))
            rows.push_back(journal::journalRowOf(document));
        // Nothing has been printed up to here, so a search without matches ends as a plain
        // refusal, without the archive's heading.
        if (rows.empty())
            return kExitRefused;
        // Empty when the archive holds no moment of a refresh; the heading then says that there
        // was none.
        const std::optional<archive::Moment> refreshed = kept->lastRefresh();
        err << "Журнал из архива " << kept->file().string() << "; последнее обновление журнала: "
            << (refreshed ? archive::momentText(*refreshed) : std::string("не было")) << "\n";
        printRows(rows, out, true);
        return kExitOk;
    }
    // Comes before the workbook is written, so the rows are stored even when the export fails. A
    // failure to store them is told on err and leaves the exit code alone.
    if (kept) {
        if (std::optional<std::string> failure =
                journal::archiveJournalRows(*kept, rowsOf(queries.journal())))
            err << *failure << "\n";
    }
    err << queries.title() << "\n";
    if (!xlsx.empty()) {
        // The path that exportTarget returns, and not the text as typed, is the one written to and
        // printed afterwards.
        const fs::path target = ui::exportTarget(xlsx);
        try {
            ui::writeJournalWorkbook(target, queries.journal(), ui::defaultExportColumns());
        } catch (const journal::WorkbookError& error) {
            // The path goes to the standard output only after the write has returned, so a caller
            // that reads a path there can expect a workbook behind it.
            err << journal::workbookFailureText(error.what()) << "\n";
            return kExitRefused;
        }
        out << target.string() << "\n";
        return kExitOk;
    }
    printRows(rowsOf(queries.journal()), out);
    return kExitOk;
}

// Prints the list first and then, for --xml or --render, goes through the same rows again for
// their bodies. online records where the list came from and decides whether a body missing from
// the archive may still be requested.
int runMessages(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    const std::string ini = arguments.value("--ini");
    const bool xml = arguments.flag("--xml");
    const bool render = arguments.flag("--render");
    // The size is tested first, so args[0] is read only when it exists. The identifier becomes
    // part of a gateway address, and the test lets through nothing but digits: "12a" and "-5" are
    // both turned away.
    if (args.size() != 1 || args[0].empty() ||
        args[0].find_first_not_of("0123456789") != std::string::npos)
        return arguments.usageError(err, "one request ID, digits only, expected");
    if (ini.empty())
        return arguments.usageError(err, "--ini INI expected");
    ConsolePrompts prompts(err);
    Gateway gateway(ini, prompts);
    std::optional<archive::Archive> kept =
        openArchive(arguments, gateway.install, gateway.clock, err);
    // Stores one message if an archive is open. It is called without a body for each row of the
    // gateway's list, and again with the body once that has been fetched. A failure is reported
    // and stops nothing.
    auto keep = [&](const messages::TJsonResponseFiles& row,
                    const std::optional<std::string>& body) {
        if (!kept)
            return;
        if (std::optional<std::string> failure =
                messages::archiveMessage(*kept, args[0], row, body))
            err << *failure << "\n";
    };
    transport::GatewayUrls urls(gateway.settings.webServiceUrl);
    transport::HttpAnswer answer =
        gateway.client.sendGatewayRequest(urls.files(args[0]), transport::GatewayRequestKind::Get);
    std::vector<messages::TJsonResponseFiles> rows;
    bool online = answer.ResultCode == 200;
    if (online) {
        // A list that could not be read properly is reported, and the command then goes on with
        // whatever rows came with it.
        const messages::FilesList files = messages::readFilesList(answer.HTTP_DocumentCoding);
        if (files.failure)
            prompts.show(*files.failure);
        rows = files.rows;
        for (const auto& row : rows)
            keep(row, std::nullopt);
    } else {
        // The gateway's answer is explained first, whether or not the archive can then help. An
        // answer with another status than 200 leaves rows empty unless the gateway counts as
        // unreachable.
        err << transport::gatewayAnswerMessage(answer) << "\n";
        // The gateway could not be reached: the messages the archive keeps.
        if (kept && gatewayUnreachable(answer))
            rows = messages::archivedMessageList(*kept, args[0]);
        // Only this branch treats an empty list as a refusal. An empty list from the gateway
        // prints the title line alone and ends with kExitOk.
        if (rows.empty())
            return kExitRefused;
        err << "Сообщения из архива " << kept->file().string() << "\n";
    }
    out << "ln_id\tdate_of\tln_type\tln_type_name\n";
    for (const auto& row : rows)
        out << row.ln_id << "\t" << formatGatewayDate(row.date_of) << "\t" << row.ln_type << "\t"
            << messages::messageTypeName(row.ln_type) << "\n";
    if (xml || render) {
        for (const auto& row : rows) {
            // Type "0" appears in the list above, but its body is not printed: it is the record's
            // source document, the one journalPackage fetches for the ЭПД commands.
            if (row.ln_type == "0")
                continue;
            // A notice fetched once opens from the archive.
            std::optional<std::string> body =
                kept ? messages::archivedMessageBody(*kept, args[0], row.ln_id) : std::nullopt;
            // The gateway is not asked for a body the archive already has, nor when the list
            // itself had to come from the archive.
            if (!body && online) {
                body = gateway.client
                           .sendGatewayRequest(urls.file(row.ln_id),
                                               transport::GatewayRequestKind::Get)
                           .HTTP_DocumentCoding;
                // Stored under the same row as before, this time with its body, so that a later
                // run can open it from the archive.
                keep(row, body);
            }
            // Printed before the body is tested, so the output shows a heading even for a message
            // whose text could not be had.
            out << "\n--- " << row.ln_id << " (" << row.ln_type << ")\n";
            if (!body) {
                err << "Сообщение " << row.ln_id << " не получено\n";
                continue;
            }
            if (xml)
                out << *body << "\n";
            if (render) {
                const messages::RenderedNotice notice = messages::renderNotice(row.ln_type, *body);
                // A notice that cannot be rendered is reported and passed over. With --xml its
                // text is already printed by then, and the messages after it still follow.
                if (!notice.error.empty()) {
                    err << notice.error << "\n";
                    continue;
                }
                out << notice.heading << "\n" << consoleLines(notice.text) << "\n";
                for (const auto& cells : notice.grid.rows) {
                    // The first cell is indented by two spaces and each later one is preceded by a
                    // tab, so the cells "a" and "b" come out as two spaces, "a", a tab and "b".
                    for (std::size_t i = 0; i < cells.size(); ++i)
                        out << (i ? "\t" : "  ") << cells[i];
                    out << "\n";
                }
            }
        }
    }
    // Reached even when some bodies were missing or could not be rendered; those are told on err
    // only.
    return kExitOk;
}

// Shared by the three registrations below. It is a constant initialised from a literal, so it is
// ready before their constructors run.
const char* const kGatewayIni = "with the gateway's address and credentials (required)";

// --send-again is read only in the batch branch of runSend, so it has no effect on a single file.
// The other options are read ahead of that branch and serve both ways.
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
        std::string(kPasswordSourcesText) +
        ". Each document is kept in the local archive before it is posted, with the gateway's "
        "answer; a document the archive cannot keep is not sent.",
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
                 .text = "a batch: send documents the journal already holds again"},
                archiveOption()},
    .run = runSend,
}};
// On the gateway side --page counts only for the list by sending date, since a search runs a
// single query. The help for --limit takes its number from kDefaultPageSize, so the two cannot
// drift apart.
const CommandRegistration journalRegistration{{
    .name = "journal",
    .usage = {"journal --ini INI [--page N] [--limit N] [SEARCH] [--xlsx FILE]"},
    .description =
        "Prints the journal rows of one list query, tab-separated, the query's title on the "
        "standard error: the documents by sending date, or those of one SEARCH, the first given "
        "of --reg-no, --app-no, --guid, --id, --since, --from with --to. The rows are kept in "
        "the local archive with the moment they were seen; when the gateway cannot be reached, "
        "the archive's documents of the same search are printed, with a last column \"source\" "
        "that says \"архив\", and the moment of the last refresh goes to the standard error.",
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
                         "path"},
                archiveOption()},
    .run = runJournal,
}};
// --xml and --render may be given together, and each message then shows its XML before the
// rendered text. With neither, only the list is printed and no body is fetched.
const CommandRegistration messagesRegistration{{
    .name = "messages",
    .usage = {"messages ID --ini INI [--xml] [--render]"},
    .description =
        "Prints the customs messages of the request ID, tab-separated. Each message is kept in "
        "the local archive; a notice fetched once is read from the archive, and when the "
        "gateway cannot be reached the list comes from it.",
    .options = {iniOption(kGatewayIni),
                {.name = "--xml", .value = "", .text = "print each message's XML"},
                {.name = "--render",
                 .value = "",
                 .text = "print each notice's heading and text as the message window shows "
                         "them"},
                archiveOption()},
    .run = runMessages,
}};

}  // namespace
}  // namespace kordon::tool

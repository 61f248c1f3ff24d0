// kordon-tool archive list, show, export and check: the local archive of
// what the program sent, saw and received, read without the gateway.
#include <ctime>
#include <map>
#include <ostream>

#include "Command.h"
#include "SharedOptions.h"
#include "ToolArchive.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;
using archive::DocumentRow;

// Local midnight of a day.
archive::Moment startOf(std::chrono::year_month_day day) {
    // tm counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2 and 5. The hour,
    // minute and second stay zero from the initialisation, which is what makes the result
    // midnight.
    std::tm local{};
    local.tm_year = static_cast<int>(day.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
    // A negative value lets mktime work out from the local time zone whether summer time is in
    // force on that day. With 0 the midnight of a summer day would come out an hour off.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The documents the list asks for: within the dates, and with --find those
// that TEXT names by any number, GUID or request id, or by a word of a notice.
std::optional<std::vector<DocumentRow>> listed(const archive::Archive& opened,
                                               const Arguments& arguments, std::ostream& err) {
    // A bound whose option is absent keeps its default, and the same dates go into every search
    // below.
    archive::Search dates;
    if (const std::string from = arguments.value("--from"); !from.empty()) {
        const std::optional<std::chrono::year_month_day> day = dateOption(from, err);
        // A date that dateOption refuses ends the listing. The caller tells this nullopt from an
        // empty vector, which means only that nothing matched.
        if (!day)
            return std::nullopt;
        dates.from = startOf(*day);
    }
    if (const std::string to = arguments.value("--to"); !to.empty()) {
        const std::optional<std::chrono::year_month_day> day = dateOption(to, err);
        if (!day)
            return std::nullopt;
        // The bound is the midnight that ends the named day, so that the day itself is covered.
        // The day is added on the calendar before the conversion: --to 2024-02-29 gives the start
        // of 2024-03-01, and a day of 23 or 25 hours at a clock change still ends at its own
        // midnight.
        dates.to = startOf(std::chrono::sys_days(*day) + std::chrono::days(1));
    }
    const std::string text = arguments.value("--find");
    if (text.empty())
        return opened.find(dates);
    // TEXT may match in any one of six places, so each gets a search of its own that carries the
    // dates and one filled field. A new field to look in needs both a larger count here and a line
    // below.
    std::vector<archive::Search> searches(6, dates);
    searches[0].registrationNumber = text;
    searches[1].releaseNumber = text;
    searches[2].outgoingNumber = text;
    searches[3].guid = text;
    searches[4].requestId = text;
    searches[5].word = text;
    // The key merges the six results. A document found both by its GUID and by a word of a notice
    // has the same moment and id each time and is kept once. std::greater puts the latest moment
    // first and, within one moment, the higher id first.
    std::map<std::pair<archive::Moment, std::int64_t>, DocumentRow, std::greater<>> found;
    // The key copies the moment and the id, and a row whose key is already present is simply
    // dropped.
    for (const archive::Search& search : searches)
        for (DocumentRow& row : opened.find(search))
            found.emplace(std::pair(row.recordedAt, row.id), std::move(row));
    std::vector<DocumentRow> rows;
    // The map is in its final order already, so its rows are moved out as they come and the map is
    // left to die with the function.
    for (auto& [key, row] : found)
        rows.push_back(std::move(row));
    return rows;
}

// A document without a status id shows the text of its local state instead, so the status column
// is not left blank for it. In the list such a row then carries the same text in the status column
// and in the last one.
std::string statusOf(const DocumentRow& row) {
    return row.statusId ? row.statusName : std::string(archive::stateText(row.state));
}

// The operands are checked first, then the archive is opened, and only then are the dates read.
// With both an archive that does not open and a bad date, the exit code is therefore kExitRefused.
int runList(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    SystemClock clock;
    std::optional<archive::Archive> opened =
        openArchive(arguments, InstallDir::ofRunningProgram(), clock, err);
    if (!opened)
        return kExitRefused;
    // Nothing here means a bad date, hence the usage exit code. An empty list prints nothing and
    // ends with kExitOk.
    std::optional<std::vector<DocumentRow>> rows = listed(*opened, arguments, err);
    if (!rows)
        return kExitUsage;
    // Each row has nine columns, and an empty number still gets its tab, so a script can rely on
    // the positions. Adding or moving a column changes what such scripts read.
    for (const DocumentRow& row : *rows)
        out << row.requestId << "\t" << row.guid << "\t" << row.kind << "\t" << row.outgoingNumber
            << "\t" << row.registrationNumber << "\t" << row.releaseNumber << "\t" << statusOf(row)
            << "\t" << archive::momentText(row.recordedAt) << "\t" << archive::stateText(row.state)
            << "\n";
    return kExitOk;
}

// The archive and the document ID names, or the exit code after saying why not.
struct Found {
    // Kept beside the document because the callers go back to the same open archive for the
    // document's whole file.
    std::optional<archive::Archive> opened;
    std::optional<DocumentRow> document;
    // The callers look at this alone before they dereference both optionals, so every path that
    // leaves one of them empty has to set it to something other than kExitOk.
    int exitCode = kExitOk;
};

// Shared by show and export. The clock comes from the caller, which declares it ahead of the
// Found, so it outlives the archive opened with it.
Found findDocument(const Arguments& arguments, const Clock& clock, std::ostream& err) {
    Found found;
    // An empty ID, as a script's unset variable would give, is turned away as a usage error before
    // the archive is touched.
    if (arguments.operands().size() != 1 || arguments.operands()[0].empty()) {
        found.exitCode = arguments.usageError(err, "one ID (a request id or a GUID) expected");
        return found;
    }
    found.opened = openArchive(arguments, InstallDir::ofRunningProgram(), clock, err);
    if (!found.opened) {
        found.exitCode = kExitRefused;
        return found;
    }
    found.document = found.opened->document(arguments.operands()[0]);
    // An unknown ID is a refusal rather than a usage error: the command line was well formed, the
    // archive just has no such document.
    if (!found.document) {
        err << "В архиве нет документа " << arguments.operands()[0] << "\n";
        found.exitCode = kExitRefused;
    }
    return found;
}

int runShow(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    SystemClock clock;
    Found found = findDocument(arguments, clock, err);
    if (found.exitCode != kExitOk)
        return found.exitCode;
    // The row printed below is the one inside the file just read, so it belongs to the same
    // reading as the statuses, notices and packages. The reference stays good because the file
    // lives until the function returns.
    const archive::DocumentFile file = found.opened->documentFile(found.document->id);
    const DocumentRow& row = file.document;
    out << "Документ\t" << row.guid << "\nID запроса\t" << row.requestId << "\nТип\t" << row.kind
        << "\nИсх.№\t" << row.outgoingNumber << "\nРег.№\t" << row.registrationNumber
        << "\nНомер выпуска\t" << row.releaseNumber << "\nПТО\t" << row.customsPost << "\nСтатус\t"
        << statusOf(row) << "\nЗаписан\t" << archive::momentText(row.recordedAt) << "\t"
        << archive::stateText(row.state) << "\n";
    // The answer and the signed document get a line only when there is one, while the three
    // headings further down are printed even over empty lists.
    if (!row.answer.empty())
        out << "Ответ шлюза\t" << row.answer << "\n";
    if (row.hasSignedBytes)
        out << "Подписанный документ\t" << row.fileName << "\t" << file.signedBytes.size()
            << " байт\n";
    out << "\nСтатусы:\n";
    for (const archive::StatusRow& status : file.statuses)
        out << archive::momentText(status.seenAt) << "\t" << status.statusId << "\t"
            << status.statusName << "\t" << status.registrationNumber << "\t"
            << status.releaseNumber << "\n";
    out << "\nСообщения:\n";
    // A notice whose body is absent is still listed, marked as not received, so a gap in the
    // correspondence can be seen. Its text follows only when it was rendered.
    for (const archive::MessageRow& message : file.messages) {
        out << "--- " << message.messageId << " (" << message.type << ") " << message.date
            << (message.body ? "" : " не получено") << "\n";
        if (!message.renderedText.empty())
            out << consoleLines(message.renderedText) << "\n";
    }
    out << "\nПакеты ЭПД:\n";
    for (const archive::PackageRow& package : file.packages)
        out << archive::momentText(package.at) << "\t" << package.name << "\t"
            << (package.event == archive::PackageEvent::Sent ? "отправлен" : "сформирован") << "\t"
            << package.bytes.size() << " байт\n";
    return kExitOk;
}

int runExport(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    // Checked before the archive is opened, so a forgotten --out is reported first even when the
    // ID is wrong too.
    const std::string target = arguments.value("--out");
    if (target.empty())
        return arguments.usageError(err, "--out FILE.zip expected");
    SystemClock clock;
    Found found = findDocument(arguments, clock, err);
    if (found.exitCode != kExitOk)
        return found.exitCode;
    // Reading the document's file and writing the zip both happen inside the try, so an
    // ArchiveError from either becomes a message and kExitRefused. Other exceptions pass on to the
    // caller.
    try {
        archive::exportZip(found.opened->documentFile(found.document->id), fs::path(target));
    } catch (const archive::ArchiveError& error) {
        err << error.what() << "\n";
        return kExitRefused;
    }
    // Printed only once the export has returned, so a path on the standard output means that the
    // zip was written.
    out << target << "\n";
    return kExitOk;
}

int runCheck(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    SystemClock clock;
    std::optional<archive::Archive> opened =
        openArchive(arguments, InstallDir::ofRunningProgram(), clock, err);
    if (!opened)
        return kExitRefused;
    // The list of problems is itself the verdict: empty means the archive passed. The problems go
    // to the normal output, being the result of the command, and the exit code alone tells a
    // script that there were some.
    const std::vector<std::string> problems = opened->check();
    for (const std::string& problem : problems)
        out << problem << "\n";
    if (!problems.empty())
        return kExitRefused;
    out << "Архив исправен: " << opened->file().string() << "\n";
    return kExitOk;
}

// The run functions have internal linkage, so the program reaches them only through the .run of
// these registrations.
const CommandRegistration listRegistration{{
    .name = "archive list",
    .usage = {"archive list [--from DATE] [--to DATE] [--find TEXT] [--archive FILE]"},
    .description =
        "Prints the documents of the local archive, newest first, one tab-separated line each: "
        "the request id, the GUID, the kind, the outgoing number, the registration number, the "
        "release number, the last status, the moment it was sent (or first seen) and how it "
        "went.",
    .options =
        {{.name = "--from", .value = "DATE", .text = "documents sent from the day, YYYY-MM-DD"},
         {.name = "--to", .value = "DATE", .text = "documents sent up to the day, YYYY-MM-DD"},
         {.name = "--find",
          .value = "TEXT",
          .text = "documents whose registration number, release number, outgoing "
                  "number, GUID or request id is TEXT, or one of whose notices holds the "
                  "word TEXT"},
         archiveOption()},
    .run = runList,
}};
const CommandRegistration showRegistration{{
    .name = "archive show",
    .usage = {"archive show ID [--archive FILE]"},
    .description =
        "Prints the whole file of the document ID (its request id or its GUID) as the archive "
        "keeps it: the document, its statuses with the moments they were seen, its notices in "
        "order with their text, its ЭПД packages.",
    .options = {archiveOption()},
    .run = runShow,
}};
// The option is called required only in its help text; runExport itself enforces it.
const CommandRegistration exportRegistration{{
    .name = "archive export",
    .usage = {"archive export ID --out FILE.zip [--archive FILE]"},
    .description =
        "Writes the whole file of the document ID as one zip: the signed document exactly as "
        "it was sent, statuses.txt, each notice under notices/ with its text beside it, each "
        "ЭПД package under epd/; prints the zip's path.",
    .options = {{.name = "--out", .value = "FILE.zip", .text = "the zip to write (required)"},
                archiveOption()},
    .run = runExport,
}};
const CommandRegistration checkRegistration{{
    .name = "archive check",
    .usage = {"archive check [--archive FILE]"},
    .description =
        "Checks the local archive: SQLite's integrity check, the notices' text index and every "
        "kept document, notice and package against its SHA-256; prints each problem and exits "
        "with 2 when there is one.",
    .options = {archiveOption()},
    .run = runCheck,
}};

}  // namespace
}  // namespace kordon::tool

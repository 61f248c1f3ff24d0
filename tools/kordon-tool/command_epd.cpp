// kordon-tool epd build, epd list and epd extract: ЭПД packages as the
// builder window writes them and as the journal's viewer reads them.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>

#include "Command.h"
#include "CommandGateway.h"
#include "ToolArchive.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "epd/EpdFromDeclaration.h"
#include "epd/EpdPackage.h"
#include "epd/EpdViewer.h"
#include "journal/ArchiveRecorder.h"
#include "messages/MessageFetch.h"
#include "signature/SignedMessage.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

// Builds, lists and unpacks ЭПД packages. A build gathers a header and rows from a declaration,
// from --doc options or from both, attaches scans, writes the package and then hands it to the
// archive. Listing and extraction share one path: packageSource checks the arguments, loadPackage
// reads the file or asks the gateway, and the command prints or unpacks the result. The run
// functions are started through showingRefusals, which turns an EpdError not caught further in
// into a message and kExitRefused. Results go to the standard output, remarks and refusals to the
// standard error.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The sources are applied in a fixed order: the declaration, then --requirement and the header
// options over it, then the --doc rows at the end of the list, then --scan. Scans come last
// because they name a row by its position in the finished list.
int runBuild(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    ConsolePrompts prompts(err);
    const std::string outFolder = arguments.value("--out");
    const std::string declaration = arguments.value("--from-declaration");
    const bool requirement = arguments.flag("--requirement");
    const std::string number = arguments.value("--number");
    const std::string unp = arguments.value("--unp");
    const std::string name = arguments.value("--name");
    const std::string regNo = arguments.value("--reg-no");
    const std::string type = arguments.value("--type");
    const auto docs = arguments.values("--doc");
    const auto scans = arguments.values("--scan");
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    if (outFolder.empty())
        return arguments.usageError(err, "--out FOLDER expected");
    epd::EpdHeader header;
    epd::EpdDocumentList list;
    if (!declaration.empty()) {
        epd::DeclarationFill fill = epd::fillFromFile(declaration, prompts);
        // A declaration without rows stops the build here, even when --doc options would have
        // added some.
        if (fill.rows.empty()) {
            err << "the declaration gave no documents\n";
            return kExitRefused;
        }
        header = fill.header;
        list.assign(fill.rows);
    }
    // Set after the header was copied from the declaration, since that assignment would otherwise
    // replace the kind. Without the flag the kind stays as it was.
    if (requirement)
        header.kind = epd::EpdKind::OnRequirement;
    // Each pair ties an option's value to the header field it overrides. Pointers are used so that
    // the loop writes into header itself; an empty option leaves what the declaration gave.
    for (const auto& [value, field] :
         {std::pair{&number, &header.outgoingNumber}, std::pair{&unp, &header.senderUnp},
          std::pair{&name, &header.senderName}, std::pair{&regNo, &header.regNumber},
          std::pair{&type, &header.declarationType}})
        if (!value->empty())
            *field = *value;
    for (const std::string& doc : docs) {
        // split returns one part more than there are separators, empty parts included, so
        // fields[0] exists even for an empty text. "a.pdf|1||7" gives four parts, the third empty:
        // a field left blank must still keep its separator.
        const auto fields = split(doc, '|');
        epd::EpdRow row;
        row.Document_FileName = fields[0];
        // The number of parts has to suit the kind of package, two with --requirement and seven
        // without. "a.pdf|invoice" is accepted with the flag and ends in the usage error without
        // it.
        if (requirement && fields.size() == 2) {
            row.Document_Requirement = fields[1];
        } else if (!requirement && fields.size() == 7) {
            row.Document_Column = fields[1];
            row.Document_DocCode = fields[2];
            row.Document_DocNumber = fields[3];
            row.Document_DocDate = fields[4];
            row.Document_ItemNumb = fields[5];
            row.Document_DocType = fields[6];
        } else {
            return arguments.usageError(err, std::string("--doc needs ") +
                                                 (requirement ? "FILE|REQUIREMENT" : "7 fields") +
                                                 ": " + doc);
        }
        row.Document_FileSizeMb = epd::transferSizeMb(row.Document_FileName);
        list.append(row);
    }
    for (const std::string& scan : scans) {
        const std::size_t equals = scan.find('=');
        // atoi stops at the '=', so "2=b.pdf" gives 2. A missing '=' gives 0, as does text that
        // does not begin with a number, and a negative number becomes a huge value in the unsigned
        // type. The range test below turns all of these away, and with an empty list it turns away
        // every row.
        const std::size_t row = equals == std::string::npos ? 0 : std::atoi(scan.c_str());
        if (row < 1 || row > list.size())
            return arguments.usageError(
                err, "--scan ROW=FILE with ROW 1.." + std::to_string(list.size()) + ": " + scan);
        const std::string file = scan.substr(equals + 1);
        // Rows count from 1 for the user and from 0 in the list, so "2=b.pdf" sets the row at
        // index 1. The size is passed along with the file so that both describe the same scan.
        list.setFile(row - 1, file, epd::transferSizeMb(file));
    }
    // The line callback writes to err and drops empty lines, which keeps the standard output down
    // to the package's path.
    epd::BuildEnvironment environment{prompts,
                                      [&err](const std::string& line) {
                                          if (!line.empty())
                                              err << line << "\n";
                                      },
                                      outFolder, fs::current_path(), nullptr};
    // Declared outside the try block because the handler reads it too. writePackage fills it
    // through a pointer, so notices gathered before a refusal are still shown, ahead of the
    // refusal itself.
    std::vector<PromptMessage> notices;
    try {
        epd::BuiltPackage built = epd::writePackage(header, list.rows(), environment, &notices);
        for (const auto& notice : notices)
            prompts.show(notice);
        // The package as built goes into the local archive; one the archive
        // cannot keep is still written, and the reason told.
        SystemClock archiveClock;
        // Opened only after writePackage has returned. Neither an archive that did not open nor a
        // package it could not take changes the exit code.
        std::optional<archive::Archive> kept =
            openArchive(arguments, InstallDir::ofRunningProgram(), archiveClock, err);
        if (kept) {
            if (std::optional<std::string> failure =
                    journal::archiveBuiltPackage(*kept, built.file))
                err << journal::archivePackageFailureText(*failure) << "\n";
        }
        out << built.file.string() << "\n";
        err << built.sizeText << "\n";
        return kExitOk;
    } catch (const epd::EpdError& refusal) {
        for (const auto& notice : notices)
            prompts.show(notice);
        prompts.show(refusal.message());
        return kExitRefused;
    }
}

// The package of a journal record: its source document as the gateway holds it.
std::optional<epd::LoadedPackage> journalPackage(const std::string& id, const std::string& ini,
                                                 Prompts& prompts) {
    // Declared before fetch, which works with this object's client, so that it is still alive
    // whenever fetch uses it.
    Gateway gateway(ini, prompts);
    messages::MessageFetch fetch(gateway.client, gateway.settings.webServiceUrl, prompts);
    // Type "0" is the record's source document among its messages. An empty text becomes nullopt,
    // which the callers turn into kExitRefused without a message of their own.
    const std::string text = fetch.firstMessageOfType(id, "0");
    if (text.empty())
        return std::nullopt;
    // The callback opens a package that was sent as a CMS signed message.
    return epd::readRecordPackage(text, "ЭПД " + id, [&prompts](std::string_view message) {
        return signature::openSignedMessage(message, prompts);
    });
}

// Where a package comes from: the file of the first operand, or the journal
// record of --id with the settings file of --ini.
struct PackageSource {
    // Stays empty when the journal is the source; loadPackage chooses between file and gateway by
    // this field.
    std::string file;
    std::string id;
    std::string ini;
    std::vector<std::string> rest;  // the operands after the package
};

// The source of `arguments` followed by exactly `after` operands, `expected`
// naming them; nullopt after the usage error, before anything is read.
std::optional<PackageSource> packageSource(const Arguments& arguments, std::size_t after,
                                           const std::string& expected, std::ostream& err) {
    // rest begins as the full list of operands, and the package's path is taken off its front only
    // when the source is a file. "PACKAGE FOLDER" and "--id ID --ini INI FOLDER" therefore both
    // arrive at the count check with just FOLDER left.
    PackageSource source{.file = {},
                         .id = arguments.value("--id"),
                         .ini = arguments.value("--ini"),
                         .rest = arguments.operands()};
    const bool fromJournal = !source.id.empty() || !source.ini.empty();
    // One of the two options is enough to choose the journal, so giving it alone is an error even
    // beside a PACKAGE operand. The callers return kExitUsage themselves, which is why the result
    // of usageError is dropped here.
    if (fromJournal && (source.id.empty() || source.ini.empty())) {
        arguments.usageError(err, "--id ID and --ini INI go together");
        return std::nullopt;
    }
    if (!fromJournal) {
        if (source.rest.empty()) {
            arguments.usageError(err, "a PACKAGE file, or --id ID --ini INI, expected");
            return std::nullopt;
        }
        source.file = source.rest.front();
        source.rest.erase(source.rest.begin());
    }
    // The count must match exactly. For an extraction after is 1, so a missing folder and a second
    // folder both fail, and runExtract may read rest[0] without a test of its own.
    if (source.rest.size() != after) {
        arguments.usageError(err, expected);
        return std::nullopt;
    }
    return source;
}

// Looks at file alone, and so relies on packageSource having checked that id and ini were given
// together.
std::optional<epd::LoadedPackage> loadPackage(const PackageSource& source, Prompts& prompts) {
    if (source.file.empty())
        return journalPackage(source.id, source.ini, prompts);
    return epd::readPackageFile(source.file);
}

// The package's refusals say what is wrong with it as the viewer does.
int showingRefusals(std::ostream& err, const std::function<int()>& run) {
    // Only EpdError is handled; other exceptions pass on to whoever started the command. New
    // prompts are made in the handler because those inside run are already destroyed when it
    // executes.
    try {
        return run();
    } catch (const epd::EpdError& refusal) {
        ConsolePrompts(err).show(refusal.message());
        return kExitRefused;
    }
}

// An empty source has already been explained to the user by packageSource, so only the exit code
// is added. A missing package likewise ends without further words from here.
int runList(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::optional<PackageSource> source =
        packageSource(arguments, 0, "nothing after the package expected", err);
    if (!source)
        return kExitUsage;
    ConsolePrompts prompts(err);
    const std::optional<epd::LoadedPackage> package = loadPackage(*source, prompts);
    if (!package)
        return kExitRefused;
    const epd::EpdHeader& h = package->header;
    // A header without a kind is shown as a primary package. The nine column titles at the end
    // must keep the order in which the loop below writes the fields.
    out << "kind\t" << epd::kindCaption(h.kind.value_or(epd::EpdKind::Primary)) << "\n"
        << "outgoing number\t" << h.outgoingNumber << "\n"
        << "declaration\t" << h.regNumber << "\n"
        << "declaration type\t" << h.declarationType << "\n"
        << "sender\t" << h.senderUnp << "\t" << h.senderName << "\n"
        << "N\tcolumn\tcode\tnumber\tdate\titems\tindicated\trequirement\tfile\n";
    for (const auto& r : package->rows)
        out << r.N << "\t" << r.Document_Column << "\t" << r.Document_DocCode << "\t"
            << r.Document_DocNumber << "\t" << r.Document_DocDate << "\t" << r.Document_ItemNumb
            << "\t" << r.Document_DocType << "\t" << r.Document_Requirement << "\t"
            << r.Document_FileName << "\n";
    return kExitOk;
}

// Works scan by scan: one that is missing or refused is noted and the loop goes on, so the others
// are still extracted and the exit code tells of the failure at the end.
int runExtract(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::optional<PackageSource> source =
        packageSource(arguments, 1, "one FOLDER to extract into expected", err);
    if (!source)
        return kExitUsage;
    const bool overwrite = arguments.flag("--overwrite");
    // With --overwrite the question about replacing a file is handed over as settled in advance;
    // without it the set is empty and the question is left to the prompts.
    ConsolePrompts prompts(
        err, overwrite ? std::set<Question>{Question::ReplaceExtractedScan} : std::set<Question>{});
    const std::optional<epd::LoadedPackage> package = loadPackage(*source, prompts);
    if (!package)
        return kExitRefused;
    const fs::path folder = source->rest[0];
    // Once set it stays set, so a later scan that succeeds does not hide an earlier refusal.
    bool refused = false;
    bool kept = false;  // a file already there was not replaced
    const epd::ReplaceCheck ask = epd::askBeforeReplacing(prompts);
    // Wraps the ordinary check only to remember that a replacement was declined. kept does not go
    // back to false, so the hint after the loop is printed once, however many files were left
    // alone.
    const epd::ReplaceCheck mayReplace = [&](const fs::path& existing) {
        const bool replace = ask(existing);
        kept = kept || !replace;
        return replace;
    };
    for (const auto& row : package->rows) {
        // The try block has to be inside the loop. Around it, the first EpdError would end the
        // extraction and leave the remaining rows untouched.
        try {
            std::optional<epd::ExtractedScan> written =
                epd::extractScan(package->document, row.Document_FileName, folder, mayReplace);
            if (!written) {
                err << "no scan in the package for " << row.Document_FileName << "\n";
                refused = true;
                continue;
            }
            out << written->file.string() << "\n";
            // Parts that were left out give a warning only; the scan counts as written and the
            // exit code is not affected.
            if (!written->leftOut.empty())
                err << epd::leftOutWarning(row.Document_FileName, written->leftOut) << "\n";
        } catch (const epd::EpdError& refusal) {
            prompts.show(refusal.message());
            refused = true;
        }
    }
    if (kept)
        err << "give --overwrite to replace the files that are already there\n";
    return refused ? kExitRefused : kExitOk;
}

// Used by both epd list and epd extract, so the two describe the option in the same words.
Option idOption() {
    return {.name = "--id",
            .value = "ID",
            .text = "the package of this journal record, as the gateway holds it (with --ini)"};
}

// Separate from the iniOption of the gateway commands because here the settings file is needed
// only together with --id; a package file is read without it.
Option iniOfRecordOption() {
    return {.name = "--ini",
            .value = "INI",
            .text = "the settings file with the gateway's address and credentials (with --id)"};
}

// repeats on --scan and --doc goes with the values() calls in runBuild, which collect all the
// occurrences; the other options are read singly with value() or flag().
const CommandRegistration buildRegistration{{
    .name = "epd build",
    .usage = {"epd build --out FOLDER --from-declaration FILE [--scan ROW=FILE]... [OPTIONS]",
              "epd build --out FOLDER --doc \"FILE|COLUMN|CODE|NUMBER|DATE|ITEMS|1or2\"... "
              "[OPTIONS]",
              "epd build --out FOLDER --requirement --doc \"FILE|REQUIREMENT\"... [OPTIONS]"},
    .description = "Builds an ЭПД package as \"Выгрузить в XML\" does and prints its path, its "
                   "size on the standard error. The rows come from --doc, one per document in "
                   "order, or from a declaration, whose rows take their scans from --scan. The "
                   "package is kept in the local archive as built.",
    .options =
        {{.name = "--out", .value = "FOLDER", .text = "where the package is written (required)"},
         {.name = "--from-declaration",
          .value = "FILE",
          .text = "fill the header and the rows from this declaration"},
         {.name = "--scan",
          .value = "ROW=FILE",
          .text = "the scan of the package's row ROW (from 1), for the rows a declaration "
                  "gave",
          .repeats = true},
         {.name = "--doc",
          .value = "FIELDS",
          .text = "one attached document: \"FILE|COLUMN|CODE|NUMBER|DATE|ITEMS|1or2\" "
                  "(1 indicated in the declaration, 2 not), or \"FILE|REQUIREMENT\" with "
                  "--requirement",
          .repeats = true},
         {.name = "--requirement",
          .value = "",
          .text = "a package answering a requirement (default: a primary package)"},
         {.name = "--number", .value = "N", .text = "the package's outgoing number"},
         {.name = "--unp", .value = "U", .text = "the declarant's УНП"},
         {.name = "--name", .value = "NAME", .text = "the declarant's name"},
         {.name = "--reg-no", .value = "R", .text = "the registration number of the declaration"},
         {.name = "--type", .value = "T", .text = "the type of the customs document"},
         archiveOption()},
    .run =
        [](const Arguments& arguments, std::ostream& out, std::ostream& err) {
            // The inner lambda may capture by reference because showingRefusals calls it before
            // returning. It covers what runBuild does outside its own try block, such as reading
            // the declaration and measuring files.
            return showingRefusals(err, [&] { return runBuild(arguments, out, err); });
        },
}};
// Both options of the journal form are listed, since packageSource refuses one without the other.
const CommandRegistration listRegistration{{
    .name = "epd list",
    .usage = {"epd list PACKAGE", "epd list --id ID --ini INI"},
    .description = "Prints the header and the documents of a package file, or of the package of "
                   "a journal record (a package sent as a CMS signed message is opened first).",
    .options = {idOption(), iniOfRecordOption()},
    .run =
        [](const Arguments& arguments, std::ostream& out, std::ostream& err) {
            return showingRefusals(err, [&] { return runList(arguments, out, err); });
        },
}};
// The folder is an operand and not an option, which is why runExtract asks packageSource for one
// operand after the package.
const CommandRegistration extractRegistration{{
    .name = "epd extract",
    .usage = {"epd extract PACKAGE FOLDER", "epd extract --id ID --ini INI FOLDER"},
    .description = "Extracts every scan of the package into FOLDER and prints the files written; "
                   "a scan's zip must hold that scan alone, and a file already in FOLDER is "
                   "kept unless --overwrite is given; exit 2 when any scan was refused.",
    .options = {idOption(),
                iniOfRecordOption(),
                {.name = "--overwrite",
                 .value = "",
                 .text = "replace the files of the same name already in FOLDER (default: refuse "
                         "the scan and keep the file)"}},
    .run =
        [](const Arguments& arguments, std::ostream& out, std::ostream& err) {
            // Refusals from loading the package end up in this wrapper; those of single scans are
            // dealt with inside runExtract.
            return showingRefusals(err, [&] { return runExtract(arguments, out, err); });
        },
}};

}  // namespace
}  // namespace kordon::tool

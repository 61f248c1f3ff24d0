// kordon-tool epd build --out FOLDER [--from-declaration FILE] [--number N]
//     [--requirement] [--unp U] [--name NAME] [--reg-no R] [--type T]
//     [--doc "FILE|COLUMN|CODE|NUMBER|DATE|ITEMS|INDICATED"]...
//     [--doc "FILE|REQUIREMENT"]... [--scan ROW=FILE]...
//   Builds an ЭПД package as "Выгрузить в XML" does and prints its path. The
//   rows come from --doc (one per document, in order) or from a declaration
//   (--from-declaration), whose rows take their scans from --scan.
// kordon-tool epd list PACKAGE | --id ID --ini INI
//   Prints the header and the documents of a package file, or of the package
//   of a journal record as the gateway holds it (a package sent as a CMS signed
//   message is opened first).
// kordon-tool epd extract PACKAGE FOLDER | --id ID --ini INI FOLDER
//   Extracts every scan into FOLDER; exits 2 when any was refused.
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "CommandGateway.h"
#include "base/ConsolePrompts.h"
#include "epd/EpdFromDeclaration.h"
#include "epd/EpdPackage.h"
#include "epd/EpdViewer.h"
#include "messages/MessageFetch.h"
#include "signature/SignedMessage.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> takeAll(std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> values;
    for (std::string value = takeOption(args, name); !value.empty(); value = takeOption(args, name))
        values.push_back(value);
    return values;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

const char* const kBuildUsage =
    "epd build --out FOLDER [--from-declaration FILE] [--number N] [--requirement] [--unp U] "
    "[--name NAME] [--reg-no R] [--type T] [--doc \"FILE|COLUMN|CODE|NUMBER|DATE|ITEMS|1or2\"]... "
    "[--doc \"FILE|REQUIREMENT\"]... [--scan ROW=FILE]...";

int runBuild(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    ConsolePrompts prompts(err);
    const std::string outFolder = takeOption(args, "--out");
    const std::string declaration = takeOption(args, "--from-declaration");
    const bool requirement = takeFlag(args, "--requirement");
    const std::string number = takeOption(args, "--number");
    const std::string unp = takeOption(args, "--unp");
    const std::string name = takeOption(args, "--name");
    const std::string regNo = takeOption(args, "--reg-no");
    const std::string type = takeOption(args, "--type");
    const auto docs = takeAll(args, "--doc");
    const auto scans = takeAll(args, "--scan");
    if (!args.empty() || outFolder.empty()) {
        err << "usage: kordon-tool " << kBuildUsage << "\n";
        return kExitUsage;
    }
    epd::EpdHeader header;
    epd::EpdDocumentList list;
    if (!declaration.empty()) {
        epd::DeclarationFill fill = epd::fillFromFile(declaration, prompts);
        if (fill.rows.empty()) {
            err << "the declaration gave no documents\n";
            return kExitRefused;
        }
        header = fill.header;
        list.assign(fill.rows);
    }
    if (requirement)
        header.kind = epd::EpdKind::OnRequirement;
    for (const auto& [value, field] :
         {std::pair{&number, &header.outgoingNumber}, std::pair{&unp, &header.senderUnp},
          std::pair{&name, &header.senderName}, std::pair{&regNo, &header.regNumber},
          std::pair{&type, &header.declarationType}})
        if (!value->empty())
            *field = *value;
    for (const std::string& doc : docs) {
        const auto fields = split(doc, '|');
        epd::EpdRow row;
        row.Document_FileName = fields[0];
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
            err << "--doc needs " << (requirement ? "FILE|REQUIREMENT" : "7 fields") << ": " << doc
                << "\n";
            return kExitUsage;
        }
        row.Document_FileSizeMb = epd::transferSizeMb(row.Document_FileName);
        list.append(row);
    }
    for (const std::string& scan : scans) {
        const std::size_t equals = scan.find('=');
        const std::size_t row = equals == std::string::npos ? 0 : std::atoi(scan.c_str());
        if (row < 1 || row > list.size()) {
            err << "--scan ROW=FILE with ROW 1.." << list.size() << ": " << scan << "\n";
            return kExitUsage;
        }
        const std::string file = scan.substr(equals + 1);
        list.setFile(row - 1, file, epd::transferSizeMb(file));
    }
    epd::BuildEnvironment environment{prompts,
                                      [&err](const std::string& line) {
                                          if (!line.empty())
                                              err << line << "\n";
                                      },
                                      outFolder, fs::current_path(), nullptr};
    std::vector<PromptMessage> notices;
    try {
        epd::BuiltPackage built = epd::writePackage(header, list.rows(), environment, &notices);
        for (const auto& notice : notices)
            prompts.show(notice);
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
    Gateway gateway(ini, prompts);
    messages::MessageFetch fetch(gateway.client, gateway.settings.webServiceUrl, prompts);
    const std::string text = fetch.firstMessageOfType(id, "0");
    if (text.empty())
        return std::nullopt;
    return epd::readRecordPackage(text, "ЭПД " + id, [&prompts](std::string_view message) {
        return signature::openSignedMessage(message, prompts);
    });
}

std::optional<epd::LoadedPackage> packageOf(std::vector<std::string>& args, Prompts& prompts) {
    const std::string id = takeOption(args, "--id");
    const std::string ini = takeOption(args, "--ini");
    if (!id.empty() && !ini.empty())
        return journalPackage(id, ini, prompts);
    if (args.empty())
        return std::nullopt;
    const std::string file = args.front();
    args.erase(args.begin());
    return epd::readPackageFile(file);
}

int runList(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    ConsolePrompts prompts(err);
    auto package = packageOf(args, prompts);
    if (!args.empty()) {
        err << "usage: kordon-tool epd list PACKAGE | --id ID --ini INI\n";
        return kExitUsage;
    }
    if (!package)
        return kExitRefused;
    const epd::EpdHeader& h = package->header;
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

int runExtract(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    ConsolePrompts prompts(err);
    auto package = packageOf(args, prompts);
    if (args.size() != 1) {
        err << "usage: kordon-tool epd extract PACKAGE FOLDER | --id ID --ini INI FOLDER\n";
        return kExitUsage;
    }
    if (!package)
        return kExitRefused;
    const fs::path folder = args[0];
    bool refused = false;
    for (const auto& row : package->rows) {
        try {
            auto written = epd::extractScan(package->document, row.Document_FileName, folder);
            if (written.empty()) {
                err << "no scan in the package for " << row.Document_FileName << "\n";
                refused = true;
            }
            for (const auto& file : written)
                out << file.string() << "\n";
        } catch (const epd::EpdError& refusal) {
            prompts.show(refusal.message());
            refused = true;
        }
    }
    return refused ? kExitRefused : kExitOk;
}

int runEpd(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = arguments;
    const std::string verb = args.empty() ? std::string() : args.front();
    if (!args.empty())
        args.erase(args.begin());
    try {
        if (verb == "build")
            return runBuild(args, out, err);
        if (verb == "list")
            return runList(args, out, err);
        if (verb == "extract")
            return runExtract(args, out, err);
    } catch (const epd::EpdError& refusal) {
        ConsolePrompts(err).show(refusal.message());
        return kExitRefused;
    }
    err << "usage: kordon-tool " << kBuildUsage
        << "\n       kordon-tool epd list PACKAGE | --id ID --ini INI"
           "\n       kordon-tool epd extract PACKAGE FOLDER | --id ID --ini INI FOLDER\n";
    return kExitUsage;
}

const CommandRegistration epdRegistration{
    {"epd", "epd build|list|extract ... (ЭПД packages; 'kordon-tool epd' for the forms)", runEpd}};

}  // namespace
}  // namespace kordon::tool

// What "kordon-tool COMMAND --help" says about each command's options.
#include "CommandHelp.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "Command.h"

namespace kordon::tool {

namespace {

// Keyed by the command's name, with rows in the order they are written here. Within a row the
// first string is the option as typed with its placeholder, which addOptionsOf reads for names;
// the second is description and is not searched. A command that is not listed has no rows, which
// optionHelp answers with an empty list.
const std::map<std::string, std::vector<OptionHelp>>& helpTable() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid for callers.
    static const std::map<std::string, std::vector<OptionHelp>> table = {
        {"acert", {{"--listing-folder DIR", "where the DER listing \"Ans1Txt.txt\" is written"}}},
        {"ask-reg-no",
         {{"--socket PATH", "the running program's socket (default: its socket for this user)"},
          {"--timeout SECONDS", "how long to wait for the answer (default 10)"}}},
        {"cert", {{"--provider-root ROOT", "the software provider's folder"}}},
        {"validate", {{"--schema-dir DIR", "the folder of the XSD schemas"}}},
        {"c14n", {{"--external", "canonicalize with the outside program CanonXmlWF2"}}},
        {"epd",
         {{"--out FOLDER", "build: where the package is written"},
          {"--from-declaration FILE", "build: fill the package from a declaration"},
          {"--number N", "build: the package's number"},
          {"--requirement", "build: a package answering a requirement"},
          {"--unp U", "build: the declarant's УНП"},
          {"--name NAME", "build: the declarant's name"},
          {"--reg-no R", "build: the declaration's registration number"},
          {"--type T", "build: the type of customs document"},
          {"--doc FIELDS", "build: one attached document (repeatable)"},
          {"--scan ROW=FILE", "build: the scan of a document row (repeatable)"},
          {"--id ID", "list, extract: the journal record's package"},
          {"--ini INI", "list, extract: the settings file with the gateway credentials"}}},
        {"send",
         {{"--pto CODE", "the customs post"},
          {"--dt-guid G", "the declaration a ДТС or ЭПД is linked to"},
          {"--ini INI", "the settings file with the gateway credentials"},
          {"--provider-root ROOT", "the software provider's folder"},
          {"--xsd FOLDER", "the folder of the XSD schemas"},
          {"--no-structure-control", "sign without checking the schema"},
          {"--send-again", "a batch: send documents the journal already holds again"},
          {"FILE... | FOLDER", "a batch: one password, a result line per document and a summary"}}},
        {"journal",
         {{"--page N", "the page of the list (from 0)"},
          {"--limit N", "rows per page"},
          {"--reg-no X", "documents with this registration number"},
          {"--app-no X", "documents with this release number"},
          {"--guid G", "the document with this GUID"},
          {"--id N", "the request with this identifier"},
          {"--since DATE", "documents changed since the date"},
          {"--from DATE", "documents changed from the date (with --to)"},
          {"--to DATE", "documents changed up to the date (with --from)"},
          {"--xlsx FILE", "write the journal to a workbook"},
          {"--ini INI", "the settings file with the gateway credentials"}}},
        {"messages",
         {{"--xml", "print each message's XML"},
          {"--render", "print each notice rendered as the message window shows it"},
          {"--ini INI", "the settings file with the gateway credentials"}}},
        {"sign",
         {{"--provider-root ROOT", "the software provider's folder"},
          {"--cert SERIAL", "the signing certificate's serial number"},
          {"--mode MODE", "the signing mode"},
          {"FILE... | FOLDER",
           "a batch: one password (KORDON_PIN, a line of standard input, or asked "
           "hidden), a result line per document and a summary"},
          {"--xsd FOLDER", "the folder of the XSD schemas"},
          {"--no-structure-control", "sign without checking the schema"}}},
    };
    return table;
}

// The "--name" words of a text; a name ends at a blank, "]", "|" or "=".
void addOptionsOf(const std::string& text, std::vector<std::string>& options) {
    // The search goes on two characters after each "--", so one text can yield several names.
    // Single dashes inside a name, as in "--dt-guid", do not match.
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        // A "--" counts only at the start of the text or after a blank, "[" or "|". In "--a--b"
        // the second pair follows a letter and is skipped, so no false "--b" appears.
        if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '[' && text[at - 1] != '|')
            continue;
        // A closing bracket or a double quote ends a name as well. In "--scan ROW=FILE" the name
        // starts at 0 and the first blank is at 6, so the six characters "--scan" are taken.
        const std::size_t end = text.find_first_of(" ]|=)\"", at);
        // When nothing ends the name, npos is passed on as the length and substr takes the rest of
        // the text.
        const std::string option = text.substr(at, end == std::string::npos ? end : end - at);
        // The length check drops a lone "--", and the search keeps a name listed once when several
        // texts mention it. The order of first appearance is kept, so the list is searched and not
        // sorted.
        if (option.size() > 2 && std::find(options.begin(), options.end(), option) == options.end())
            options.push_back(option);
    }
}

}  // namespace

// The name must equal a key exactly; a longer name that merely begins with a key finds nothing.
const std::vector<OptionHelp>& optionHelp(const std::string& command) {
    // A reference is returned, so the empty answer needs an object that outlives the call.
    static const std::vector<OptionHelp> none;
    const auto found = helpTable().find(command);
    return found == helpTable().end() ? none : found->second;
}

std::vector<std::string> knownOptions(const Command& command) {
    // "--help" is put in by hand because no row of the table carries it.
    std::vector<std::string> options{"--help"};
    addOptionsOf(command.usage, options);
    // Rows without a "--" word, such as "FILE... | FOLDER", describe operands and add nothing
    // here. Since only the option column is passed, "(with --to)" in a description adds nothing
    // either.
    for (const OptionHelp& help : optionHelp(command.name))
        addOptionsOf(help.option, options);
    return options;
}

}  // namespace kordon::tool

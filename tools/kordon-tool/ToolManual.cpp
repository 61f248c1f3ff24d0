// The help and the manual page of kordon-tool: the command table for the
// commands and their options, and here the parts that are kordon-tool's
// own (its description, the password's sources, the exit codes, the
// environment, the files). Both forms are written from the same text so
// that they cannot say different things.
#include "ToolManual.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>

#include "ContainerPassword.h"

namespace kordon::tool {

namespace {

constexpr std::size_t kWidth = 79;

struct Entry {
    std::string term;
    std::string text;
};

struct Section {
    std::string title;      // as the manual page heads it: "EXIT STATUS"
    std::string helpTitle;  // as the help heads it: "Exit status"
    std::string text;       // before the entries; may be empty
    std::vector<Entry> entries;
};

const char* const kSummary = "Kordon's customs-document operations on the command line";

// The forms of the command line; each starts with "kordon-tool ".
const std::vector<std::string>& synopsis() {
    static const std::vector<std::string> lines = {
        "COMMAND [OPTIONS] [ARGUMENTS]",
        "COMMAND --help",
        std::string(kHelpOption) + " | " + kManualPageOption + " | " + kListOptionsOption,
    };
    return lines;
}

const std::vector<std::string>& description() {
    static const std::vector<std::string> paragraphs = {
        "kordon-tool runs the operations of the Kordon program without its windows, for scripts "
        "and support: it tells the kind of a customs XML document, checks it against its XSD "
        "schema, signs it, verifies a signature, signs and sends documents to the customs gateway, "
        "lists the journal and the customs messages of a document, builds and unpacks ЭПД "
        "(attached document) packages and reads certificates.",
        "A command takes only the options listed for it. Options may come before or after the "
        "operands; an option that takes a value takes the next argument. After a lone -- every "
        "argument is an operand, even one that starts with --.",
    };
    return paragraphs;
}

const std::vector<Section>& sections() {
    static const std::vector<Section> all = {
        {"CONTAINER PASSWORD",
         "Container password",
         std::string("sign and send open the key container once per run, for one file as for a "
                     "batch, and take its password from the first source that gives one: ") +
             kPasswordSourcesText +
             ". A script gives it as KORDON_PIN or on standard input (printf '%s\\n' \"$PIN\" | "
             "kordon-tool sign ...). The password is never an argument of the command line; it "
             "is kept only while the run lasts and wiped after it. A run that opens no container "
             "(the modes ntclient and idcard) asks for none. key import, key new and key export "
             "take it the same way; key export takes the exported container's new password "
             "after it: KORDON_NEW_PIN, else the next line of standard input (printf "
             "'%s\\n%s\\n' \"$PIN\" \"$NEW_PIN\" | kordon-tool key export ...), else a hidden "
             "question.",
         {}},
        {"EXIT STATUS",
         "Exit status",
         "",
         {{"0", "done."},
          {"1",
           "a usage error: an unknown command, an unknown option, a missing argument or option "
           "value, or a value an option does not take. The problem and the usage go to the "
           "standard error."},
          {"2",
           "a failure: the input was refused or the operation failed; for a batch, any of its "
           "documents failed. The reason goes to the standard error."}}},
        {"ENVIRONMENT",
         "Environment",
         "",
         {{"KORDON_PIN",
           "the key container's password, taken before standard input and the terminal are "
           "asked."},
          {"KORDON_NEW_PIN",
           "the new password of the container that key export writes, taken before standard "
           "input and the terminal are asked."},
          {"XDG_DATA_HOME, HOME",
           "the default provider root: $XDG_DATA_HOME/kordon/provider, else "
           "~/.local/share/kordon/provider."},
          {"XDG_STATE_HOME",
           "the state folder of a kordon-tool whose own folder is not writable (an installed "
           "one): $XDG_STATE_HOME/kordon, else ~/.local/state/kordon."},
          {"XDG_RUNTIME_DIR",
           "the running program's socket that ask-reg-no asks: $XDG_RUNTIME_DIR/kordon/"
           "main-window, else /tmp/kordon-UID/main-window."}}},
        {"FILES",
         "Files",
         "Settings are read only from the file given with --ini (send, journal, messages, epd "
         "list, epd extract); without --ini kordon-tool reads no settings file, not even the "
         "program's own.",
         {{"/opt/kordon",
           "the program folder of the installed package, where /usr/bin/kordon-tool leads; a "
           "kordon-tool started elsewhere uses its own folder (its parent, when that folder is "
           "named EXE). It holds the SignedXml component and CanonXmlWF2 beside kordon-tool."},
          {"/opt/kordon/XSD", "the XSD schemas, the default of --xsd."},
          {"~/.local/share/kordon/provider",
           "the default provider root of --provider-root ($XDG_DATA_HOME/kordon/provider when "
           "XDG_DATA_HOME is set): a folder per certificate store and the key containers in "
           "keys."},
          {"~/.local/state/kordon/temp/kordon-tool.log",
           "the exchange log of the commands that talk to the gateway or the local signing "
           "service, the token masked; the file temp/kordon-tool.log beside kordon-tool when its "
           "folder is writable. The state folder also gets acert's listing Ans1Txt.txt."}}},
    };
    return all;
}

const char* const kSeeAlso =
    "The user guide, /opt/kordon/docs/user-guide.md, also shown by F1 in the program.";

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t columns(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// `first` then the words of `text`, broken into lines of kWidth columns;
// the lines after the first start with `indent` blanks.
void wrapped(std::ostream& out, const std::string& first, const std::string& text,
             std::size_t indent) {
    std::string line = first;
    bool lineHasWords = false;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (lineHasWords && columns(line) + 1 + columns(word) > kWidth) {
            out << line << "\n";
            line = std::string(indent, ' ');
            lineHasWords = false;
        }
        if (lineHasWords || (!line.empty() && line.back() != ' '))
            line += ' ';
        line += word;
        lineHasWords = true;
    }
    out << line << "\n";
}

std::string optionNames(const Option& option) {
    std::string names;
    auto add = [&](const std::string& name) {
        names += (names.empty() ? "" : ", ") + name;
        if (!option.isFlag())
            names += " " + option.value;
    };
    add(option.name);
    for (const std::string& alias : option.aliases)
        add(alias);
    return names;
}

std::string optionText(const Option& option) {
    return option.repeats ? option.text + " (may be repeated)" : option.text;
}

void printOption(std::ostream& out, const Option& option) {
    wrapped(out, "      " + optionNames(option) + "  ", optionText(option), 10);
}

void printCommand(std::ostream& out, const Command& command) {
    for (const std::string& usage : command.usage)
        out << "  " << usage << "\n";
    wrapped(out, "      ", command.description, 6);
    for (const Option& option : command.options)
        printOption(out, option);
}

void printSynopsis(std::ostream& out) {
    for (std::size_t i = 0; i < synopsis().size(); ++i)
        out << (i == 0 ? "usage: " : "       ") << "kordon-tool " << synopsis()[i] << "\n";
}

// Text for troff: a backslash is printed by \e, a "-" is the ASCII minus of
// option names (\-, which copies and pastes as typed), and a line that
// would start with a control character is kept text by \&.
std::string troff(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\e";
        else if (c == '-')
            escaped += "\\-";
        else if (c == '\n')
            escaped += ' ';
        else
            escaped += c;
    }
    if (!escaped.empty() && (escaped.front() == '.' || escaped.front() == '\''))
        escaped.insert(0, "\\&");
    return escaped;
}

std::string bold(const std::string& text) {
    return "\\fB" + troff(text) + "\\fR";
}

std::string italic(const std::string& text) {
    return "\\fI" + troff(text) + "\\fR";
}

std::string troffOptionNames(const Option& option) {
    std::string names;
    auto add = [&](const std::string& name) {
        names += (names.empty() ? "" : ", ") + bold(name);
        if (!option.isFlag())
            names += " " + italic(option.value);
    };
    add(option.name);
    for (const std::string& alias : option.aliases)
        add(alias);
    return names;
}

void troffOption(std::ostream& out, const Option& option) {
    out << ".TP\n" << troffOptionNames(option) << "\n" << troff(optionText(option)) << "\n";
}

}  // namespace

const std::vector<Option>& toolOptions() {
    static const std::vector<Option> options = {
        {kHelpOption,
         "",
         "every command with its options, the container password's sources, the exit codes, the "
         "environment and the files; kordon-tool COMMAND --help shows one command",
         {"-h", "help"}},
        {kManualPageOption, "", "this manual page in man(7) format, for man -l"},
        {kListOptionsOption, "",
         "every command and every option it accepts, one a line, for scripts: the command "
         "(empty for kordon-tool's own options), the option (empty on the command's own line), "
         "its value's placeholder (empty for a flag), \"repeats\" when it may be given more "
         "than once and, for an alias, the option it stands for, separated by tabs"},
    };
    return options;
}

void printOverview(std::ostream& out) {
    printSynopsis(out);
    out << "commands:\n";
    for (const Command* command : sortedCommands())
        for (const std::string& usage : command->usage)
            out << "  " << usage << "\n";
    out << "kordon-tool --help describes every command and option.\n";
}

void printHelp(std::ostream& out) {
    printSynopsis(out);
    for (const std::string& paragraph : description()) {
        out << "\n";
        wrapped(out, "", paragraph, 0);
    }
    out << "\noptions of kordon-tool itself:\n";
    for (const Option& option : toolOptions())
        printOption(out, option);
    out << "\ncommands:\n";
    for (const Command* command : sortedCommands()) {
        out << "\n";
        printCommand(out, *command);
    }
    for (const Section& section : sections()) {
        out << "\n" << section.helpTitle << ":\n";
        if (!section.text.empty())
            wrapped(out, "  ", section.text, 2);
        for (const Entry& entry : section.entries)
            wrapped(out, "  " + entry.term + "  ", entry.text,
                    std::min<std::size_t>(columns(entry.term) + 4, 6));
    }
}

void printCommandHelp(std::ostream& out, const std::vector<const Command*>& commands) {
    out << "usage:\n";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i > 0)
            out << "\n";
        printCommand(out, *commands[i]);
    }
    out << "\nkordon-tool --help also says where the container password comes from, the exit "
           "codes,\nthe environment and the files.\n";
}

void printOptionList(std::ostream& out) {
    auto list = [&out](const std::string& command, const Option& option) {
        const std::string repeats = option.repeats ? "repeats" : "";
        out << command << "\t" << option.name << "\t" << option.value << "\t" << repeats << "\t\n";
        for (const std::string& alias : option.aliases)
            out << command << "\t" << alias << "\t" << option.value << "\t" << repeats << "\t"
                << option.name << "\n";
    };
    for (const Option& option : toolOptions())
        list("", option);
    for (const Command* command : sortedCommands()) {
        out << command->name << "\t\t\t\t\n";
        for (const Option& option : command->options)
            list(command->name, option);
    }
}

void printManualPage(std::ostream& out) {
    out << ".\\\" Written by kordon-tool --manual-page from its command table; do not edit.\n"
        << ".TH KORDON\\-TOOL 1 \"\" \"Kordon\" \"User Commands\"\n"
        << ".nh\n"
        << ".ad l\n"
        << ".SH NAME\n"
        << "kordon\\-tool \\- " << troff(kSummary) << "\n"
        << ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < synopsis().size(); ++i)
        out << (i == 0 ? "" : ".br\n") << bold("kordon-tool") << " " << troff(synopsis()[i])
            << "\n";
    out << ".SH DESCRIPTION\n";
    for (std::size_t i = 0; i < description().size(); ++i)
        out << (i == 0 ? "" : ".PP\n") << troff(description()[i]) << "\n";
    out << ".SH OPTIONS\n";
    for (const Option& option : toolOptions())
        troffOption(out, option);
    out << ".SH COMMANDS\n";
    for (const Command* command : sortedCommands()) {
        out << ".SS \"" << troff(command->name) << "\"\n";
        for (std::size_t i = 0; i < command->usage.size(); ++i)
            out << (i == 0 ? "" : ".br\n") << bold("kordon-tool " + command->usage[i]) << "\n";
        out << ".PP\n" << troff(command->description) << "\n";
        for (const Option& option : command->options)
            troffOption(out, option);
    }
    for (const Section& section : sections()) {
        out << ".SH \"" << section.title << "\"\n";
        if (!section.text.empty())
            out << troff(section.text) << "\n";
        for (const Entry& entry : section.entries)
            out << ".TP\n" << bold(entry.term) << "\n" << troff(entry.text) << "\n";
    }
    out << ".SH \"SEE ALSO\"\n" << troff(kSeeAlso) << "\n";
}

}  // namespace kordon::tool

// kordon-tool documents itself, run as a program: every command and option
// it accepts is in its help, in each command's help and in the manual page
// the package carries; that page is the tool's own output; usage errors
// exit with 1 and refusals with 2.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The text with each run of blanks and line ends made one blank: the help
// breaks its lines to the terminal's width, wherever a phrase falls.
std::string flat(const std::string& text) {
    std::string result;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || (!result.empty() && result.back() != ' '))
            result += blank ? ' ' : c;
    }
    return result;
}

bool isNamePart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

// `name` as a word of its own: "--id" is not in "--id-card" or "--guid".
bool containsName(const std::string& text, const std::string& name) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool startsWord = at == 0 || !isNamePart(text[at - 1]);
        const std::size_t end = at + name.size();
        if (startsWord && (end == text.size() || !isNamePart(text[end])))
            return true;
    }
    return false;
}

// Every "--word" a text names.
std::set<std::string> optionNamesIn(const std::string& text) {
    std::set<std::string> names;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        if ((at > 0 && isNamePart(text[at - 1])) || at + 2 == text.size() ||
            std::islower(static_cast<unsigned char>(text[at + 2])) == 0)
            continue;
        std::size_t end = at + 2;
        while (end < text.size() && isNamePart(text[end]))
            ++end;
        names.insert(text.substr(at, end - at));
    }
    return names;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A line of --list-options.
struct Listed {
    std::string command;  // empty for kordon-tool's own options
    std::string name;     // empty on a command's own line
    std::string value;
    bool repeats = false;
    std::string aliasOf;
};

// What kordon-tool says about itself, asked once for the whole suite.
class KordonToolHelp : public ::testing::Test {
protected:
    static ProgramRun tool(const std::vector<std::string>& args) {
        TemporaryFolder scratch;
        return runProgram(KORDON_TOOL, args, scratch);
    }

    static const std::vector<Listed>& listed() {
        static const std::vector<Listed> lines = [] {
            std::vector<Listed> result;
            ProgramRun run = tool({"--list-options"});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            std::istringstream in(run.out);
            for (std::string line; std::getline(in, line);) {
                std::vector<std::string> fields;
                std::size_t start = 0;
                for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
                     start = tab + 1)
                    fields.push_back(line.substr(start, tab - start));
                fields.push_back(line.substr(start));
                EXPECT_EQ(fields.size(), 5u) << line;
                fields.resize(5);
                result.push_back(
                    {fields[0], fields[1], fields[2], fields[3] == "repeats", fields[4]});
            }
            return result;
        }();
        return lines;
    }

    static std::vector<std::string> commands() {
        std::vector<std::string> names;
        for (const Listed& line : listed())
            if (!line.command.empty() && line.name.empty())
                names.push_back(line.command);
        return names;
    }

    static std::vector<Listed> optionsOf(const std::string& command) {
        std::vector<Listed> options;
        for (const Listed& line : listed())
            if (line.command == command && !line.name.empty())
                options.push_back(line);
        return options;
    }

    static const std::string& help() {
        static const std::string text = [] {
            ProgramRun run = tool({"--help"});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            return run.out;
        }();
        return text;
    }

    static ProgramRun commandHelp(const std::string& command) {
        std::vector<std::string> args = wordsOf(command);
        args.push_back("--help");
        return tool(args);
    }

    // The checked-in manual page as a reader sees its words: "\-" a plain
    // "-", no font changes.
    static const std::string& manualPage() {
        static const std::string text = [] {
            std::string page = readFileBytes(KORDON_MANUAL_PAGE);
            for (const auto& [escape, plain] : std::vector<std::pair<std::string, std::string>>{
                     {"\\-", "-"}, {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\&", ""}}) {
                for (std::size_t at = page.find(escape); at != std::string::npos;
                     at = page.find(escape, at + plain.size()))
                    page.replace(at, escape.size(), plain);
            }
            return page;
        }();
        return text;
    }
};

TEST_F(KordonToolHelp, ListsEveryCommandWithItsOptions) {
    for (const char* line :
         {"  ask-reg-no [--socket PATH] [--timeout SECONDS]", "  hash FILE", "  journal --ini INI",
          "  send FILE|FOLDER... --ini INI [--pto CODE]", "  epd build --out FOLDER",
          "  epd list --id ID --ini INI", "      --scan ROW=FILE",
          "      --xlsx FILE  write the journal to a workbook",
          "      --xsd FOLDER, --schema-dir FOLDER  the folder of the XSD schemas"})
        EXPECT_TRUE(contains(help(), line)) << line << "\n" << help();

    ProgramRun one = commandHelp("journal");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(contains(one.out, "--reg-no X  documents with this registration number"))
        << one.out;
    EXPECT_FALSE(contains(one.out, "ask-reg-no")) << "only the command asked about";
    EXPECT_TRUE(contains(flat(one.out), "counted from 1 (default 1)")) << one.out;

    // The group's first word alone shows the group.
    ProgramRun group = tool({"epd", "--help"});
    EXPECT_EQ(group.exitCode, 0) << group.err;
    for (const char* command : {"  epd build ", "  epd list ", "  epd extract "})
        EXPECT_TRUE(contains(group.out, command)) << command << "\n" << group.out;

    // No command at all is a usage error, on the standard error.
    ProgramRun bare = tool({});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_TRUE(contains(bare.err, "  hash FILE")) << bare.err;
    EXPECT_TRUE(contains(bare.err, "kordon-tool --help")) << bare.err;
}

// Every name the parser accepts, of every command and of kordon-tool
// itself, is in the help, in its command's help and in the manual page the
// package carries; every command is in both; and none of them names an
// option that the parser would refuse.
TEST_F(KordonToolHelp, EveryAcceptedOptionAndCommandIsDocumented) {
    ASSERT_GE(commands().size(), 16u) << "the list of commands is short";
    std::set<std::string> accepted;
    for (const Listed& line : listed())
        if (!line.name.empty())
            accepted.insert(line.name);
    for (const char* name : {"--help", "--provider-root", "--schema-dir", "--scan"})
        EXPECT_TRUE(accepted.contains(name)) << name;

    for (const Listed& own : optionsOf("")) {
        EXPECT_TRUE(containsName(help(), own.name)) << own.name;
        EXPECT_TRUE(containsName(manualPage(), own.name)) << own.name;
        EXPECT_EQ(tool({own.name}).exitCode, 0) << own.name;
    }
    for (const std::string& command : commands()) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(contains(help(), "\n  " + command + " ") ||
                    contains(help(), "\n  " + command + "\n"));
        EXPECT_TRUE(contains(manualPage(), ".SS \"" + command + "\"\n"));
        ProgramRun own = commandHelp(command);
        EXPECT_EQ(own.exitCode, 0) << own.err;
        EXPECT_TRUE(contains(own.out, "\n  " + command)) << own.out;
        std::set<std::string> ownOptions = {"--help"};
        for (const Listed& option : optionsOf(command)) {
            ownOptions.insert(option.name);
            EXPECT_TRUE(containsName(help(), option.name)) << option.name;
            EXPECT_TRUE(containsName(own.out, option.name)) << option.name << "\n" << own.out;
            EXPECT_TRUE(containsName(manualPage(), option.name)) << option.name;
            if (!option.value.empty()) {
                EXPECT_TRUE(contains(own.out, option.name + " " + option.value))
                    << option.name << " shows its value";
            }
        }
        for (const std::string& named : optionNamesIn(own.out))
            EXPECT_TRUE(ownOptions.contains(named)) << named << " is not an option of " << command;
    }
    for (const std::string& named : optionNamesIn(help()))
        EXPECT_TRUE(accepted.contains(named)) << named << " in --help is not accepted";
    for (const std::string& named : optionNamesIn(manualPage()))
        EXPECT_TRUE(accepted.contains(named)) << named << " in the manual page is not accepted";
}

// The parser takes every listed name: each command with all its options
// given at once (then all its aliases) and --help.
TEST_F(KordonToolHelp, TheParserTakesEveryListedOption) {
    for (const std::string& command : commands()) {
        std::vector<std::string> names;
        std::vector<std::string> aliases;
        std::vector<std::string> args = wordsOf(command);
        std::vector<std::string> aliasArgs = args;
        for (const Listed& option : optionsOf(command)) {
            std::vector<std::string>& into = option.aliasOf.empty() ? args : aliasArgs;
            into.push_back(option.name);
            if (!option.value.empty())
                into.push_back("x");
            if (option.repeats) {
                into.push_back(option.name);
                into.push_back("y");
            }
        }
        for (std::vector<std::string>* given : {&args, &aliasArgs}) {
            given->push_back("--help");
            ProgramRun run = tool(*given);
            EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
        }
    }
}

TEST_F(KordonToolHelp, ExitCodesEnvironmentAndPasswordSourcesAreDocumented) {
    for (const char* line :
         {"Exit status:\n  0  done.\n  1  a usage error: an unknown command, an unknown option,",
          "  2  a failure: the input was refused or the operation failed;",
          "Environment:\n  KORDON_PIN  ", "Container password:\n"})
        EXPECT_TRUE(contains(help(), line)) << line << "\n" << help();
    for (const char* line : {".SH \"EXIT STATUS\"\n.TP\n0\ndone.\n.TP\n1\na usage error",
                             ".TP\n2\na failure", ".SH \"ENVIRONMENT\"\n.TP\nKORDON_PIN\n",
                             ".SH \"FILES\"\nSettings are read only from the file given with --ini",
                             ".SH \"CONTAINER PASSWORD\"\n", "kordon-tool --help"})
        EXPECT_TRUE(contains(manualPage(), line)) << line;
    EXPECT_FALSE(contains(manualPage(), "without arguments"));

    // The password's three sources, in their order, for one file as for a batch.
    const std::string sources = flat(help().substr(help().find("Container password:")));
    const std::size_t pin = sources.find("KORDON_PIN");
    const std::size_t input = sources.find("one line of standard input");
    const std::size_t terminal = sources.find("a question on the terminal");
    EXPECT_LT(pin, input);
    EXPECT_LT(input, terminal);
    EXPECT_NE(terminal, std::string::npos) << sources;
    EXPECT_TRUE(contains(sources, "for one file as for a batch")) << sources;
    for (const char* command : {"sign", "send"})
        EXPECT_TRUE(contains(flat(commandHelp(command).out),
                             "asked once, for one file as for a batch: the environment variable "
                             "KORDON_PIN, else one line of standard input when standard input is "
                             "not a terminal, else a question on the terminal"))
            << command;
}

// packaging/kordon-tool.1 is what kordon-tool writes, and man reads it
// without a warning (the package's lintian check runs the same).
TEST_F(KordonToolHelp, CheckedInManualPageIsTheToolsOwnAndCleanTroff) {
    ProgramRun generated = tool({"--manual-page"});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    EXPECT_TRUE(generated.out == readFileBytes(KORDON_MANUAL_PAGE))
        << KORDON_MANUAL_PAGE << " differs from what kordon-tool writes; regenerate it with\n  "
        << KORDON_TOOL << " --manual-page > " << KORDON_MANUAL_PAGE;

    TemporaryFolder scratch;
    const auto page = scratch.write("kordon-tool.1", generated.out);
    ProgramRun man = runProgram(
        "/bin/sh",
        {"-c",
         "LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \"$0\"",
         page.string()},
        scratch);
    EXPECT_EQ(man.exitCode, 0) << man.err;
    EXPECT_EQ(man.err, "") << "man warns about the page";
    EXPECT_TRUE(contains(man.out, "kordon")) << "man read nothing: " << man.out;
}

// A program that takes the request and never answers: ask-reg-no gives up
// after its --timeout, and a timeout too long to wait for is refused before
// anything is asked (in milliseconds it would overflow into a wait without end).
TEST_F(KordonToolHelp, AskRegNoWaitsNoLongerThanItsTimeout) {
    TemporaryFolder scratch;
    const std::string socketPath = scratch.file("main-window").string();
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    struct Case {
        std::string timeout;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"2147484", 1, "--timeout takes a whole number of seconds from 1 to 86400: 2147484"},
        {"86401", 1, "--timeout takes a whole number of seconds from 1 to 86400: 86401"},
        {"99999999999", 1, "--timeout takes a whole number of seconds from 1 to 86400"},
        {"1", 2, "Программа не ответила за отведённое время"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        const auto start = std::chrono::steady_clock::now();
        // The outside limit only keeps a broken build from hanging the suite.
        const ProgramRun run = runProgram(
            "/usr/bin/timeout",
            {"20", KORDON_TOOL, "ask-reg-no", "--socket", socketPath, "--timeout", c.timeout},
            scratch);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    ::close(listening);
}

TEST_F(KordonToolHelp, UsageErrorsExitWithOneAndRefusalsWithTwo) {
    TemporaryFolder scratch;
    const std::string file = scratch.write("a.txt", "x").string();
    const std::string broken = scratch.write("broken.xml", "<a>").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        // The table refuses these before any command runs.
        {{"hash", file, "--fast"}, 1, "kordon-tool hash: unknown option --fast"},
        {{"journal", "--ini", "x.ini", "--regno", "1"},
         1,
         "kordon-tool journal: unknown option --regno"},
        {{"ask-reg-no", "--sockets", "/tmp/x"},
         1,
         "kordon-tool ask-reg-no: unknown option --sockets"},
        {{"epd", "list", "--out", "x"}, 1, "kordon-tool epd list: unknown option --out"},
        {{"sign", file, "--cert"}, 1, "kordon-tool sign: option --cert needs a value SERIAL"},
        {{"journal", "--ini", "--page", "2"}, 1, "option --ini needs a value INI"},
        {{"validate", file, "--xsd", "a", "--schema-dir", "b"},
         1,
         "option --xsd given more than once"},
        {{"frobnicate"}, 1, "kordon-tool: unknown command frobnicate"},
        {{"--frobnicate"}, 1, "kordon-tool: unknown option --frobnicate"},
        {{"epd", "pack"}, 1, "kordon-tool epd: unknown command pack"},
        {{"epd"}, 1, "kordon-tool epd list --id ID --ini INI"},
        // The commands refuse these: a missing argument or option, a value
        // the option does not take.
        {{"hash"}, 1, "kordon-tool hash: one FILE expected\nusage: kordon-tool hash FILE\n"},
        {{"journal", "--page", "1"}, 1, "kordon-tool journal: --ini INI expected"},
        {{"sign", file}, 1, "kordon-tool sign: --cert SERIAL expected"},
        {{"send", file, "--pto", "06611"}, 1, "kordon-tool send: --ini INI expected"},
        {{"epd", "list", "--id", "5"}, 1, "--id ID and --ini INI go together"},
        // ... before anything is read: no package file, no gateway.
        {{"epd", "extract", "--id", "5", "--ini", "x.ini"},
         1,
         "one FOLDER to extract into expected"},
        {{"epd", "list", "no-such.xml", "extra"}, 1, "nothing after the package expected"},
        {{"sign", file, "--cert", "01", "--mode", "other"}, 1, "--mode takes norim, stbcrypt"},
        {{"journal", "--ini", "x.ini", "--page", "0"}, 1, "--page counts from 1: 0"},
        // Refused input: exit 2.
        {{"hash", scratch.file("missing").string()}, 2, "cannot open"},
        {{"kind", broken}, 2, ""},
        // After "--" an argument that looks like an option is a file name.
        {{"hash", "--", "--fast"}, 2, "cannot open --fast"},
    };
    for (const Case& c : cases) {
        ProgramRun run = tool(c.args);
        std::string given;
        for (const auto& arg : c.args)
            given += " " + arg;
        EXPECT_EQ(run.exitCode, c.exitCode) << given << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << given << "\n" << run.err;
        EXPECT_EQ(run.out, "") << given;
    }
    // A known option passes the check.
    ProgramRun known = tool({"hash", file});
    EXPECT_EQ(known.exitCode, 0) << known.err;
}

}  // namespace
}  // namespace kordon::testing

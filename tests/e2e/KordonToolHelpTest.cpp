// kordon-tool's help and its refusal of options it does not know, run as a program.

#include <gtest/gtest.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(KordonToolHelp, ListsEveryCommandWithItsOptions) {
    TemporaryFolder scratch;
    ProgramRun help = runProgram(KORDON_TOOL, {"--help"}, scratch);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    for (const char* line :
         {"  ask-reg-no [--socket PATH] [--timeout SECONDS]", "  hash FILE", "  journal ",
          "  send FILE --pto CODE", "  epd build|list|extract", "      --scan ROW=FILE",
          "      --xlsx FILE  write the journal to a workbook"})
        EXPECT_TRUE(contains(help.out, line)) << line << "\n" << help.out;

    ProgramRun one = runProgram(KORDON_TOOL, {"journal", "--help"}, scratch);
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(contains(one.out, "--reg-no X  documents with this registration number"))
        << one.out;
    EXPECT_FALSE(contains(one.out, "ask-reg-no")) << "only the command asked about";

    // No command at all is a usage error, on the standard error.
    ProgramRun bare = runProgram(KORDON_TOOL, {}, scratch);
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_TRUE(contains(bare.err, "  hash FILE"));
}

TEST(KordonToolHelp, UnknownOptionNamesItselfAndExitsWithTwo) {
    TemporaryFolder scratch;
    const auto file = scratch.write("a.txt", "x");
    struct Case {
        std::vector<std::string> args;
        std::string option;
    };
    const Case cases[] = {
        {{"hash", file.string(), "--fast"}, "--fast"},
        {{"journal", "--ini", "x.ini", "--regno", "1"}, "--regno"},
        {{"ask-reg-no", "--sockets", "/tmp/x"}, "--sockets"},
    };
    for (const Case& c : cases) {
        ProgramRun run = runProgram(KORDON_TOOL, c.args, scratch);
        EXPECT_EQ(run.exitCode, 2) << c.option << run.err;
        EXPECT_TRUE(contains(run.err, "unknown option " + c.option)) << run.err;
    }
    // A known option passes the check.
    ProgramRun known = runProgram(KORDON_TOOL, {"hash", file.string()}, scratch);
    EXPECT_EQ(known.exitCode, 0) << known.err;
}

}  // namespace
}  // namespace kordon::testing

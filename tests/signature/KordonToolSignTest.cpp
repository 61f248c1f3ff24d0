// kordon-tool sign and verify as scripts call them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "SigningTestFixture.h"
#include "support/ProgramRun.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;

// Runs the built kordon-tool as a separate process and judges it by its exit code, its output and
// the files under Out: 0 for success, 1 for wrong usage, 2 for a refusal. The first test goes
// through a shell with tool(), which puts the password into the command line; the later ones use
// runProgram and set what the child inherits with EnvironmentVariable. They sign with the provider
// root of the shared TestSigner. Each signing starts without an earlier result in its Out folder,
// so a file found there comes from that run.
struct ToolRun {
    // Stays -1 when the shell cannot be started or the program is ended by a signal, a value that
    // none of the expectations accept.
    int exit = -1;
    std::string out;
};

ToolRun tool(const std::string& arguments) {
    // The assignment in front of the program sets KORDON_PIN for that command alone. The arguments
    // reach the shell as they are, so callers put paths in single quotes. Standard error is
    // discarded, leaving only standard output in the result.
    std::string command = std::string("KORDON_PIN=") + testing::kContainerPassword + " '" +
                          KORDON_TOOL + "' " + arguments + " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    // Reads to the end of the output before pclose waits for the program, so the program cannot
    // block on a full pipe.
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, got);
    int status = pclose(pipe);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(KordonToolSign, SignsInBothModesAndVerifyAcceptsOnlyTheUntouchedResult) {
    testing::TestSigner& signer = testing::TestSigner::shared();
    for (const char* mode : {"norim", "stbcrypt"}) {
        SCOPED_TRACE(mode);
        testing::TemporaryFolder folder;
        fs::path source =
            folder.write("DT_1.xml", testing::readFileBytes(testing::testDataDir() / "documents" /
                                                            "goods-declaration-r055.xml"));
        ToolRun signRun =
            tool("sign '" + source.string() + "' --provider-root '" + signer.root.path().string() +
                 "' --cert '" + signer.issued.serialText + "' --mode " + mode + " --xsd '" +
                 testing::schemaDir().string() + "'");
        ASSERT_EQ(signRun.exit, 0);
        fs::path output = folder.path() / "Out" / "DT_1.sgn.xml";
        // Standard output holds the path of the signed file and a line end, nothing else, so a
        // script can take it as it is.
        EXPECT_EQ(signRun.out, output.string() + "\n");
        // Starts with the quote that closes the path of the verify command; callers open that
        // quote themselves.
        const std::string trusting = "' --provider-root '" + signer.root.path().string() + "'";
        EXPECT_EQ(tool("verify '" + output.string() + trusting).exit, 0);
        // A provider root that does not trust the signer's authority refuses the signature.
        testing::TemporaryFolder empty;
        EXPECT_EQ(
            tool("verify '" + output.string() + "' --provider-root '" + empty.path().string() + "'")
                .exit,
            2);

        std::string bytes = testing::readFileBytes(output);
        // The tag is 27 characters long, so this is the index of the first character of its value.
        // The element has to be present in the signed output.
        std::size_t at = bytes.find("<casdo:DeclarationKindCode>") + 27;
        // Writes X, or Y where X already stands, so the byte is sure to change while the length
        // stays the same.
        bytes[at] = bytes[at] == 'X' ? 'Y' : 'X';
        fs::path changed = folder.write("changed.xml", bytes);
        EXPECT_EQ(tool("verify '" + changed.string() + trusting).exit, 2);
        EXPECT_EQ(tool("verify '" + source.string() + trusting).exit, 2);  // not signed
    }
    // Usage errors and a certificate that is not there.
    EXPECT_EQ(tool("sign").exit, 1);
    // The file x.xml does not exist, yet the code is 1 and not 2: an unknown mode is reported as
    // wrong usage.
    EXPECT_EQ(tool("sign x.xml --provider-root r --cert 01 --mode other").exit, 1);
    testing::TemporaryFolder folder;
    fs::path source = folder.write("DT_2.xml", "<a/>");
    EXPECT_EQ(tool("sign '" + source.string() + "' --provider-root '" +
                   signer.root.path().string() + "' --cert 0102")
                  .exit,
              2);
}

// A variable of the process's environment set to a value, or unset, for
// one scope; the programs started in the scope inherit it.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied into a string before the variable changes, because setenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name))
            saved_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Restores the earlier state exactly: a variable that had been set to an empty text is set
    // again, and one that was absent is removed.
    ~EnvironmentVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the end of another scope.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* name_;
    std::optional<std::string> saved_;
};

std::string xsdFolder() {
    return testing::schemaDir().string();
}

std::string sampleDeclaration() {
    return testing::readFileBytes(testing::testDataDir() / "documents" /
                                  "goods-declaration-r055.xml");
}

// One file and a batch take the container password from the same sources in
// the same order (KORDON_PIN, else a line of standard input), asked once.
TEST(KordonToolSign, OneFileAndABatchTakeThePasswordFromTheSameSources) {
    testing::TestSigner& signer = testing::TestSigner::shared();
    const std::string right = testing::kContainerPassword;
    struct Case {
        const char* what;
        std::optional<std::string> pin;
        std::string input;
        int exitCode;
    };
    // Where a wrong password comes first, the right one waits in the source or line after it. Exit
    // code 2 then proves that the tool did not go on to try it.
    const Case cases[] = {
        {"a line of standard input", std::nullopt, right + "\n", 0},
        {"the last line without its line end", std::nullopt, right, 0},
        {"KORDON_PIN before standard input", right, "wrong\n", 0},
        {"a wrong KORDON_PIN: standard input is not read", "wrong", right + "\n", 2},
        {"a wrong line", std::nullopt, "wrong\n", 2},
        {"asked once: the line after a wrong one is not read", std::nullopt,
         "wrong\n" + right + "\n", 2},
        {"no password anywhere", std::nullopt, "", 2},
    };
    for (const Case& c : cases) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (batch ? ", a batch" : ", one file"));
            testing::TemporaryFolder folder;
            std::vector<fs::path> signedFiles;
            std::string name;
            if (batch) {
                // Two documents but a single password line in the input: both can be signed only
                // if the password is read once for the whole batch.
                folder.write("in/DT_1.xml", sampleDeclaration());
                folder.write("in/DT_2.xml", sampleDeclaration());
                name = (folder.path() / "in").string();
                signedFiles = {folder.path() / "in" / "Out" / "DT_1.sgn.xml",
                               folder.path() / "in" / "Out" / "DT_2.sgn.xml"};
            } else {
                name = folder.write("DT_1.xml", sampleDeclaration()).string();
                signedFiles = {folder.path() / "Out" / "DT_1.sgn.xml"};
            }
            // Must live until the program has been started. With no value it removes KORDON_PIN,
            // even if the test process was given one, so that standard input gets its turn.
            const EnvironmentVariable pin("KORDON_PIN", c.pin);
            const testing::ProgramRun run =
                testing::runProgram(KORDON_TOOL,
                                    {"sign", name, "--provider-root", signer.root.path().string(),
                                     "--cert", signer.issued.serialText, "--xsd", xsdFolder()},
                                    folder, c.input);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
            // On success each expected file exists, and on failure none does, so a batch may not
            // stop halfway with one document signed.
            for (const fs::path& file : signedFiles)
                EXPECT_EQ(fs::exists(file), c.exitCode == 0) << file;
            EXPECT_EQ(run.err.find(right), std::string::npos) << "the password is never echoed";
            // True only for the last case, where neither source offers a password; the error must
            // then tell the user about both.
            if (!c.pin && c.input.empty()) {
                EXPECT_NE(run.err.find("set KORDON_PIN, or give the password as a line of "
                                       "standard input"),
                          std::string::npos)
                    << run.err;
            }
        }
    }
}

// Without --provider-root the provider root is $XDG_DATA_HOME/kordon/provider.
TEST(KordonToolSign, WithoutProviderRootSignsWithTheDefaultRoot) {
    testing::TestSigner& signer = testing::TestSigner::shared();
    testing::TemporaryFolder folder;
    fs::create_directories(folder.path() / "data" / "kordon");
    // A link puts the shared signer's root at the default place without copying it. The folder
    // "empty" has nothing there, so the same command must fail with 2.
    fs::create_directory_symlink(signer.root.path(),
                                 folder.path() / "data" / "kordon" / "provider");
    fs::create_directories(folder.path() / "empty");
    struct Case {
        std::string dataHome;
        int exitCode;
    };
    for (const Case& c : {Case{(folder.path() / "data").string(), 0},
                          Case{(folder.path() / "empty").string(), 2}}) {
        SCOPED_TRACE(c.dataHome);
        const fs::path source = folder.write("DT_1.xml", sampleDeclaration());
        // Both cases use one folder, so the output of the first has to go, or the check of the
        // second would find it.
        fs::remove_all(folder.path() / "Out");
        const EnvironmentVariable dataHome("XDG_DATA_HOME", c.dataHome);
        const testing::ProgramRun run = testing::runProgram(
            KORDON_TOOL,
            {"sign", source.string(), "--cert", signer.issued.serialText, "--xsd", xsdFolder()},
            folder, std::string(testing::kContainerPassword) + "\n");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(fs::exists(folder.path() / "Out" / "DT_1.sgn.xml"), c.exitCode == 0);
    }
}

}  // namespace
}  // namespace kordon

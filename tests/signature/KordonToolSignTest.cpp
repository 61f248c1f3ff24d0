// kordon-tool sign and verify as scripts call them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "SigningTestFixture.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exit = -1;
    std::string out;
};

ToolRun tool(const std::string& arguments) {
    std::string command = std::string("KORDON_PIN=") + testing::kContainerPassword + " '" +
                          KORDON_TOOL + "' " + arguments + " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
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
        EXPECT_EQ(signRun.out, output.string() + "\n");
        EXPECT_EQ(tool("verify '" + output.string() + "'").exit, 0);

        std::string bytes = testing::readFileBytes(output);
        std::size_t at = bytes.find("<casdo:DeclarationKindCode>") + 27;
        bytes[at] = bytes[at] == 'X' ? 'Y' : 'X';
        fs::path changed = folder.write("changed.xml", bytes);
        EXPECT_EQ(tool("verify '" + changed.string() + "'").exit, 2);
        EXPECT_EQ(tool("verify '" + source.string() + "'").exit, 2);  // not signed
    }
    // Usage errors and a certificate that is not there.
    EXPECT_EQ(tool("sign").exit, 1);
    EXPECT_EQ(tool("sign x.xml --provider-root r --cert 01 --mode other").exit, 1);
    testing::TemporaryFolder folder;
    fs::path source = folder.write("DT_2.xml", "<a/>");
    EXPECT_EQ(tool("sign '" + source.string() + "' --provider-root '" +
                   signer.root.path().string() + "' --cert 0102")
                  .exit,
              2);
}

}  // namespace
}  // namespace kordon

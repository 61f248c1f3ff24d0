// kordon-tool hash FILE, run as a script would run it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Hex.h"
#include "crypto/Belt.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::TemporaryFolder;

using ToolRun = testing::ProgramRun;

// Each test gets its own temporary folder and starts the tool as a separate program, so exit code,
// output and error text are what gets checked.
class HashCommand : public ::testing::Test {
protected:
    ToolRun tool(const std::vector<std::string>& args) {
        return testing::runProgram(KORDON_TOOL, args, folder);
    }

    TemporaryFolder folder;
};

TEST_F(HashCommand, PrintsUpperCaseHexThenBase64) {
    // The standard's 13-octet example (table A.23).
    const std::string expectedHex =
        "ABEF9725D4C5A83597A367D14494CC2542F20F659DDFECC961A3EC550CBA8C75";
    const auto file = folder.write("message.bin", toString(fromHex("B194BAC80A08F53B366D008E58")));
    const ToolRun run = tool({"hash", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Two lines are expected, each ended by a line feed. Both encode the same 32 digest bytes, so
    // the Base64 is derived from the hex instead of being written out again.
    EXPECT_EQ(run.out, expectedHex + "\n" + encodeBase64(fromHex(expectedHex)) + "\n");
}

TEST_F(HashCommand, ReadsLargeAndEmptyFilesWhole) {
    // Longer than the command's read buffer and not a multiple of it.
    std::string large(200'003, '\0');
    // The cast keeps the low eight bits, so index 37 gives 259 - 256 = 3. The pattern repeats
    // after 256 bytes.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    const auto expected = crypto::BeltHash::digest(asBytes(large));
    ToolRun run = tool({"hash", folder.write("large.bin", large).string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // 32 digest bytes make 64 hex digits; the cut leaves out the line feed and the Base64 line.
    EXPECT_EQ(run.out.substr(0, 64), toHex(ByteView(expected)));

    run = tool({"hash", folder.write("empty.bin", "").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 8), "EB6BA8BD");
}

TEST_F(HashCommand, MissingFileAndWrongUsageAreRefused) {
    ToolRun run = tool({"hash", folder.file("absent.bin").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("absent.bin"), std::string::npos) << run.err;

    // A folder exists but cannot be hashed as a file, so it ends with 2 like the absent file, with
    // nothing on the output.
    run = tool({"hash", folder.path().string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");

    // Wrong argument counts end with 1, which lets a script tell misuse from an unreadable file.
    run = tool({"hash"});
    EXPECT_EQ(run.exitCode, 1);
    run = tool({"hash", "a", "b"});
    EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
}  // namespace kordon

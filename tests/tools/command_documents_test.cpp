// kordon-tool's document commands, run as a user or a script would run them.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::readFileBytes;
using testing::schemaDir;
using testing::TemporaryFolder;
using testing::testDataDir;

using ToolRun = testing::ProgramRun;

// gtest builds a new fixture for each test, so files written by one test are not seen by the next.
class ToolDocuments : public ::testing::Test {
protected:
    ToolRun tool(const std::vector<std::string>& args) {
        return testing::runProgram(KORDON_TOOL, args, folder);
    }

    static std::string sample(const std::string& name) {
        return (testDataDir() / "documents" / name).string();
    }

    TemporaryFolder folder;
};

TEST_F(ToolDocuments, KindPrintsTheCodeFirstThenTheFields) {
    // The two blanks after "outgoing number:" are deliberate in the expected text: the other cases
    // print one, so the second belongs to the value, which is shown untrimmed.
    ToolRun run = tool({"kind", sample("preliminary-information-auto.xml")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "7\nkind name: EPI\noutgoing number:  123\ncustoms office: 06611\nsigned: no\n");

    run = tool({"kind", sample("goods-declaration-r055-cp1251.xml")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "0\nkind name: DT\noutgoing number: 2407-0153\ncustoms office: \nsigned: no\n");

    // An empty Signature element under the root is enough for "signed: yes", and fields the
    // document lacks are printed as empty values rather than refused.
    auto signedFile = folder.write(
        "signed.xml", "<DocumentRevocationRequest><Signature/></DocumentRevocationRequest>");
    run = tool({"kind", signedFile.string()});
    EXPECT_EQ(run.out, "10\nkind name: RV\noutgoing number: \ncustoms office: \nsigned: yes\n");
}

TEST_F(ToolDocuments, RefusedInputsExitWithTwo) {
    // The closing tag on the second line does not match, and the message must name that line.
    // Standard output stays empty, so a script cannot take part of a refused run for a result.
    ToolRun run = tool({"kind", folder.write("broken.xml", "<a>\n<b></a>").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("строка 2"), std::string::npos) << run.err;

    // A missing argument is a usage error and ends with 1, which keeps it apart from the 2 of a
    // refused document.
    run = tool({"kind"});
    EXPECT_EQ(run.exitCode, 1);
}

TEST_F(ToolDocuments, ValidateAgainstTheSchemaFolder) {
    const std::string xsd = schemaDir().string();
    ToolRun run = tool({"validate", sample("goods-declaration-r055.xml"), "--schema-dir", xsd});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("valid: ")) << run.out;

    std::string xml = readFileBytes(sample("guarantee-certificate.xml"));
    // The first call renames the first match, which then no longer contains the searched name, so
    // the second call finds the next one. Start and end tag must change together: the XML stays
    // well formed and it is the schema that refuses it. If the name were absent, find would give
    // npos and replace would throw.
    xml.replace(xml.find("gc:DeclarantInfo"), 16, "gc:DeclarantInfX");
    xml.replace(xml.find("gc:DeclarantInfo"), 16, "gc:DeclarantInfX");
    run = tool({"validate", folder.write("bad.xml", xml).string(), "--schema-dir", xsd});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.starts_with("Файл XML не соответствует схеме ! ")) << run.err;

    // A document that should be validated but has no schema is an error, unlike the kind at the
    // end of this test, which is passed over.
    run = tool({"validate", sample("release-application-r031.xml"), "--schema-dir", xsd});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.starts_with("Отсутствует схема для проверки XML-документа:")) << run.err;

    run = tool({"validate", sample("customs-notice-r030.xml"), "--schema-dir", xsd});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "Недопустимый тип документа!\n");

    // Exit code 0 does not prove that validation took place: for this kind the tool succeeds and
    // says in its output that nothing was validated.
    run = tool({"validate", sample("epd-archive-request.xml"), "--schema-dir", xsd});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "not validated: kind 11 (PD)\n");
}

TEST_F(ToolDocuments, BuiltInAndExternalCanonicalFormsAgree) {
    const std::string in = sample("customs-value-declaration-r038-form1.xml");
    ToolRun run = tool({"c14n", in, folder.file("builtin.xml").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The sample is indented; write it as the signer would before comparing.
    const std::string canonical = folder.read("builtin.xml");
    // The last two bytes of the built-in form are cut off before the file goes to the external
    // program. Its output must still equal the full form, so the external path has to end with
    // those two bytes as well.
    auto signerForm = folder.write("signer.xml", canonical.substr(0, canonical.size() - 2));
    run = tool({"c14n", signerForm.string(), folder.file("external.xml").string(), "--external"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(folder.read("external.xml"), canonical);

    // The unclosed element makes the external program fail, and that failure must come back as
    // exit code 2 with a message.
    run = tool({"c14n", folder.write("broken.xml", "<a>").string(), folder.file("x.xml").string(),
                "--external"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("завершилась с ошибкой"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kordon

/*
 * Checks which XSD file a customs document is matched with, what validation against that file
 * reports, and how a signing run and the main window turn the result into a refusal. XML text
 * becomes a parsed document, then a detected kind, then a schema path, and last a SchemaCheck
 * whose error text is compared in full or by its start. The choice of schema is tested by a table
 * of rows that needs no schema files. Validation runs on the shared samples and on small schemas
 * written into a temporary folder. The last fixture works on its own copy of the schema folder,
 * because it writes statistical schemas into it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "DocumentTestSupport.h"
#include "documents/StructureControl.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::customsXml;
using testing::readFileBytes;
using testing::schemaDir;
using testing::ScriptedPrompts;
using testing::TemporaryFolder;
using testing::testDataDir;

std::filesystem::path sample(const std::string& name) {
    return testDataDir() / "documents" / name;
}
// Read in place by the Validation tests. StructureChecks copies it instead, since writing its
// statistical schemas here would change what the other tests read.
std::filesystem::path sharedXsd() {
    return schemaDir();
}

// A schema of this test's own, standing in for a schema the installation does
// not carry: it accepts any root named `root` in `ns`, or nothing at all.
std::string testOnlySchema(const std::string& ns, const std::string& root, bool acceptsContent) {
    // In the accepting form xs:any with "skip" lets through any number of children without looking
    // for their declarations. In the refusing form NeverThere has no minOccurs, so exactly one is
    // required: an empty root fails, and so does a root with any other child.
    std::string content =
        acceptsContent
            ? "<xs:sequence><xs:any processContents=\"skip\" minOccurs=\"0\" "
              "maxOccurs=\"unbounded\"/></xs:sequence><xs:anyAttribute processContents=\"skip\"/>"
            : "<xs:sequence><xs:element name=\"NeverThere\" type=\"xs:string\"/></xs:sequence>";
    // Both strings go into the XML unescaped, so they must not contain quotes, "<" or "&".
    return "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "targetNamespace=\"" +
           ns + "\" elementFormDefault=\"qualified\">\n<xs:element name=\"" + root +
           "\"><xs:complexType>" + content + "</xs:complexType></xs:element>\n</xs:schema>\n";
}

// A root element is matched by namespace and name together, so the test schemas and the files of
// statFile must share this string. The 5.3.0 in it is fixed: a file made for 5.0.7 has the same
// namespace and differs in its schemaLocation.
const char* kStatNs = "urn:customs.by:Information:CustomsDocuments:Stat_CU:5.3.0";

// Both program paths must give the same folder: an EXE folder is stepped out of, so
// /opt/suite/EXE/Kordon leads to /opt/suite/XSD and not to /opt/suite/EXE/XSD.
TEST(SchemaFolder, BesideTheProgramOrBesideItsExeFolder) {
    EXPECT_EQ(documents::schemaFolder(InstallDir("/opt/suite/EXE/Kordon")),
              std::filesystem::path("/opt/suite/XSD"));
    EXPECT_EQ(documents::schemaFolder(InstallDir("/opt/suite/Kordon")),
              std::filesystem::path("/opt/suite/XSD"));
}

// One case of the table. The name becomes the end of the test's own name, so it must be unique
// among the rows and made of characters that googletest accepts there.
struct SchemaRow {
    const char* name;
    std::string xml;
    // Put over whatever detectKind found, so a row can try a version that its XML does not
    // mention. An empty string is the case of a version that could not be told.
    const char* statVersion;
    // Who asks. It matters for version 5.0.7, which gets STAT/Stat.xsd in a signing run and the
    // 5.3.0 schema in the main window.
    documents::SchemaUse use;
    const char* expected;  // relative to the XSD folder, "" for none
};

class SchemaTable : public ::testing::TestWithParam<SchemaRow> {};

// Runs the same steps as the real callers, parsing, detection and choice, but stops before any
// schema is opened.
TEST_P(SchemaTable, PicksTheSchema) {
    const SchemaRow& row = GetParam();
    // The XML is parsed from memory; the test writes no file called case.xml.
    documents::CustomsDocument document = documents::parseCustomsDocument(row.xml, "case.xml");
    documents::DetectedKind detected = documents::detectKind(document);
    // Must come after detectKind, which would otherwise replace the row's version with its own
    // finding.
    detected.statVersion = row.statVersion;
    std::filesystem::path xsd = "/inst/XSD";
    // "No schema" is an empty path. Appending "" to the folder would give "/inst/XSD/", which is
    // not empty, so that case is kept apart.
    std::filesystem::path expected =
        std::string(row.expected).empty() ? std::filesystem::path() : xsd / row.expected;
    // The test creates no /inst/XSD, so the choice has to come from the document and not from the
    // schemas that happen to exist. make_preferred turns the slashes of the expected path into the
    // platform's separators.
    EXPECT_EQ(documents::selectSchema(detected, document, xsd, row.use), expected.make_preferred());
}

// The content passed here mentions no version; the row's statVersion supplies it.
std::string stat() {
    return customsXml("<stat:DocumentType>СД</stat:DocumentType>", "x");
}
// The code goes in letter for letter, so a row can tell Cyrillic letters from Latin ones that look
// the same.
std::string goods(const std::string& kindCodeText) {
    return customsXml("<casdo:DeclarationKindCode>" + kindCodeText +
                      "</casdo:DeclarationKindCode>");
}

// For statistical documents 5.3.0 and 5.2.0 have files of their own, while 5.0.7 and an unknown
// version fall back to STAT/Stat.xsd in a signing run. A goods declaration with the Cyrillic code
// "РС" takes R.036; "ИМ" takes R.055, and so does "PC" in Latin letters. Rows ending in None
// expect an empty path, which the callers treat as nothing to validate. The lambda at the end
// names each test after its row, for example Rows/SchemaTable.PicksTheSchema/Stat530.
INSTANTIATE_TEST_SUITE_P(
    Rows, SchemaTable,
    ::testing::Values(
        SchemaRow{"Stat530", stat(), "5.3.0", documents::SchemaUse::SigningRun,
                  "STAT/Stat_CU_v5.3.0.xsd"},
        SchemaRow{"Stat520", stat(), "5.2.0", documents::SchemaUse::SigningRun,
                  "STAT/Stat_CU_v5.2.0.xsd"},
        SchemaRow{"Stat507", stat(), "5.0.7", documents::SchemaUse::SigningRun, "STAT/Stat.xsd"},
        SchemaRow{"StatUnknown", stat(), "", documents::SchemaUse::SigningRun, "STAT/Stat.xsd"},
        SchemaRow{"Stat507FromMainWindow", stat(), "5.0.7", documents::SchemaUse::MainWindow,
                  "STAT/Stat_CU_v5.3.0.xsd"},
        SchemaRow{"Transit", customsXml("<csdo:EDocCode>R.048</csdo:EDocCode>", "x"), "5.2.0",
                  documents::SchemaUse::SigningRun, "DT/EEC_R_048_TransitDeclaration_v1.0.0.xsd"},
        SchemaRow{"GoodsRS", goods("РС"), "5.2.0", documents::SchemaUse::SigningRun,
                  "DT/EEC_R_036_GoodsDeclaration_v1.0.2.xsd"},
        SchemaRow{"GoodsIM", goods("ИМ"), "5.2.0", documents::SchemaUse::SigningRun,
                  "DT/EEC_R_055_GoodsDeclaration_v1.0.0.xsd"},
        SchemaRow{"GoodsLatinRS", goods("PC"), "5.2.0", documents::SchemaUse::MainWindow,
                  "DT/EEC_R_055_GoodsDeclaration_v1.0.0.xsd"},
        SchemaRow{"Guarantee", customsXml("<gc:GuaranteeCertificate/>", "x"), "5.2.0",
                  documents::SchemaUse::SigningRun, "SERTIFIC/GuaranteeCertificate101.xsd"},
        SchemaRow{"CorrectionR037", customsXml("<csdo:EDocCode>R.037</csdo:EDocCode>", "x"),
                  "5.2.0", documents::SchemaUse::SigningRun,
                  "DT/EEC_R_037_GoodsDeclarationCorrection_v1.4.0.xsd"},
        SchemaRow{
            "CorrectionR055",
            customsXml("<csdo:EDocCode>R.055</csdo:EDocCode><cacdo:CustomsDeclarationIdDetails/>",
                       "x"),
            "5.2.0", documents::SchemaUse::SigningRun, "DT/EEC_R_055_GoodsDeclaration_v1.0.0.xsd"},
        SchemaRow{"CvdForm1", customsXml("<casdo:CVDFormCode>1</casdo:CVDFormCode>", "x"), "5.2.0",
                  documents::SchemaUse::SigningRun,
                  "DT/EEC_R_038_CustomsValueDeclaration_v1.5.0.xsd"},
        SchemaRow{"CvdForm2", customsXml("<casdo:CVDFormCode>2</casdo:CVDFormCode>", "x"), "5.2.0",
                  documents::SchemaUse::MainWindow,
                  "DT/EEC_R_038_CustomsValueDeclaration_v1.5.0.xsd"},
        SchemaRow{"Release", customsXml("<csdo:EDocCode>R.031</csdo:EDocCode>", "x"), "5.2.0",
                  documents::SchemaUse::SigningRun,
                  "DVDT/EEC_R_031_GoodsReleaseApplication_v1.4.0.xsd"},
        SchemaRow{"PreliminaryNone", customsXml("<atpi:AutoPreliminaryInformation/>", "x"), "5.2.0",
                  documents::SchemaUse::SigningRun, ""},
        SchemaRow{"RevocationNone", "<DocumentRevocationRequest/>", "5.2.0",
                  documents::SchemaUse::SigningRun, ""},
        SchemaRow{"ArchiveRequestNone", "<DocumentsArchiveRequest/>", "5.2.0",
                  documents::SchemaUse::SigningRun, ""},
        SchemaRow{"ArchiveRequirementNone", "<DocumentsArchiveRequirement/>", "5.2.0",
                  documents::SchemaUse::SigningRun, ""},
        SchemaRow{"ReportNone", customsXml("<report_by:DeclarantInfo/>", "x"), "5.2.0",
                  documents::SchemaUse::SigningRun, ""},
        SchemaRow{"UnknownNone", "<r/>", "5.2.0", documents::SchemaUse::MainWindow, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// googletest builds a new fixture for each test, so files written by one test are not seen by the
// next.
class Validation : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

// Ties the index, the choice of schema and the validator together on real samples: the chosen path
// must be the one the index lists, and the sample must then pass against it.
TEST_F(Validation, EverySampleWithAPublicSchemaIsValid) {
    // Counted because a loop over an empty index, or over rows that are all skipped, would pass
    // without checking anything.
    int validated = 0;
    for (const auto& row : testing::readIndex()) {
        // A dash in the index marks a sample with no schema to check against.
        if (row.schema == "-")
            continue;
        SCOPED_TRACE(row.file);
        documents::CustomsDocument document = documents::loadCustomsDocument(sample(row.file));
        auto schema =
            documents::selectSchema(documents::detectKind(document), document, sharedXsd());
        // The index gives the path from the parent of the schema folder, so its entries begin with
        // that folder's own name.
        EXPECT_EQ(schema, (schemaDir().parent_path() / row.schema).make_preferred());
        documents::SchemaCheck check = documents::validateAgainstSchema(sample(row.file), schema);
        EXPECT_TRUE(check.valid) << check.error;
        EXPECT_EQ(check.error, "");
        ++validated;
    }
    // A lower bound, so new samples may be added freely, while losing samples until fewer than
    // seven are validated fails the test.
    EXPECT_GE(validated, 7);
}

// The line (1-based) of the first occurrence of `needle` in `text`.
int lineOf(const std::string& text, const std::string& needle) {
    // The needle must occur in the text, which the caller checks first. Counts the line breaks
    // before the match: in "a\nb\nc" the "c" is at 4 with two breaks before it, so the answer is 1
    // + 2 = 3.
    auto at = text.find(needle);
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// Takes the message apart into its fixed beginning, the reason, and the line and position on a
// second line, and checks each part against a fault placed at a known line.
TEST_F(Validation, MismatchNamesReasonLineAndPosition) {
    std::string xml = readFileBytes(sample("goods-declaration-r055.xml"));
    const std::string good = "<casdo:DeclarationKindCode>ИМ</casdo:DeclarationKindCode>";
    // Both lineOf and the replacement below depend on the element being present, so the test stops
    // here if the sample has changed.
    ASSERT_NE(xml.find(good), std::string::npos);
    // Taken from the intact text. The replacement contains no line break, so the number is also
    // right for the damaged file.
    const int line = lineOf(xml, good);
    // The opening and closing tags are renamed together. The file stays well-formed, so the schema
    // has to refuse it and not the parser.
    xml.replace(xml.find(good), good.size(),
                "<casdo:DeclarationKindCodeX>ИМ</casdo:DeclarationKindCodeX>");
    auto file = folder.write("bad.xml", xml);
    documents::SchemaCheck check = documents::validateAgainstSchema(
        file, sharedXsd() / "DT" / "EEC_R_055_GoodsDeclaration_v1.0.0.xsd");
    EXPECT_FALSE(check.valid);
    const std::string head = "Файл XML не соответствует схеме ! ";
    // An ASSERT, because the reason is cut out below by the length of this beginning.
    ASSERT_TRUE(check.error.starts_with(head)) << check.error;
    const auto lineBreak = check.error.find("\r\n Строка ");
    ASSERT_NE(lineBreak, std::string::npos) << check.error;
    const std::string reason = check.error.substr(head.size(), lineBreak - head.size());
    EXPECT_NE(reason.find("DeclarationKindCodeX"), std::string::npos) << check.error;
    int reportedLine = 0;
    int position = 0;
    // The + 2 steps over "\r\n" and leaves " Строка N Позиция M". sscanf returns 2 when both
    // numbers were read.
    const std::string tail = check.error.substr(lineBreak + 2);
    ASSERT_EQ(std::sscanf(tail.c_str(), " Строка %d Позиция %d", &reportedLine, &position), 2)
        << check.error;
    EXPECT_EQ(reportedLine, line);
    // Only a positive column is required; the exact check is on the line.
    EXPECT_GT(position, 0);
}

// A file that cannot be parsed gets the same opening words as one that breaks the schema, so those
// words do not tell the two apart. The mismatched tags stand on the second line, hence "Строка 2".
TEST_F(Validation, NotWellFormedFileFailsWithTheParsersText) {
    auto file = folder.write(
        "broken.xml",
        "<gd:GoodsDeclaration xmlns:gd=\"urn:EEC:R:055:GoodsDeclaration:v1.0.0\">\n<a></b>");
    documents::SchemaCheck check = documents::validateAgainstSchema(
        file, sharedXsd() / "DT" / "EEC_R_055_GoodsDeclaration_v1.0.0.xsd");
    EXPECT_FALSE(check.valid);
    EXPECT_TRUE(check.error.starts_with("Файл XML не соответствует схеме ! ")) << check.error;
    EXPECT_NE(check.error.find("\r\n Строка 2 Позиция "), std::string::npos) << check.error;
}

// A schema that cannot be read as XML and one that does not exist share one message about loading,
// separate from the message for a schema that loads but does not compile.
TEST_F(Validation, SchemaThatIsNotXmlOrMissing) {
    auto xml = sample("guarantee-certificate.xml");
    // Neither element is closed, so reading fails before the content can be judged as a schema.
    auto broken = folder.write(
        "broken.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n<xs:element>\n");
    documents::SchemaCheck check = documents::validateAgainstSchema(xml, broken);
    EXPECT_FALSE(check.valid);
    EXPECT_TRUE(check.error.starts_with("Ошибка при загрузке схемы <")) << check.error;
    EXPECT_TRUE(check.error.ends_with(">")) << check.error;

    // The file is never written; only its path is used.
    check = documents::validateAgainstSchema(xml, folder.file("missing.xsd"));
    EXPECT_FALSE(check.valid);
    EXPECT_TRUE(check.error.starts_with("Ошибка при загрузке схемы <")) << check.error;
}

// This schema is well-formed XML, so loading succeeds, but it names a type that XML Schema does
// not define. The failure comes at compiling and has its own wording, with the reason between "( "
// and " )".
TEST_F(Validation, SchemaThatDoesNotCompile) {
    auto schema = folder.write("bad.xsd",
                               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                               "<xs:element name=\"r\" type=\"xs:NoSuchType\"/></xs:schema>");
    documents::SchemaCheck check =
        documents::validateAgainstSchema(sample("guarantee-certificate.xml"), schema);
    EXPECT_FALSE(check.valid);
    EXPECT_TRUE(check.error.starts_with("Сбой при проверке на соответствие схеме ! ( "))
        << check.error;
    EXPECT_TRUE(check.error.ends_with(" )")) << check.error;
}

// Proves the reuse by deleting the schema file between two validations.
TEST_F(Validation, CompiledSchemaIsKeptForTheNextValidation) {
    auto schema = folder.write("own.xsd", testOnlySchema("urn:t", "r", true));
    auto xml = folder.write("a.xml", "<r xmlns=\"urn:t\"><x/></r>");
    ASSERT_TRUE(documents::validateAgainstSchema(xml, schema).valid);
    // Were the schema read again, the second check would fail.
    std::filesystem::remove(schema);
    EXPECT_TRUE(documents::validateAgainstSchema(xml, schema).valid);
    // A third check on another document, with the schema file still gone. Its root q is not
    // declared, so it must fail: what is kept is the schema, not the earlier verdict.
    auto other = folder.write("b.xml", "<q xmlns=\"urn:t\"/>");
    EXPECT_FALSE(documents::validateAgainstSchema(other, schema).valid);
}

// The check inside a signing run and the main window's check, with a schema
// folder laid out like the installation's.
class StructureChecks : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy comes first: without an overwrite option std::filesystem::copy throws on a file
        // that is already in place, so schemas written earlier could collide with the shared ones.
        std::filesystem::copy(sharedXsd(), xsd, std::filesystem::copy_options::recursive);
        // Test-only statistical schemas: 5.3.0 accepts, the generic one refuses.
        folder.write("XSD/STAT/Stat_CU_v5.3.0.xsd", testOnlySchema(kStatNs, "Stat_CU", true));
        // Because one schema accepts and the other refuses the same content, the verdict alone
        // shows which of them was used.
        folder.write("XSD/STAT/Stat.xsd", testOnlySchema(kStatNs, "Stat_CU", false));
    }

    // The version appears in the file name, which keeps the files of one test apart, and in
    // schemaLocation: "5.0.7" gives stat5.0.7.xml pointing at Stat_CU_v5.0.7.xsd. The content is
    // otherwise identical.
    std::filesystem::path statFile(const std::string& version) {
        return folder.write(
            "stat" + version + ".xml",
            "<stat:Stat_CU xmlns:stat=\"" + std::string(kStatNs) +
                "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"x "
                "Stat_CU_v" +
                version + ".xsd\"><stat:DocumentType>СД</stat:DocumentType></stat:Stat_CU>");
    }

    // The check as a signing run makes it; its refusal shown as the run shows it.
    bool sign(const std::filesystem::path& file, bool structureControl = true) {
        // Loading and detection are done here because checkStructureForSigning expects both
        // results from its caller, along with the path of the file itself.
        documents::CustomsDocument document = documents::loadCustomsDocument(file);
        documents::SchemaCheck check = documents::checkStructureForSigning(
            documents::detectKind(document), document, file, xsd, structureControl,
            [this](const std::string& line) { protocol.push_back(line); });
        // The check returns its refusal as text and this helper shows it, so a refusal adds one
        // prompt and a pass adds none. The tests count on that.
        if (!check.valid)
            prompts.inform(check.error, "Ошибка", PromptIcon::Error);
        return check.valid;
    }

    // Declared before xsd on purpose: members are initialised in the order of declaration, and xsd
    // is built from this folder's path.
    TemporaryFolder folder;
    std::filesystem::path xsd = folder.path() / "XSD";
    ScriptedPrompts prompts;
    // Lines pile up over repeated calls of sign in one test, so a test that looks at an index must
    // know what ran before or clear them.
    std::vector<std::string> protocol;
};

// The whole protocol is compared: a declaration of goods gets the heading alone, without the
// second line that names the schema for a statistical one.
TEST_F(StructureChecks, SigningRunPassesAValidDocumentSilently) {
    EXPECT_TRUE(sign(sample("goods-declaration-r055.xml")));
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(protocol, std::vector<std::string>{"2. Структурный контроль"});
}

// Rests on the shared folder having no R.037 correction schema. Adding one there would send this
// sample on to validation and change the outcome.
TEST_F(StructureChecks, SigningRunReportsAMissingSchema) {
    EXPECT_FALSE(sign(sample("goods-declaration-correction-r037.xml")));
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.lastMessage().text,
              "Не пройден структурный контроль!\r\n\r\nОтсутствует схема для проверки "
              "XML-документа:\r\n" +
                  (xsd / "DT" / "EEC_R_037_GoodsDeclarationCorrection_v1.4.0.xsd").string());
    EXPECT_EQ(prompts.lastMessage().caption, "Ошибка");
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Error);
}

TEST_F(StructureChecks, SigningRunReportsAMismatch) {
    std::string xml = readFileBytes(sample("transit-declaration-r048.xml"));
    // 13 and 14 are the lengths of the two tags being replaced. Were a tag missing from the
    // sample, find would return npos and replace would throw, so the test cannot go on with an
    // undamaged file.
    xml.replace(xml.find("<csdo:EDocId>"), 13, "<csdo:EDocIdX>");
    xml.replace(xml.find("</csdo:EDocId>"), 14, "</csdo:EDocIdX>");
    EXPECT_FALSE(sign(folder.write("bad.xml", xml)));
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_TRUE(prompts.lastMessage().text.starts_with(
        "Не пройден структурный контроль!\r\n\r\nФайл XML не соответствует схеме ! "))
        << prompts.lastMessage().text;
}

// Two ways to pass without validating: the switch is off, or the kind has no schema.
TEST_F(StructureChecks, SigningRunSkipsWhenSwitchedOffOrNotValidated) {
    std::string xml = readFileBytes(sample("transit-declaration-r048.xml"));
    xml.replace(xml.find("<csdo:EDocId>"), 13, "<csdo:EDocIdX>");
    xml.replace(xml.find("</csdo:EDocId>"), 14, "</csdo:EDocIdX>");
    // The same damage that is refused in the test above; here the last argument turns the check
    // off.
    EXPECT_TRUE(sign(folder.write("bad.xml", xml), false));
    // For these two kinds selectSchema gives an empty path, which counts as a pass and not as a
    // missing schema.
    EXPECT_TRUE(sign(sample("preliminary-information-auto.xml")));
    EXPECT_TRUE(sign(sample("epd-archive-request.xml")));
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(StructureChecks, StatisticalVersionDecidesInSigningButNotInTheMainWindow) {
    auto v507 = statFile("5.0.7");
    EXPECT_FALSE(sign(v507)) << "a 5.0.7 declaration is checked against the generic schema";
    // An ASSERT, since the next line reads the second entry. The first is the heading, the second
    // names the schema.
    ASSERT_EQ(protocol.size(), 2u);
    EXPECT_EQ(protocol[1], "по схеме " + (xsd / "STAT" / "Stat.xsd").string());
    EXPECT_TRUE(documents::checkStructureFromMainWindow(v507.string(), xsd, prompts))
        << "the main window always takes 5.3.0";
    // The one record comes from the refusal in sign above. Both calls share these prompts, so a
    // message from the main window would make it two.
    EXPECT_EQ(prompts.records().size(), 1u);
    EXPECT_TRUE(sign(statFile("5.3.0")));
}

// A declaration without stat:Stat_CU takes the version 5.2.0 whatever was
// signed before it: the version belongs to the document, not to the process.
TEST_F(StructureChecks, AStatisticalDeclarationWithoutVersionTakes520AfterAny) {
    // The root is the DocumentType element itself, with no Stat_CU around it and no
    // schemaLocation, so nothing in the file gives a version.
    const auto bare =
        folder.write("bare.xml", "<stat:DocumentType xmlns:stat=\"" + std::string(kStatNs) +
                                     "\">СД</stat:DocumentType>");
    for (const char* before : {"5.0.7", "5.3.0"}) {
        SCOPED_TRACE(before);
        sign(statFile(before));
        // Without this the two lines of the earlier declaration would stay in front and index 1
        // would show its schema.
        protocol.clear();
        // The verdict is ignored: SetUp writes no 5.2.0 schema of its own, and the test asks only
        // which path was chosen.
        sign(bare);
        ASSERT_EQ(protocol.size(), 2u);
        EXPECT_EQ(protocol[1], "по схеме " + (xsd / "STAT" / "Stat_CU_v5.2.0.xsd").string());
    }
}

TEST_F(StructureChecks, MainWindowMessages) {
    // An empty message means that no prompt may appear at all, not that an empty one is shown.
    struct Case {
        std::string file;
        bool passes;
        std::string message;
    };
    // An empty Signature element is enough for the file to count as signed.
    auto signedFile = folder.write(
        "signed.xml", customsXml("<casdo:DeclarationKindCode>ИМ</casdo:DeclarationKindCode>"
                                 "<Signature/>"));
    // Drops the first 39 bytes of the sample before wrapping it. An XML declaration may stand only
    // at the very start of a document, so none may be left inside PI. The number depends on the
    // sample's exact bytes. Unwrapped, the same sample passes below, so the PI root is what makes
    // it signed.
    auto signedPi = folder.write(
        "pi.xml",
        "<PI>" + readFileBytes(sample("preliminary-information-auto.xml")).substr(39) + "</PI>");
    // Messages are compared in full, so the space after "подписан " and the two line breaks after
    // "документа!" are part of the expected text.
    const Case cases[] = {
        {"", false, "Не указано имя файла"},
        {signedFile.string(), false, "Документ уже подписан "},
        {signedPi.string(), false, "Документ уже подписан "},
        {sample("customs-notice-r030.xml").string(), false, "Недопустимый тип документа!\r\n\r\n"},
        {sample("kind-cvd-form3-with-guarantee-certificate.xml").string(), false,
         "Недопустимый тип документа!\r\n\r\n"},
        {sample("preliminary-information-auto.xml").string(), true, ""},
        {sample("5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml").string(), true, ""},
        {sample("epd-archive-request.xml").string(), true, ""},
        {sample("epd-archive-requirement.xml").string(), true, ""},
        {sample("report-by-warehouse.xml").string(), true, ""},
        {sample("goods-declaration-r055.xml").string(), true, ""},
        {sample("guarantee-certificate.xml").string(), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // New prompts for each file, so the count below belongs to this case alone.
        ScriptedPrompts local;
        EXPECT_EQ(documents::checkStructureFromMainWindow(c.file, xsd, local), c.passes);
        if (c.message.empty()) {
            EXPECT_TRUE(local.records().empty());
        } else {
            // Leaves the whole test on failure, so the remaining cases are not run then.
            ASSERT_EQ(local.records().size(), 1u);
            EXPECT_EQ(local.lastMessage().text, c.message);
            EXPECT_EQ(local.lastMessage().caption, "Ошибка");
        }
    }
}

// The main window has no separate wording for an absent schema file: it shows the load error,
// where a signing run says "Отсутствует схема". The test needs the R.031 schema to be absent from
// the shared folder.
TEST_F(StructureChecks, MainWindowReportsAMissingSchemaAsAFailedCheck) {
    ScriptedPrompts local;
    EXPECT_FALSE(documents::checkStructureFromMainWindow(
        sample("release-application-r031.xml").string(), xsd, local));
    ASSERT_EQ(local.records().size(), 1u);
    EXPECT_TRUE(local.lastMessage().text.starts_with(
        "Не пройден структурный контроль!\r\n\r\nОшибка при загрузке схемы <"))
        << local.lastMessage().text;
}

// The file breaks before its kind can be known, so the text comes from the reader, with "строка"
// in lower case, and not from the schema check.
TEST_F(StructureChecks, MainWindowShowsTheReadersErrorForABrokenFile) {
    ScriptedPrompts local;
    EXPECT_FALSE(documents::checkStructureFromMainWindow(
        folder.write("broken.xml", "<a><b></a>").string(), xsd, local));
    ASSERT_EQ(local.records().size(), 1u);
    EXPECT_NE(local.lastMessage().text.find("строка 1"), std::string::npos)
        << local.lastMessage().text;
}

}  // namespace
}  // namespace kordon

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"
#include "ui/app/core/CommandLine.h"

namespace kordon::ui {
namespace {

using documents::DocumentKind;

// `count` parameters: "DT", then "p2", "p3", ... so each names its place.
CommandLine withCount(int count, std::string first = "DT") {
    std::vector<std::string> parameters;
    for (int i = 1; i <= count; ++i)
        parameters.push_back(i == 1 ? first : "p" + std::to_string(i));
    return CommandLine(parameters);
}

struct FormCase {
    int count;
    CommandLineForm form;
    bool shrinks;
};

TEST(CommandLineForms, TheCountSelectsTheForm) {
    const FormCase cases[] = {
        {0, CommandLineForm::Interactive, false},   {1, CommandLineForm::Settings, true},
        {2, CommandLineForm::Lookup, false},        {3, CommandLineForm::SignAndExit, true},
        {4, CommandLineForm::Send, false},          {5, CommandLineForm::Lookup, false},
        {6, CommandLineForm::KindAndFolder, false}, {12, CommandLineForm::KindAndFolder, false},
        {13, CommandLineForm::LongSigning, true},   {17, CommandLineForm::LongSigning, true},
        {18, CommandLineForm::LongSending, true},   {19, CommandLineForm::Lookup, true},
        {20, CommandLineForm::LongSending, true},   {21, CommandLineForm::KindAndFolder, true},
    };
    for (const FormCase& c : cases) {
        const CommandLine line = withCount(c.count);
        EXPECT_EQ(line.form(), c.form) << c.count;
        EXPECT_EQ(line.shrinksSigningWindow(), c.shrinks) << c.count;
        EXPECT_EQ(line.inputFolder().has_value(), c.count >= 2) << c.count;
    }
}

TEST(CommandLineForms, KindWordIsMappedFirstUpperCasedThenExactly) {
    struct KindCase {
        std::string word;
        DocumentKind first;
        DocumentKind definitive;
    };
    const KindCase cases[] = {
        {"DTT", DocumentKind::TransitDeclaration, DocumentKind::TransitDeclaration},
        {"dtt", DocumentKind::TransitDeclaration, DocumentKind::NotRecognised},
        {"cd", DocumentKind::StatisticalDeclaration, DocumentKind::NotRecognised},
        {"DT", DocumentKind::GoodsDeclaration, DocumentKind::GoodsDeclaration},
        // The first mapping knows only CD, DTT and DT.
        {"DTC1", DocumentKind::NotRecognised, DocumentKind::CustomsValueForm1},
        {"PD1", DocumentKind::NotRecognised, DocumentKind::ArchiveRequirement},
        {"XYZ", DocumentKind::NotRecognised, DocumentKind::NotRecognised},
    };
    for (const KindCase& c : cases) {
        const CommandLine line({c.word, "/in", "file.xml"});
        EXPECT_EQ(line.firstKind(), c.first) << c.word;
        EXPECT_EQ(line.kind(), c.definitive) << c.word;
    }
    // A single parameter never sets the kind definitively.
    EXPECT_EQ(CommandLine({"DT"}).kind(), DocumentKind::NotRecognised);
    EXPECT_NE(withCount(3, "dtt").describe(false).find("kind 14 (docError)"), std::string::npos);
}

TEST(CommandLineForms, SettingsWordInAnyCaseOpensTheDialog) {
    EXPECT_TRUE(CommandLine({"SETTINGS"}).opensSettings());
    EXPECT_TRUE(CommandLine({"settings"}).opensSettings());
    EXPECT_TRUE(CommandLine({"Settings"}).opensSettings());
    EXPECT_FALSE(CommandLine({"SETTING"}).opensSettings());
    EXPECT_FALSE(CommandLine({"SETTINGS", "x"}).opensSettings());
    // Every single parameter ends the process.
    EXPECT_TRUE(CommandLine({"anything"}).endsUnseen(true));
}

TEST(CommandLineForms, SigningAndExitingDependOnTheExecutableName) {
    for (int count : {3, 13, 17}) {
        EXPECT_TRUE(withCount(count).signsAndExits(false)) << count;
        EXPECT_FALSE(withCount(count).signsAndExits(true)) << count;
        EXPECT_TRUE(withCount(count).endsUnseen(false)) << count;
        EXPECT_FALSE(withCount(count).endsUnseen(true)) << count;
    }
    for (int count : {2, 4, 18, 19, 20})
        EXPECT_FALSE(withCount(count).signsAndExits(false)) << count;
    // The signing form's file: folder and file name; the long form's: parameter 2.
    EXPECT_EQ(CommandLine({"DT", "/data/in", "a.xml"}).file(), "/data/in/a.xml");
    EXPECT_EQ(CommandLine({"DT", "/data/in/", "a.xml"}).file(), "/data/in/a.xml");
    EXPECT_EQ(withCount(13).file(), "p2");
}

TEST(CommandLineForms, SendingFormsExitUnlessTheKindIsAValueDeclaration) {
    struct SendCase {
        std::vector<std::string> parameters;
        bool exits;
        std::string post;
    };
    std::vector<std::string> longForm;
    for (int i = 1; i <= 18; ++i)
        longForm.push_back("v" + std::to_string(i));
    std::vector<std::string> longDtc = longForm;
    longDtc[0] = "DTC2";
    const SendCase cases[] = {
        {{"DT", "/in", "a.xml", "06611"}, true, "06611"},
        {{"DTC1", "/in", "a.xml", "06611"}, false, "06611"},
        // "DTC" is looked for as written.
        {{"dtc1", "/in", "a.xml", "06611"}, true, "06611"},
        {longForm, true, "v15"},
        {longDtc, false, "v15"},
    };
    for (const SendCase& c : cases) {
        const CommandLine line(c.parameters);
        EXPECT_EQ(line.sendsAndExits(), c.exits) << c.parameters[0];
        EXPECT_EQ(line.sendsValueDeclaration(), !c.exits) << c.parameters[0];
        EXPECT_EQ(line.endsUnseen(true), c.exits) << c.parameters[0];
        EXPECT_EQ(line.customsPost(), c.post);
    }
}

TEST(CommandLineForms, LongFormsCarryCertificateCredentialsAndFields) {
    std::vector<std::string> parameters;
    for (int i = 1; i <= 20; ++i)
        parameters.push_back("v" + std::to_string(i));
    parameters[15] = "1";  // parameter 16: delete the sources
    const CommandLine line(parameters);
    EXPECT_EQ(line.certificateSerial(), "v3");
    EXPECT_EQ(line.certificateIssuer(), "v4");
    EXPECT_EQ(line.portalAddress(), "v5");
    EXPECT_EQ(line.settingsFile(), "v12");
    EXPECT_TRUE(line.carriesCredentials());
    EXPECT_EQ(line.userId(), "v14");
    EXPECT_TRUE(line.deleteSourcesAfterSend());
    EXPECT_EQ(line.pageSize(), "v17");
    EXPECT_EQ(line.attributeCertificateFile(), "v20");
    parameters.pop_back();
    parameters.pop_back();
    EXPECT_FALSE(CommandLine(parameters).attributeCertificateFile());
    EXPECT_FALSE(withCount(17).carriesCredentials());
    EXPECT_FALSE(withCount(18, "DT").deleteSourcesAfterSend()) << "only \"1\" ticks the box";
}

TEST(CommandLineForms, TokenComesFromTheEnvironmentOnlyForADash) {
    std::vector<std::string> parameters(18, "x");
    parameters[17] = "secret-token";
    EXPECT_EQ(CommandLine(parameters).token("from-environment"), "secret-token");
    parameters[17] = "-";
    EXPECT_EQ(CommandLine(parameters).token("from-environment"), "from-environment");
    // "-" without the variable is a token the run lacks, not an empty one.
    EXPECT_TRUE(CommandLine(parameters).lacksToken(nullptr));
    EXPECT_TRUE(CommandLine(parameters).lacksToken(""));
    EXPECT_FALSE(CommandLine(parameters).lacksToken("from-environment"));
    // What the program says about its command line never carries a value.
    parameters[17] = "secret-token";
    EXPECT_FALSE(CommandLine(parameters).lacksToken(nullptr));
    EXPECT_EQ(CommandLine(parameters).describe(false).find("secret"), std::string::npos);
}

// The long forms carry the caller's certificate, address and credentials
// for one run: closing their window keeps the user's own settings file.
TEST(CommandLineForms, OnlyShortFormsSaveTheSettingsOnClose) {
    for (int count : {0, 1, 3, 4, 5, 12, 21}) {
        std::vector<std::string> parameters(static_cast<std::size_t>(count), "x");
        EXPECT_TRUE(CommandLine(parameters).savesSettingsOnClose()) << count;
    }
    for (int count = 13; count <= 20; ++count) {
        std::vector<std::string> parameters(static_cast<std::size_t>(count), "x");
        EXPECT_FALSE(CommandLine(parameters).savesSettingsOnClose()) << count;
    }
}

TEST(CommandLineLookup, KeyIsUpperCasedAndHashMakesAnAnswerRun) {
    struct KeyCase {
        std::string key;
        std::string name;
        std::string value;
        std::optional<journal::QueryKind> query;
        bool answerRun;
    };
    const KeyCase cases[] = {
        {"reg_no=06611/161220/0000001#", "REG_NO", "06611/161220/0000001",
         journal::QueryKind::RegistrationNumber, true},
        {"APP_NO=abc", "APP_NO", "ABC", journal::QueryKind::ReleaseNumber, false},
        {"guid_no=5f2a#anything=after", "GUID_NO", "5F2A", journal::QueryKind::FileGuid, true},
        {"RQ_ID=42", "RQ_ID", "42", journal::QueryKind::RequestId, false},
        {"rq_id=12=3", "RQ_ID", "12=3", journal::QueryKind::RequestId, false},
        {"NUMBER=1#", "NUMBER", "1", std::nullopt, true},
        {"REG_NO", "REG_NO", "", journal::QueryKind::RegistrationNumber, false},
        {"#REG_NO=1", "", "", std::nullopt, true},
        // Cyrillic letters are upper-cased too.
        {"reg_no=ав-1", "REG_NO", "АВ-1", journal::QueryKind::RegistrationNumber, false},
    };
    for (const KeyCase& c : cases) {
        const LookupKey key = readLookupKey(c.key);
        EXPECT_EQ(key.name, c.name) << c.key;
        EXPECT_EQ(key.value, c.value) << c.key;
        EXPECT_EQ(key.query, c.query) << c.key;
        EXPECT_EQ(key.answerRun, c.answerRun) << c.key;
    }
}

TEST(CommandLineLookup, KeyAndUserIdComeFromTheirPlaces) {
    EXPECT_EQ(CommandLine({"DT", "REG_NO=1"}).lookupKey()->value, "1");
    const CommandLine five({"DT", "APP_NO=7#", "user-5", "x", "y"});
    EXPECT_EQ(five.lookupKey()->query, journal::QueryKind::ReleaseNumber);
    EXPECT_EQ(five.lookupUserId(), "user-5");
    std::vector<std::string> nineteen(19, "x");
    nineteen[18] = "rq_id=9";
    EXPECT_EQ(CommandLine(nineteen).lookupKey()->value, "9");
    EXPECT_FALSE(CommandLine(nineteen).lookupUserId());
    EXPECT_FALSE(withCount(3).lookupKey());
}

TEST(CommandLineLookup, AnswerSelectorIsComparedExactly) {
    auto nineteen = [](const std::string& selector, const std::string& key) {
        std::vector<std::string> parameters(19, "x");
        parameters[14] = selector;
        parameters[18] = key;
        return CommandLine(parameters).lookupAnswer();
    };
    EXPECT_EQ(nineteen("reg_no", "REG_NO=1"), LookupAnswer::Numbers);
    EXPECT_EQ(nineteen("app_no", "REG_NO=1"), LookupAnswer::ReleaseNumber);
    EXPECT_EQ(nineteen("REG_NO", "REG_NO=1"), LookupAnswer::None);
    EXPECT_EQ(nineteen("APP_NO", "REG_NO=1"), LookupAnswer::None);
    // An answer run answers with the numbers whatever the selector.
    EXPECT_EQ(nineteen("app_no", "REG_NO=1#"), LookupAnswer::Numbers);
    EXPECT_EQ(CommandLine({"DT", "REG_NO=1#"}).lookupAnswer(), LookupAnswer::Numbers);
    EXPECT_EQ(CommandLine({"DT", "REG_NO=1"}).lookupAnswer(), LookupAnswer::None);
    EXPECT_FALSE(CommandLine({"DT", "REG_NO=1"}).endsUnseen(true)) << "the result stays shown";
    EXPECT_TRUE(CommandLine({"DT", "REG_NO=1#"}).endsUnseen(true));
}

TEST(CommandLineLookup, AnswerHasTheReleaseDateOnlyWhenThereIsOne) {
    transport::JournalRecord row;
    row.reg_no = "06611/161220/0000001";
    row.app_no = "06611/161220/0000002";
    EXPECT_EQ(lookupAnswerText(LookupAnswer::Numbers, &row),
              "06611/161220/0000001#06611/161220/0000002");
    row.date_app = "2020-12-16T09:05:00";
    const std::string answer = lookupAnswerText(LookupAnswer::Numbers, &row);
    EXPECT_EQ(answer, "06611/161220/0000001#06611/161220/0000002#16.12.2020");
    EXPECT_EQ(lookupAnswerText(LookupAnswer::ReleaseNumber, &row), "06611/161220/0000002");
    EXPECT_EQ(lookupAnswerText(LookupAnswer::Numbers, nullptr), "");
    EXPECT_EQ(lookupAnswerText(LookupAnswer::None, &row), "");
    // A document without numbers yet answers with the separator alone.
    const transport::JournalRecord unnumbered;
    EXPECT_EQ(lookupAnswerText(LookupAnswer::Numbers, &unnumbered), "#");
}

TEST(CommandLineLongForm, SettingsFileGivesModesSwitchesAndProxy) {
    testing::TemporaryFolder folder;
    // A missing file: every default.
    LongFormSettings defaults = readLongFormSettings(folder.path() / "missing.ini");
    EXPECT_EQ(defaults.signingMode, settings::SigningMode::Norim);
    EXPECT_TRUE(defaults.canonL);
    EXPECT_TRUE(defaults.skin);
    EXPECT_TRUE(defaults.proxy.Server.empty());
    EXPECT_EQ(defaults.proxy.Port, 0);

    struct ModeCase {
        std::string section;
        std::optional<settings::SigningMode> mode;
    };
    const ModeCase cases[] = {
        {"SignatureSTBCrypt=1\r\n", settings::SigningMode::STBCrypt},
        {"SignatureNorim=0\r\nSignatureID_Card=1\r\n", settings::SigningMode::IdCard},
        {"SignatureNTClient=1\r\nSignatureID_Card=1\r\n", settings::SigningMode::IdCard},
        {"SignatureNorim=0\r\n", std::nullopt},
    };
    for (const ModeCase& c : cases) {
        const auto file = folder.write("long.ini", "[Sign]\r\n" + c.section +
                                                       "CanonL=0\r\nSkin=0\r\n[PROXY]\r\n"
                                                       "Server=proxy.local\r\nPort=3128\r\n"
                                                       "Username=u\r\nPassword=p\r\n");
        const LongFormSettings read = readLongFormSettings(file);
        EXPECT_EQ(read.signingMode, c.mode) << c.section;
        EXPECT_FALSE(read.canonL);
        EXPECT_FALSE(read.skin);
        EXPECT_EQ(read.proxy.Server, "proxy.local");
        EXPECT_EQ(read.proxy.Port, 3128);
        EXPECT_EQ(read.proxy.Username, "u");
        EXPECT_EQ(read.proxy.Password, "p");
    }
}

// The suite's callers pass their parameters by position: one that reads like
// an option of Qt's is counted where it stands, and only the program's own
// "--screenshots DIR" is taken out.
TEST(ProgramArgumentsReading, ParametersAreCountedAsGiven) {
    struct Case {
        std::vector<std::string> arguments;  // as main() receives them
        std::vector<std::string> parameters;
        std::string screenshots;
        CommandLineForm form;
    };
    const Case cases[] = {
        {{"Kordon", "DT", "-reverse", "d.xml"},
         {"DT", "-reverse", "d.xml"},
         "",
         CommandLineForm::SignAndExit},
        {{"Kordon", "-style", "fusion", "d.xml"},
         {"-style", "fusion", "d.xml"},
         "",
         CommandLineForm::SignAndExit},
        {{"Kordon", "DT", "-platformpluginpath", "/x"},
         {"DT", "-platformpluginpath", "/x"},
         "",
         CommandLineForm::SignAndExit},
        {{"Kordon", "-platform", "offscreen", "d.xml", "07100"},
         {"-platform", "offscreen", "d.xml", "07100"},
         "",
         CommandLineForm::Send},
        {{"Kordon", "-reverse"}, {"-reverse"}, "", CommandLineForm::Settings},
        {{"Kordon", "--screenshots", "/shots", "DT", "-style", "x.xml"},
         {"DT", "-style", "x.xml"},
         "/shots",
         CommandLineForm::SignAndExit},
        {{"Kordon", "--screenshots", "/shots"}, {}, "/shots", CommandLineForm::Interactive},
        {{"Kordon"}, {}, "", CommandLineForm::Interactive},
        {{}, {}, "", CommandLineForm::Interactive},
    };
    for (const Case& c : cases) {
        const ProgramArguments read = readProgramArguments(c.arguments);
        EXPECT_EQ(read.screenshotDocuments, "");
        EXPECT_EQ(read.suiteParameters, c.parameters) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(read.screenshotsFolder, c.screenshots) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(CommandLine(read.suiteParameters).form(), c.form)
            << ::testing::PrintToString(c.arguments);
    }
}

// The pictures run's documents folder is the program's own option too,
// wherever it stands.
TEST(ProgramArgumentsReading, TheScreenshotDocumentsAreNoParameter) {
    const ProgramArguments read = readProgramArguments(
        {"Kordon", "--screenshot-documents", "/docs", "--screenshots", "/shots"});
    EXPECT_TRUE(read.suiteParameters.empty());
    EXPECT_EQ(read.screenshotsFolder, "/shots");
    EXPECT_EQ(read.screenshotDocuments, "/docs");
}

}  // namespace
}  // namespace kordon::ui

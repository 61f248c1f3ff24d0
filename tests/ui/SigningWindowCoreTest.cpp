// The signing window's Qt-free side: the protocol lines of the file field,
// the mode line, the portal addresses and the close rules.

#include <gtest/gtest.h>

#include <set>

#include "base/IniFile.h"
#include "signature/SigningRun.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/signing/core/SigningWindowCore.h"

namespace kordon::ui {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompts;
using testing::TemporaryFolder;

// The three text fields combine in fileOf() in three ways: no sample means `bytes` is the whole
// file, a sample without `after` is used unchanged, and a sample with `after` gets `bytes` put in
// behind that marker. So `bytes` may be null only beside a sample that has no `after`.
struct LeaveCase {
    const char* name;
    const char* sample;  // shared document, or nullptr for `bytes` alone
    const char* bytes;   // the file itself, or added to the sample after `after`
    const char* after;
    // The whole protocol expected, in order. An empty list means the field is left with nothing
    // written.
    std::vector<std::string> lines;
};

std::string fileOf(const LeaveCase& c) {
    if (c.sample == nullptr)
        return c.bytes;
    std::string text = testing::readFileBytes(testing::testDataDir() / "documents" / c.sample);
    if (c.after != nullptr) {
        // EXPECT_NE only records the failure and goes on, and ASSERT_NE cannot stand in a function
        // that returns a value. The `if` below is therefore needed: with at == npos, adding the 20
        // characters of "</casdo:SigningDate>" would wrap round to 19 and put the bytes near the
        // start of the document.
        const auto at = text.find(c.after);
        EXPECT_NE(at, std::string::npos) << c.after;
        if (at != std::string::npos)
            text.insert(at + std::string(c.after).size(), c.bytes);
    }
    return text;
}

// GoogleTest finds this overload through the namespace of LeaveCase, so it has to stay beside the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const LeaveCase& c, std::ostream* out) {
    *out << c.name;
}

class LeavingTheFileField : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(LeavingTheFileField, WritesTheKindsKeyFieldsToTheProtocol) {
    const LeaveCase& c = GetParam();
    TemporaryFolder folder;
    fs::path file = folder.write("doc.xml", fileOf(c));
    ScriptedPrompts prompts;
    std::vector<std::string> protocol;
    // True means the focus may leave the field. That holds for the cases without lines as well: a
    // file that is not well-formed XML is passed over without a prompt.
    EXPECT_TRUE(signature::leaveFileField(
        file.string(), prompts, [&](const std::string& line) { protocol.push_back(line); }));
    EXPECT_EQ(protocol, c.lines);
    EXPECT_TRUE(prompts.records().empty());
}

// The last argument turns the case name into part of the test name, so names have to be unique and
// made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LeavingTheFileField,
    ::testing::Values(
        LeaveCase{
            "Statistical",
            "statistical-declaration.xml",
            nullptr,
            nullptr,
            {"Тип док-та      СД", "Дата заполнения 2024-07-05", "Исх.номер      СД-0088/07"}},
        // The sample carries no casdo:InternalDocId: its line is left out.
        LeaveCase{"Transit",
                  "transit-declaration-r048.xml",
                  nullptr,
                  nullptr,
                  {"Тип док-та      ТТ", "Дата заполнения 2024-07-02"}},
        LeaveCase{"TransitWithItsOutgoingNumber",
                  "transit-declaration-r048.xml",
                  "<casdo:InternalDocId>T-77</casdo:InternalDocId>",
                  "</casdo:SigningDate>",
                  {"Тип док-та      ТТ", "Дата заполнения 2024-07-02", "Исх.номер      T-77"}},
        LeaveCase{
            "GoodsDeclarationSaysNothing", "goods-declaration-r055.xml", nullptr, nullptr, {}},
        LeaveCase{"NotXmlSaysNothing", nullptr, "<unclosed", nullptr, {}}),
    [](const ::testing::TestParamInfo<LeaveCase>& param) { return std::string(param.param.name); });

TEST(LeavingTheFileFieldMessages, AMissingFileKeepsTheFocusAndAnEmptyFieldIsLeftInPeace) {
    TemporaryFolder folder;
    ScriptedPrompts prompts;
    std::vector<std::string> protocol;
    auto sink = [&](const std::string& line) { protocol.push_back(line); };
    EXPECT_FALSE(signature::leaveFileField(folder.file("gone.xml").string(), prompts, sink));
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.lastMessage().text, "Файл не существует ");
    EXPECT_EQ(prompts.lastMessage().caption, "Ошибка");
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Error);

    // The prompts and the protocol are shared with the call above. The count staying at 1 shows
    // that the empty field adds no message, and the empty protocol covers both calls.
    EXPECT_TRUE(signature::leaveFileField("", prompts, sink));
    EXPECT_EQ(prompts.records().size(), 1u);
    EXPECT_TRUE(protocol.empty());
}

TEST(SigningWindowCore, ModeLineNamesTheModeAndTheVersion) {
    EXPECT_EQ(signingModeLine(settings::SigningMode::Norim, "1.4.2"), "Подпись: Norim (v.1.4.2)");
    EXPECT_EQ(signingModeLine(settings::SigningMode::STBCrypt, "1.4.2"),
              "Подпись: STBCrypt (v.1.4.2)");
    EXPECT_EQ(signingModeLine(settings::SigningMode::IdCard, "1.4.2"),
              "Подпись: ID-карта (CMS-формат) (v.1.4.2)");
    EXPECT_EQ(signingModeLine(settings::SigningMode::NTClient, "1.4.2"),
              "Подпись: NTClient (CMS-формат) (v.1.4.2)");
}

TEST(SigningWindowCore, EveryPortalItemOpensItsOwnAddressOrThePortalsHomePage) {
    // A set drops repeats, so its size is the number of different addresses the menu table refers
    // to.
    std::set<std::size_t> used;
    for (const PortalService& service : kPortalServices)
        used.insert(service.addressIndex);
    EXPECT_EQ(used.size(), settings::kPortalAddressCount);  // no address twice, none left out
    EXPECT_EQ(settings::kPortalAddressKeys[kPortalServices[1].addressIndex], "ConnectOAIS_DTT");
    EXPECT_EQ(settings::kPortalAddressKeys[kPortalServices[5].addressIndex],
              "ConnectOAIS_SD_export");

    settings::TSettings settings;
    // Blanks around an address are trimmed. Address 2 is nothing but blanks and address 11 was
    // never set, and both fall back to the home page.
    settings.portalAddresses[0] = "  https://portal.example/3.00.02  ";
    settings.portalAddresses[2] = " \t ";
    EXPECT_EQ(portalAddress(settings, 0), "https://portal.example/3.00.02");
    EXPECT_EQ(portalAddress(settings, 2), kGovernmentPortalHome);
    EXPECT_EQ(portalAddress(settings, 11), kGovernmentPortalHome);
}

TEST(SigningWindowCore, ClosingRecordsTheModeAndSavesUnlessTheLongCommandLineStarted) {
    TemporaryFolder folder;
    const fs::path file = folder.write("Shlagbaum.ini", "[Sign]\r\nSignatureNorim=1\r\n");
    ScriptedPrompts prompts;
    settings::SettingsForm form;

    // With 13 command line parameters the form takes the new mode but the file keeps
    // SignatureNorim=1; with 3, further down, the same call also writes the file.
    EXPECT_TRUE(
        closeSigningWindow(file, settings::SigningMode::STBCrypt, 13, form, std::nullopt, prompts));
    EXPECT_EQ(form.signingMode, settings::SigningMode::STBCrypt);
    EXPECT_TRUE(IniFile::load(file).readBool("Sign", "SignatureNorim", false));

    EXPECT_TRUE(
        closeSigningWindow(file, settings::SigningMode::STBCrypt, 3, form, std::nullopt, prompts));
    IniFile saved = IniFile::load(file);
    // The modes are stored as one flag per mode, so saving must clear the old flag as well as set
    // the new one. The defaults given to readBool are the opposite of what is expected, so a
    // missing key fails the test.
    EXPECT_FALSE(saved.readBool("Sign", "SignatureNorim", true));
    EXPECT_TRUE(saved.readBool("Sign", "SignatureSTBCrypt", false));
    EXPECT_TRUE(prompts.records().empty());

    // A settings file that cannot be written is reported; closing goes on.
    fs::create_directories(folder.file("blocked.ini"));
    // A directory stands at the path, so the settings cannot be written there as a file.
    EXPECT_FALSE(closeSigningWindow(folder.file("blocked.ini"), settings::SigningMode::Norim, 0,
                                    form, std::nullopt, prompts));
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.lastMessage().caption, "Ошибка");
}

}  // namespace
}  // namespace kordon::ui

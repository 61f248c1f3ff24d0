/*
 * Checks the logic behind the settings dialog without a window: the attribute certificate label
 * and path field, the portal address field and the save button. What the dialog needs from outside
 * is replaced by callbacks that record their calls, so the tests can assert both that a step ran
 * and in which order. For the save button the order is form to the windows, then the file, then
 * the signing certificate search, and the result says whether the dialog closes. The settings file
 * itself is real and lives in a temporary folder.
 */
#include <gtest/gtest.h>

#include "base/IniFile.h"
#include "settings/SettingsDialog.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::ScriptedPrompts;
using testing::TemporaryFolder;

// Only the expiry varies between callers; the tax number and title are fixed because the expected
// labels below spell them out.
settings::Attr_Cert_Info attributeCertificate(std::string notAfter) {
    settings::Attr_Cert_Info info;
    info.valid = true;
    info.notAfter = std::move(notAfter);
    info.unp = "190000001";
    info.title = "Директор";
    return info;
}

TEST(AttributeCertificateLabel, ShowsTheLastDayTaxNumberAndTitle) {
    // The date part of the timestamp is turned round and the time is dropped:
    // "2025-01-31T23:59:59Z" gives 31.01.2025, and fractional seconds do no harm. Text that is not
    // in year-month-day form, even the already turned "31.01.2025", leaves the date blank while
    // the rest of the label stays.
    struct Case {
        const char* notAfter;
        const char* label;
    } cases[] = {
        {"2025-01-31T23:59:59Z", "Атриб.сертификат по 31.01.2025  УНП 190000001  Директор"},
        {"2030-12-01T00:00:00.5Z", "Атриб.сертификат по 01.12.2030  УНП 190000001  Директор"},
        {"", "Атриб.сертификат по   УНП 190000001  Директор"},
        {"31.01.2025", "Атриб.сертификат по   УНП 190000001  Директор"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::attributeCertificateDialogLabel(attributeCertificate(c.notAfter)),
                  c.label)
            << c.notAfter;
}

class AttributeCertificateField : public ::testing::Test {
protected:
    AttributeCertificateField() {
        // A tax number left from an earlier certificate, different from the one the reader
        // returns, so the tests can tell cleared, kept and replaced apart.
        settings_.attributeCertificate.unp = "100000000";
        // Stands in for the certificate reader and logs each path. An empty read_ therefore means
        // the code stopped before trying to read.
        environment_.readAttributeCertificate = [this](const std::filesystem::path& file) {
            read_.push_back(file);
            return attributeCertificate("2027-03-15T10:00:00Z");
        };
    }

    TemporaryFolder folder_;
    settings::TSettings settings_;
    settings::SettingsEnvironment environment_;
    ScriptedPrompts prompts_;
    std::vector<std::filesystem::path> read_;
};

TEST_F(AttributeCertificateField, EmptyPathClearsTheTaxNumberAndTheLabel) {
    // A path of spaces counts as empty. That is a deliberate clearing by the user, so no message
    // appears.
    EXPECT_EQ(settings::enterAttributeCertificateFile("  ", environment_, settings_, prompts_), "");
    EXPECT_EQ(settings_.attributeCertificate.unp, "");
    EXPECT_TRUE(read_.empty());
    EXPECT_TRUE(prompts_.records().empty());
}

TEST_F(AttributeCertificateField, MissingFileIsReported) {
    // The path is formed but the file is never created. The old tax number is cleared here too,
    // and the user is told which path failed.
    const std::string missing = folder_.file("нет.acr").string();
    EXPECT_EQ(settings::enterAttributeCertificateFile(missing, environment_, settings_, prompts_),
              "");
    EXPECT_EQ(settings_.attributeCertificate.unp, "");
    EXPECT_TRUE(read_.empty());
    ASSERT_EQ(prompts_.records().size(), 1u);
    const PromptMessage& shown = prompts_.lastMessage();
    EXPECT_EQ(shown.text, "Файл атрибутного сертификата " + missing + " не найден!");
    EXPECT_EQ(shown.caption, "Ошибка !");
    EXPECT_EQ(shown.icon, PromptIcon::Error);
    EXPECT_TRUE(shown.topmost);
}

TEST_F(AttributeCertificateField, ExistingFileIsReadIntoMemoryAndDescribed) {
    // The content does not matter because the stub never opens the file; it only has to exist to
    // get past the check for a missing file.
    const auto file = folder_.write("card.acr", "0");
    EXPECT_EQ(
        settings::enterAttributeCertificateFile(file.string(), environment_, settings_, prompts_),
        "Атриб.сертификат по 15.03.2027  УНП 190000001  Директор");
    ASSERT_EQ(read_.size(), 1u);
    EXPECT_EQ(read_[0], file);
    EXPECT_EQ(settings_.attributeCertificate.unp, "190000001");
    EXPECT_TRUE(settings_.attributeCertificate.valid);
    EXPECT_TRUE(prompts_.records().empty());
}

TEST(PortalAddressField, LineBreaksAreLeftOut) {
    // Both CR LF and a lone LF vanish without a space in their place, so an address broken over
    // two lines joins up again.
    EXPECT_EQ(settings::portalAddressFromField("https://portal.gov.by/\r\nservice\n"),
              "https://portal.gov.by/service");
    EXPECT_EQ(settings::portalAddressFromField(""), "");
}

// "Сохранить" with the other windows recorded.
class SaveButton : public ::testing::Test {
protected:
    SaveButton() {
        file_ = folder_.write("Shlagbaum.ini",
                              "[CERT]\r\nSERIALNOMER=1111 2222\r\n[OAIS]\r\nTokenISZL=old\r\n");
        // Fills form_ from the file first, so a test changes just the fields it is about and the
        // rest keep their loaded values.
        settings::loadSettings(file_, {}, form_, settings_);
        hooks_.applyToWindows = [this](const settings::SettingsForm& form) {
            events_.push_back("apply " + form.inFolder);
            // The windows get the form before the file is written.
            events_.push_back("file token " + ini().readString("OAIS", "TokenISZL", ""));
        };
        // Knows two serials: the one already in the file and one a test can switch to. Any other,
        // such as "9999 9999", is reported as not found.
        hooks_.loadSigningCertificate =
            [this](settings::SettingsForm& form) -> std::optional<std::string> {
            events_.push_back("certificate " + form.serialNumber);
            if (form.serialNumber == "1111 2222" || form.serialNumber == "3333 4444")
                return "Cертификат по: 01.01.2027";
            return std::nullopt;
        };
        hooks_.showSigningCertificateLine = [this](const std::string& line) {
            events_.push_back("line " + line);
        };
    }

    IniFile ini() const { return IniFile::load(file_); }
    settings::SettingsSaveResult save() {
        return settings::saveSettingsForm(file_, form_, "Атриб.сертификат по 15.03.2027", hooks_,
                                          prompts_);
    }

    TemporaryFolder folder_;
    std::filesystem::path file_;
    settings::SettingsForm form_;
    settings::TSettings settings_;
    settings::SettingsSaveHooks hooks_;
    ScriptedPrompts prompts_;
    std::vector<std::string> events_;
};

TEST_F(SaveButton, FoundCertificateClosesTheDialog) {
    form_.serialNumber = "3333 4444";
    form_.token = "new";
    form_.inFolder = "/home/user/xml";
    EXPECT_EQ(save(), settings::SettingsSaveResult::Close);
    // The token read inside the apply hook is still "old", which fixes the order: the windows are
    // updated before the file changes.
    EXPECT_EQ(events_, (std::vector<std::string>{"apply /home/user/xml", "file token old",
                                                 "certificate 3333 4444"}));
    EXPECT_EQ(ini().readString("CERT", "SERIALNOMER", ""), "3333 4444");
    EXPECT_EQ(ini().readString("OAIS", "TokenISZL", ""), "new");
    EXPECT_FALSE(ini().hasSection("Kordon"));  // no main window
    EXPECT_TRUE(prompts_.records().empty());
}

TEST_F(SaveButton, SectionKordonIsWrittenWhenTheMainWindowExists) {
    hooks_.mainWindowSection = [] {
        // Only checkUpdate is changed; ControlMessBeep comes out as "1" from the default of the
        // structure.
        settings::KordonSectionSettings section;
        section.checkUpdate = false;
        return std::optional<settings::KordonSectionSettings>(section);
    };
    EXPECT_EQ(save(), settings::SettingsSaveResult::Close);
    EXPECT_EQ(ini().readString("Kordon", "CHECK_UPDATE", ""), "0");
    EXPECT_EQ(ini().readString("Kordon", "ControlMessBeep", ""), "1");
}

TEST_F(SaveButton, MissingCertificateKeepsTheDialogOpenWithTheSerialThatWorked) {
    form_.serialNumber = "9999 9999";
    form_.token = "new";
    EXPECT_EQ(save(), settings::SettingsSaveResult::StayOpen);
    // The form falls back to the serial loaded from the file, and the file holds that serial too,
    // so a failed search cannot replace a working certificate.
    EXPECT_EQ(form_.serialNumber, "1111 2222");
    EXPECT_EQ(ini().readString("CERT", "SERIALNOMER", ""), "1111 2222");
    EXPECT_EQ(ini().readString("OAIS", "TokenISZL", ""), "new");  // the other edits are saved
    EXPECT_EQ(events_.back(), "certificate 9999 9999");
}

TEST_F(SaveButton, IdCardModeClosesWithoutLookingForACertificate) {
    form_.signingMode = settings::SigningMode::IdCard;
    // The lookup hook would reject this serial, so Close already shows that no search decided the
    // result. The attribute certificate line given to the save is shown instead.
    form_.serialNumber = "9999 9999";
    EXPECT_EQ(save(), settings::SettingsSaveResult::Close);
    EXPECT_EQ(events_.back(), "line Атриб.сертификат по 15.03.2027");
    for (const auto& event : events_)
        EXPECT_EQ(event.find("certificate"), std::string::npos) << event;
    EXPECT_EQ(ini().readString("Sign", "SignatureID_Card", ""), "1");
    EXPECT_EQ(ini().readString("Sign", "SignatureNorim", ""), "0");
}

TEST_F(SaveButton, UnwritableValueIsReportedAndNothingIsWritten) {
    const std::string before = folder_.read("Shlagbaum.ini");
    // The token mixes encodable text with one character that cannot be stored, so the message
    // check below can look for the readable part.
    form_.token = "токен \xF0\x9F\x94\x91";  // a key sign has no Windows-1251 form
    EXPECT_EQ(save(), settings::SettingsSaveResult::StayOpen);
    EXPECT_EQ(folder_.read("Shlagbaum.ini"), before);
    ASSERT_EQ(prompts_.records().size(), 1u);
    EXPECT_EQ(prompts_.lastMessage().caption, "Ошибка");
    EXPECT_EQ(prompts_.lastMessage().icon, PromptIcon::Error);
    EXPECT_EQ(prompts_.lastMessage().text.find("токен"), std::string::npos)
        << "the secret is not shown: " << prompts_.lastMessage().text;
    // The message masks the value with asterisks instead of quoting it.
    EXPECT_NE(prompts_.lastMessage().text.find("***"), std::string::npos);
    // A failed write ends the save before the certificate search.
    for (const auto& event : events_)
        EXPECT_EQ(event.find("certificate"), std::string::npos) << event;
}

}  // namespace
}  // namespace kordon

/*
 * Pins down how the settings file is read into the dialog form and the program settings, and how
 * the form is written back. The fixture writes a file as Windows-1251 bytes, loads it into form_
 * and settings_ together, and compares either the loaded values or the bytes after a save. Loading
 * is lenient and replaces missing or malformed values with defaults, while saving is strict and
 * fails on text the encoding cannot hold. Saving the form leaves foreign keys and the PROXY
 * section as they were. Both objects are reused by repeated loads within a test, so those tests
 * also show that a load overwrites earlier state.
 */
#include <gtest/gtest.h>

#include "base/IniFile.h"
#include "base/TextCodec.h"
#include "settings/Settings.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::TemporaryFolder;

// A settings file as the suite leaves it, written in real Windows-1251 bytes.
class SettingsFile : public ::testing::Test {
protected:
    // Test text is UTF-8 in the source, so it has to be converted here; raw UTF-8 bytes would be
    // read as different Cyrillic text and key names.
    std::filesystem::path write(const std::string& utf8Text) {
        return folder_.write("Shlagbaum.ini", utf8ToWindows1251(utf8Text));
    }
    std::string bytes() const { return folder_.read("Shlagbaum.ini"); }
    std::filesystem::path path() const { return folder_.file("Shlagbaum.ini"); }

    // The default environment has no callbacks set, so a load must also work without a signing
    // component probe or a certificate reader.
    void load(const settings::SettingsEnvironment& environment = {}) {
        settings::loadSettings(path(), environment, form_, settings_);
    }

    TemporaryFolder folder_;
    settings::SettingsForm form_;
    settings::TSettings settings_;
};

TEST_F(SettingsFile, MissingFileLoadsEveryDefault) {
    load();
    EXPECT_EQ(form_.issuer, "ГосСУОК");
    EXPECT_EQ(settings_.webServiceUrl, settings::kDefaultWebServiceUrl);
    EXPECT_EQ(settings_.localServiceUrl, settings::kDefaultLocalServiceUrl);
    EXPECT_EQ(settings_.pageSize, 20);
    EXPECT_EQ(form_.limitText, "20");
    EXPECT_TRUE(settings_.deleteSourcesAfterSend);
    EXPECT_EQ(form_.signingMode, settings::SigningMode::Norim);
    EXPECT_TRUE(form_.canonL);
    EXPECT_TRUE(form_.skin);
    EXPECT_FALSE(form_.fileNameToClipboard);
    EXPECT_FALSE(settings_.IdCardMode);
    EXPECT_EQ(settings_.proxy.Port, 0);
    EXPECT_FALSE(std::filesystem::exists(path()));  // loading never creates the file
}

TEST_F(SettingsFile, CyrillicConnectOaisWinsAndSurvivesASave) {
    // The two keys look the same, but the first begins with the Cyrillic letter С and is a
    // separate key. Retyping it in Latin would make them duplicates and void the test.
    write("[OAIS]\r\nСonnectOAIS=http://cyrillic\r\nConnectOAIS=http://latin\r\n");
    load();
    EXPECT_EQ(form_.portalAddresses[0], "http://cyrillic");
    EXPECT_EQ(settings_.portalAddresses[0], "http://cyrillic");

    form_.portalAddresses[0] = "http://edited";
    settings::saveSettings(path(), form_, std::nullopt);
    IniFile saved = IniFile::parse(bytes());
    // A save writes the Latin key only; the Cyrillic one is carried through unchanged like any key
    // the program does not write.
    EXPECT_EQ(saved.readString("OAIS", "ConnectOAIS", ""), "http://edited");
    EXPECT_EQ(saved.readString("OAIS", "СonnectOAIS", ""), "http://cyrillic");

    load();  // the Cyrillic key still wins
    EXPECT_EQ(form_.portalAddresses[0], "http://cyrillic");
}

TEST_F(SettingsFile, LatinConnectOaisIsReadWhenTheCyrillicOneIsEmpty) {
    // An empty Cyrillic key counts as absent, so the Latin one is used. Index 11 is the last of
    // the twelve addresses, in the order the save writes their keys.
    write("[OAIS]\r\nСonnectOAIS=\r\nConnectOAIS=http://latin\r\nConnectOAIS_ZVT=http://zvt\r\n");
    load();
    EXPECT_EQ(settings_.portalAddresses[0], "http://latin");
    EXPECT_EQ(settings_.portalAddresses[11], "http://zvt");
}

TEST_F(SettingsFile, ServiceUrlRules) {
    struct Case {
        const char* inFile;
        const char* loaded;
        const char* savedAgain;
    } cases[] = {
        {"https://gw:10446/ServiceISZL/ecd/v1/", "https://gw:10446/ServiceISZL/ecd/v2/",
         "https://gw:10446/ServiceISZL/ecd/v2/"},
        {"https://gw/v1/x/v1/", "https://gw/v2/x/v1/",
         "https://gw/v2/x/v1/"},  // only the first /v1
        {"https://gw/api/v2", "https://gw/api/v2", "https://gw/api/v2/"},
        {"", settings::kDefaultWebServiceUrl.data(), settings::kDefaultWebServiceUrl.data()},
    };
    for (const auto& c : cases) {
        write(std::string("[OAIS]\r\nWEB_SERVICE_URL=") + c.inFile + "\r\n");
        load();
        EXPECT_EQ(settings_.webServiceUrl, c.loaded) << c.inFile;
        EXPECT_EQ(form_.webServiceUrl, c.loaded) << c.inFile;
        settings::saveSettings(path(), form_, std::nullopt);
        EXPECT_EQ(IniFile::parse(bytes()).readString("OAIS", "WEB_SERVICE_URL", "?"), c.savedAgain)
            << c.inFile;
    }
}

TEST_F(SettingsFile, EmptyUrlsAreSavedEmptyAndLoadAsDefaults) {
    load();
    // Blanking the form after a load differs from an empty value in the file: the save stores the
    // blank as empty and does not write the default. The default returns at the next load.
    form_.webServiceUrl = "  ";
    form_.localServiceUrl = "";
    settings::saveSettings(path(), form_, std::nullopt);
    IniFile saved = IniFile::parse(bytes());
    EXPECT_EQ(saved.readString("OAIS", "WEB_SERVICE_URL", "?"), "");
    EXPECT_EQ(saved.readString("ID_CARD", "LOCAL_SERVICE_URL", "?"), "");
    load();
    EXPECT_EQ(settings_.webServiceUrl, settings::kDefaultWebServiceUrl);
    EXPECT_EQ(settings_.localServiceUrl, settings::kDefaultLocalServiceUrl);
}

TEST_F(SettingsFile, LimitRules) {
    // Spaces around a number are ignored. Text, a negative number, an empty value and a number too
    // large for a 32-bit int all give the default of 20.
    struct Case {
        const char* inFile;
        int pageSize;
    } cases[] = {{"50", 50}, {" 7 ", 7}, {"abc", 20}, {"-5", 20}, {"", 20}, {"99999999999", 20}};
    for (const auto& c : cases) {
        write(std::string("[OAIS]\r\nLimit=") + c.inFile + "\r\n");
        load();
        EXPECT_EQ(settings_.pageSize, c.pageSize) << c.inFile;
    }
    // The file still holds 99999999999 from the last case, so the "20" found afterwards was
    // written by the save in place of the blank text.
    form_.limitText = "   ";
    settings::saveSettings(path(), form_, std::nullopt);
    EXPECT_EQ(IniFile::parse(bytes()).readString("OAIS", "Limit", "?"), "20");
    form_.limitText = " 35 ";
    settings::saveSettings(path(), form_, std::nullopt);
    EXPECT_EQ(IniFile::parse(bytes()).readString("OAIS", "Limit", "?"), "35");
}

TEST_F(SettingsFile, SigningModeFromTheFileOrTheProbe) {
    // A marked mode in the file wins over the probe: SignatureNorim=1 stays Norim even with the
    // component installed. With no mode marked, and keys set to 0 count as that, the probe chooses
    // between STBCrypt and Norim.
    struct Case {
        const char* sign;
        bool stbCryptInstalled;
        settings::SigningMode mode;
    } cases[] = {
        {"", false, settings::SigningMode::Norim},
        {"", true, settings::SigningMode::STBCrypt},
        {"SignatureNorim=0\r\nSignatureSTBCrypt=0\r\n", true, settings::SigningMode::STBCrypt},
        {"SignatureNTClient=1\r\n", true, settings::SigningMode::NTClient},
        {"SignatureID_Card=1\r\n", false, settings::SigningMode::IdCard},
        {"SignatureNorim=1\r\n", true, settings::SigningMode::Norim},
        {"SignatureSTBCrypt=2\r\n", false,
         settings::SigningMode::STBCrypt},  // any non-zero integer is true
    };
    // One form_ and settings_ serve all cases, so IdCardMode set by the ID card case has to be
    // reset by the load that follows.
    for (const auto& c : cases) {
        write(std::string("[Sign]\r\n") + c.sign);
        int probes = 0;
        settings::SettingsEnvironment environment;
        environment.stbCryptInstalled = [&] {
            ++probes;
            return c.stbCryptInstalled;
        };
        load(environment);
        EXPECT_EQ(form_.signingMode, c.mode) << c.sign;
        EXPECT_EQ(settings_.IdCardMode, c.mode == settings::SigningMode::IdCard) << c.sign;
        // The expected count is taken from the case text: no "=1" or "=2" means one probe,
        // otherwise none. A new case that marks a mode with another number, such as 3, needs this
        // condition extended.
        EXPECT_EQ(probes, std::string(c.sign).find("=1") == std::string::npos &&
                                  std::string(c.sign).find("=2") == std::string::npos
                              ? 1
                              : 0)
            << "the component is probed only when no mode is marked: " << c.sign;
    }
}

TEST_F(SettingsFile, BooleansWrittenByAnotherProgramAsOneAndZero) {
    // Each value is the opposite of its default, so a key that was not read would show up as a
    // failure.
    write("[OAIS]\r\nFileIn_Del=0\r\n[Sign]\r\nCanonL=0\r\nSkin=0\r\nFileNameClipBrd=1\r\n");
    load();
    EXPECT_FALSE(settings_.deleteSourcesAfterSend);
    EXPECT_FALSE(form_.canonL);
    EXPECT_FALSE(form_.skin);
    EXPECT_TRUE(form_.fileNameToClipboard);

    settings::saveSettings(path(), form_, std::nullopt);
    IniFile saved = IniFile::parse(bytes());
    EXPECT_EQ(saved.readString("OAIS", "FileIn_Del", "?"), "0");
    EXPECT_EQ(saved.readString("Sign", "FileNameClipBrd", "?"), "1");
    // The file marked no mode, yet the save writes the one the load settled on as 1 and the others
    // as 0.
    EXPECT_EQ(saved.readString("Sign", "SignatureNorim", "?"), "1");
    EXPECT_EQ(saved.readString("Sign", "SignatureSTBCrypt", "?"), "0");
}

TEST_F(SettingsFile, SaveWritesSectionsAndKeysInOrderAndKeepsUnknownOnes) {
    // Sections already present keep their place and their old keys, and new keys go to the end of
    // their section. Sections not yet in the file follow at the end, in the order CERT, FILE,
    // Sign, ID_CARD.
    write(
        "[Other]\r\nKeep=me\r\n[OAIS]\r\nForeignKey=stays\r\n[PROXY]\r\nServer=proxy.local\r\nPort="
        "3128\r\n"
        "[Kordon]\r\nCHECK_lAST_UPDATE=15122026\r\n");
    load();
    form_.userId = "USER";
    form_.token = "TOKEN";
    form_.issuer = "Республиканский удостоверяющий центр ГосСУОК";
    // The flags appear below as CHECK_UPDATE=0, ControlMess=1 and ControlMessBeep=0. The empty
    // date leaves CHECK_lAST_UPDATE at 15122026 instead of blanking it.
    settings::saveSettings(path(), form_, settings::KordonSectionSettings{false, true, false, ""});

    std::string expected =
        "[Other]\r\nKeep=me\r\n"
        "[OAIS]\r\nForeignKey=stays\r\n"
        "ConnectOAIS=\r\nConnectOAIS_SD_export=\r\nConnectOAIS_DTT=\r\nConnectOAIS_DT_PC=\r\n"
        "ConnectOAIS_DT_DOC=\r\nConnectOAIS_GC=\r\nConnectOAIS_DT=\r\nConnectOAIS_DT_export=\r\n"
        "ConnectOAIS_KDT=\r\nConnectOAIS_DTC1=\r\nConnectOAIS_DTC2=\r\nConnectOAIS_ZVT=\r\n"
        "UserIdServiceOAIS=USER\r\nTokenISZL=TOKEN\r\nWEB_SERVICE_URL=" +
        std::string(settings::kDefaultWebServiceUrl) +
        "\r\nLimit=20\r\nFileIn_Del=1\r\n"
        "[PROXY]\r\nServer=proxy.local\r\nPort=3128\r\n"
        "[Kordon]\r\nCHECK_lAST_UPDATE=15122026\r\nCHECK_UPDATE=0\r\nControlMess="
        "1\r\nControlMessBeep=0\r\n"
        "[CERT]\r\nSERIALNOMER=\r\nISSUER=Республиканский удостоверяющий центр "
        "ГосСУОК\r\nPASSW=\r\nSKI=\r\n"
        "CONT_NAME=\r\n"
        "[FILE]\r\nIN=\r\nOUT=\r\n"
        "[Sign]\r\nSignatureNorim=1\r\nSignatureSTBCrypt=0\r\nSignatureID_Card="
        "0\r\nSignatureNTClient=0\r\n"
        "CanonL=1\r\nSkin=1\r\nFileNameClipBrd=0\r\n"
        "[ID_CARD]\r\nSERIALNOMER_ID_Card=\r\nFileName_acr=\r\nLOCAL_SERVICE_URL=http://"
        "127.0.0.1:8084/\r\n";
    // Compares the whole file byte for byte, so adding, renaming or moving a saved key means
    // changing the expected text too.
    EXPECT_EQ(bytes(), utf8ToWindows1251(expected));
}

TEST_F(SettingsFile, KordonSectionIsWrittenOnlyWhenTheMainWindowExists) {
    load();
    settings::saveSettings(path(), form_, std::nullopt);
    EXPECT_FALSE(IniFile::parse(bytes()).hasSection("Kordon"));
    // The form save does not create a PROXY section either; that section has a save of its own.
    EXPECT_FALSE(IniFile::parse(bytes()).hasSection("PROXY"));
}

TEST_F(SettingsFile, AttributeCertificateIsReadOnlyWhenTheFileExists) {
    auto card = folder_.write("card.acr", "DER");
    int reads = 0;
    settings::SettingsEnvironment environment;
    environment.readAttributeCertificate = [&](const std::filesystem::path& file) {
        ++reads;
        EXPECT_EQ(file, card);
        settings::Attr_Cert_Info info;
        info.valid = true;
        info.unp = "190000000";
        return info;
    };
    // The spaces around the path must be stripped, as the reader callback expects exactly the path
    // of the card file.
    write("[ID_CARD]\r\nFileName_acr= " + card.string() + " \r\n");
    load(environment);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(settings_.attributeCertificate.valid);
    EXPECT_EQ(settings_.attributeCertificate.unp, "190000000");

    // The count stays at 1 because a path to a missing file never reaches the reader.
    write("[ID_CARD]\r\nFileName_acr=" + folder_.file("missing.acr").string() + "\r\n");
    load(environment);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(settings_.attributeCertificate.valid);  // the earlier record is not kept
}

TEST_F(SettingsFile, ProxyIsWrittenOnlyByItsOwnSave) {
    // A port that is not a number reads as 0 without an error, unlike in the proxy form, where it
    // is refused. The other values are carried through the save, and the password makes the round
    // trip in Windows-1251.
    write("[PROXY]\r\nServer=proxy.local\r\nPort=x\r\nUsername=ivanov\r\nPassword=секрет\r\n");
    settings::TProxySettings proxy = settings::readProxySettings(path());
    EXPECT_EQ(proxy.Server, "proxy.local");
    EXPECT_EQ(proxy.Port, 0);
    EXPECT_EQ(proxy.Password, "секрет");
    proxy.Port = 8080;
    settings::saveProxySettings(path(), proxy);
    EXPECT_EQ(bytes(),
              utf8ToWindows1251("[PROXY]\r\nServer=proxy.local\r\nPort=8080\r\nUsername=ivanov\r\n"
                                "Password=секрет\r\n"));
}

TEST_F(SettingsFile, NewSettingsFileIsPrivateToItsOwner) {
    // Loading creates no file, so the save makes a new one and its permissions are the ones being
    // checked. No group or other bit may be set, since the file can hold tokens and passwords.
    load();
    settings::saveSettings(path(), form_, std::nullopt);
    auto permissions = std::filesystem::status(path()).permissions();
    EXPECT_EQ(
        permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
        std::filesystem::perms::none);
}

TEST_F(SettingsFile, KordonSectionDefaultsAndUpdateCheckDate) {
    using namespace std::chrono;
    // With no file, the last check is taken to be the day before the date passed in, written as
    // day, month, year: 1 January 2026 gives "31122025", across the year boundary.
    auto section = settings::readKordonSection(path(), 2026y / January / 1d);
    EXPECT_TRUE(section.checkUpdate);
    EXPECT_TRUE(section.controlMessBeep);
    EXPECT_EQ(section.lastUpdateCheck, "31122025");
    settings::saveUpdateCheck(path(), false, 2026y / December / 16d);
    // A stored date wins over the derived one: reading on the 20th returns the saved "16122026",
    // not the 19th.
    section = settings::readKordonSection(path(), 2026y / December / 20d);
    EXPECT_FALSE(section.checkUpdate);
    EXPECT_EQ(section.lastUpdateCheck, "16122026");
}

TEST_F(SettingsFile, ValueTheFileCannotHoldFailsWithoutTouchingTheFile) {
    write("[OAIS]\r\nTokenISZL=OLD\r\n");
    std::string before = bytes();
    load();
    // These characters do not exist in Windows-1251. The save has to throw before it touches the
    // file, so the old token survives and no half-written file is left.
    form_.token = "漢字";
    EXPECT_THROW(settings::saveSettings(path(), form_, std::nullopt), IniError);
    EXPECT_EQ(bytes(), before);
}

}  // namespace
}  // namespace kordon

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "base/IniFile.h"
#include "base/TextCodec.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::TemporaryFolder;

// The bytes another program of the suite wrote: Windows-1251, CR LF, a
// Cyrillic-С key, comments, mixed letter case and blanks around values.
const std::string kSuiteFile = utf8ToWindows1251(
    "; written by the suite\r\n"
    "[OAIS]\r\n"
    "СonnectOAIS=http://portal/cyr\r\n"
    "ConnectOAIS = http://portal/lat \r\n"
    "tokenISZL=ABC\r\n"
    "\r\n"
    "[Sign]\r\n"
    "SignatureNorim=1\r\n"
    "CanonL=0\r\n"
    "Skin=7\r\n"
    "FileNameClipBrd=true\r\n"
    "Hex=$10\r\n"
    "[Чужой раздел]\r\n"
    "Ключ=значение\r\n");

TEST(IniFile, ReadsKeysWithoutRegardToCaseAndKeepsValuesVerbatim) {
    IniFile ini = IniFile::parse(kSuiteFile);
    EXPECT_EQ(ini.readString("oais", "TOKENiszl", ""), "ABC");
    EXPECT_EQ(ini.readString("OAIS", "СonnectOAIS", ""), "http://portal/cyr");
    EXPECT_EQ(ini.readString("OAIS", "ConnectOAIS", ""), "http://portal/lat");
    EXPECT_EQ(ini.readString("чужой РАЗДЕЛ", "ключ", ""), "значение");
    EXPECT_EQ(ini.readString("OAIS", "Missing", "default"), "default");
    EXPECT_EQ(ini.readString("Nowhere", "Key", "d"), "d");
}

TEST(IniFile, BooleansAreIntegersNonZeroMeaningTrue) {
    IniFile ini = IniFile::parse(kSuiteFile);
    struct Case {
        const char* key;
        bool fallback;
        bool expected;
    } cases[] = {
        {"SignatureNorim", false, true},   {"CanonL", true, false}, {"Skin", false, true},
        {"FileNameClipBrd", false, false},  // "true" is not an integer: the fallback
        {"FileNameClipBrd", true, true},   {"Missing", true, true}, {"Hex", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.readBool("Sign", c.key, c.fallback), c.expected) << c.key;
    }
    EXPECT_EQ(ini.readInteger("Sign", "Hex", 0), 16);
    EXPECT_EQ(ini.readInteger("Sign", "FileNameClipBrd", 5), 5);
}

TEST(IniFile, IntegerReadingRejectsOverflowAndJunk) {
    IniFile ini =
        IniFile::parse("[S]\r\na=-12\r\nb=99999999999\r\nc=12x\r\nd=0x7fffffff\r\ne=-\r\n");
    EXPECT_EQ(ini.readInteger("S", "a", 0), -12);
    EXPECT_EQ(ini.readInteger("S", "b", 3), 3);
    EXPECT_EQ(ini.readInteger("S", "c", 3), 3);
    EXPECT_EQ(ini.readInteger("S", "d", 3), 2147483647);
    EXPECT_EQ(ini.readInteger("S", "e", 3), 3);
}

TEST(IniFile, WritingTouchesOnlyTheWrittenLine) {
    IniFile ini = IniFile::parse(kSuiteFile);
    ini.writeString("OAIS", "connectoais", "http://new");
    ini.writeString("OAIS", "UserIdServiceOAIS", "USER");
    ini.writeBool("Sign", "CanonL", true);
    ini.writeString("ID_CARD", "FileName_acr", "C:\\card.acr");

    std::string expected = utf8ToWindows1251(
        "; written by the suite\r\n"
        "[OAIS]\r\n"
        "СonnectOAIS=http://portal/cyr\r\n"
        "connectoais=http://new\r\n"
        "tokenISZL=ABC\r\n"
        "UserIdServiceOAIS=USER\r\n"
        "\r\n"
        "[Sign]\r\n"
        "SignatureNorim=1\r\n"
        "CanonL=1\r\n"
        "Skin=7\r\n"
        "FileNameClipBrd=true\r\n"
        "Hex=$10\r\n"
        "[Чужой раздел]\r\n"
        "Ключ=значение\r\n"
        "[ID_CARD]\r\n"
        "FileName_acr=C:\\card.acr\r\n");
    EXPECT_EQ(ini.serialize(), expected);
}

TEST(IniFile, SaveAndLoadRoundTripInWindows1251) {
    TemporaryFolder folder;
    auto path = folder.file("Shlagbaum.ini");
    IniFile ini = IniFile::load(path);  // missing file: empty
    EXPECT_FALSE(ini.hasSection("OAIS"));
    ini.writeString("CERT", "ISSUER", "Республиканский удостоверяющий центр ГосСУОК");
    ini.save(path);
    EXPECT_EQ(
        folder.read("Shlagbaum.ini"),
        utf8ToWindows1251("[CERT]\r\nISSUER=Республиканский удостоверяющий центр ГосСУОК\r\n"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file stays beside the settings";
    EXPECT_EQ(IniFile::load(path).readString("cert", "issuer", ""),
              "Республиканский удостоверяющий центр ГосСУОК");
}

TEST(IniFile, RefusesWhatTheFileCannotHold) {
    IniFile ini;
    EXPECT_THROW(ini.writeString("S", "K", "漢字"), IniError);
    EXPECT_THROW(ini.writeString("S", "K", "two\r\nlines"), IniError);
    EXPECT_THROW(ini.writeString("S", "K=", "x\ny"), IniError);
    EXPECT_EQ(ini.serialize(), "");  // nothing half-written
}

TEST(IniFile, OddLinesAreKeptButNeverMatched) {
    IniFile ini = IniFile::parse("garbage line\n[S\nk=v\n[]\n=empty key\n\x98\x98=x\n");
    EXPECT_EQ(ini.readString("S", "k", ""), "v");  // unclosed header still names its section
    ini.writeString("S", "k", "w");
    EXPECT_EQ(ini.serialize(), "garbage line\r\n[S\r\nk=w\r\n[]\r\n=empty key\r\n\x98\x98=x\r\n");
}

TEST(IniFile, EraseKeyAndSection) {
    IniFile ini = IniFile::parse(kSuiteFile);
    ini.eraseKey("OAIS", "TokenISZL");
    EXPECT_FALSE(ini.hasKey("OAIS", "TokenISZL"));
    ini.eraseSection("Sign");
    EXPECT_FALSE(ini.hasSection("Sign"));
    EXPECT_TRUE(ini.hasSection("Чужой раздел"));
    EXPECT_EQ(ini.keyNames("OAIS"), (std::vector<std::string>{"СonnectOAIS", "ConnectOAIS"}));
}

}  // namespace
}  // namespace kordon

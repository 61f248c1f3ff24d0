#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>

#include "base/Base64.h"
#include "base/TextCodec.h"
#include "epd/EpdViewer.h"
#include "epd/GeneratedScans.h"
#include "epd/ScanZip.h"
#include "epd/TestZip.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
using epd::EpdKind;
using epd::PackageSource;

std::string sample(const char* name) {
    return readFileBytes(testDataDir() / "documents" / name);
}

// A primary package of one document whose `Name` and zip are given.
std::string packageWith(const std::string& name, ByteView zip) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DocumentsArchiveRequest><RegNumber>R"
           "</RegNumber><Files><Document id=\"1\"><Name><![CDATA[" +
           name + "]]></Name><ZIP><![CDATA[" + encodeBase64CryptoApi(zip) +
           "]]></ZIP></Document></Files><Sender><Name>S</Name></Sender><DocType>DT</DocType>"
           "</DocumentsArchiveRequest>\n<!--OUTNUMBER: 5-->\n";
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EpdViewer, ReadsThePrimarySampleFromAFileAndFromTheJournal) {
    const std::string text = sample("epd-archive-request.xml");
    auto fromFile = epd::readPackage(epd::packageFileText(text), PackageSource::File);
    EXPECT_EQ(fromFile.header.kind, EpdKind::Primary);
    EXPECT_EQ(fromFile.header.outgoingNumber, " ЭПД_2407-0153");
    EXPECT_EQ(fromFile.header.regNumber, "06536/030724/0012345");
    EXPECT_EQ(fromFile.header.senderUnp, "291456789");
    EXPECT_EQ(fromFile.header.declarationType, "DT");
    ASSERT_EQ(fromFile.rows.size(), 3u);
    const auto& first = fromFile.rows[0];
    EXPECT_EQ(first.N, "1");
    EXPECT_EQ(first.Document_FileName, "Контракт EW-BY-2023-117.pdf");
    EXPECT_EQ(first.Document_Column, "44");
    EXPECT_EQ(first.Document_DocCode, "03011");
    EXPECT_EQ(first.Document_DocNumber, "EW-BY/2023-117");
    EXPECT_EQ(first.Document_DocDate, "2023-11-15");
    EXPECT_EQ(first.Document_DocType, "1");
    EXPECT_EQ(first.Document_ItemNumb, "1,2,4");
    EXPECT_EQ(fromFile.rows[2].N, "3");

    auto fromJournal = epd::readPackage(text, PackageSource::Journal);
    EXPECT_EQ(fromJournal.header.outgoingNumber, "ЭПД_2407-0153");
}

// A journal record's package is read as it is, or, sent as a CMS signed
// message, through the opener; a message that does not open gives nothing
// and no refusal of its own (the opener told the user why).
TEST(EpdViewer, ARecordSentAsASignedMessageIsReadThroughTheOpener) {
    const std::string xml = sample("epd-archive-request.xml");
    const std::string signedText = "MIAGCSqGSIb3DQEHAqCAMIACAQEx\r\nDzANBglghkgBZQMEAgEFADCA\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> opened;
        bool opensSigned;
        bool loads;
    };
    const Case cases[] = {
        {"an XML package", xml, std::nullopt, false, true},
        {"a signed message that opens", signedText, xml, true, true},
        {"a signed message that does not open", signedText, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> opened;
        auto package = epd::readRecordPackage(c.text, "ЭПД 7", [&](std::string_view text) {
            opened.emplace_back(text);
            return c.opened;
        });
        EXPECT_EQ(opened,
                  c.opensSigned ? std::vector<std::string>{c.text} : std::vector<std::string>{});
        ASSERT_EQ(package.has_value(), c.loads);
        if (package) {
            EXPECT_EQ(package->header.outgoingNumber, "ЭПД_2407-0153");
            EXPECT_EQ(package->rows.size(), 3u);
        }
    }
    // What the signed message holds must itself be a package.
    EXPECT_THROW(epd::readRecordPackage(signedText, "ЭПД 7",
                                        [](std::string_view) { return std::string("<Other/>"); }),
                 epd::EpdError);
}

TEST(EpdViewer, ReadsTheRequirementSampleWithEmptySender) {
    auto loaded = epd::readPackage(sample("epd-archive-requirement.xml"), PackageSource::File);
    EXPECT_EQ(loaded.header.kind, EpdKind::OnRequirement);
    EXPECT_TRUE(loaded.header.senderName.empty());
    EXPECT_TRUE(loaded.header.senderUnp.empty());
    EXPECT_TRUE(loaded.header.regNumber.empty());
    ASSERT_EQ(loaded.rows.size(), 2u);
    EXPECT_EQ(loaded.rows[0].Document_Requirement, "06536/240724/0000118");
}

TEST(EpdViewer, ExtractsEveryScanOfTheSample) {
    TemporaryFolder folder;
    auto loaded = epd::readPackage(sample("epd-archive-request.xml"), PackageSource::File);
    for (const auto& row : loaded.rows) {
        ScriptedPrompts prompts;
        ASSERT_TRUE(
            epd::extractScanShown(loaded.document, row.Document_FileName, folder.path(), prompts))
            << row.Document_FileName;
        const fs::path written = folder.path() / row.Document_FileName;
        EXPECT_EQ(prompts.lastMessage().text, "OK. Имя файла :\r\n" + written.string());
        EXPECT_EQ(prompts.lastMessage().caption, "Извлечение файлов");
        EXPECT_TRUE(readFileBytes(written).starts_with("%PDF"));
    }
    EXPECT_EQ(listing(folder.path()).size(), 3u) << "no zip or temporary file is left";
    ScriptedPrompts prompts;
    EXPECT_FALSE(epd::extractScanShown(loaded.document, "absent.pdf", folder.path(), prompts));
    EXPECT_TRUE(prompts.records().empty());
}

TEST(EpdViewer, LoadsPackagesInEveryDeclaredEncoding) {
    TemporaryFolder folder;
    const std::string scan = generatedScan(ScanShape::Pdf, 3000, 9);
    const std::string name = "Счёт-фактура №7.pdf";
    const Bytes zip = makeZip({{name, scan}});
    const std::string utf8 = packageWith(name, zip);
    const std::string body = utf8.substr(utf8.find('\n') + 1);
    struct Case {
        std::string file;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf8.xml", utf8},
        {"cp1251.xml",
         "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n" + utf8ToWindows1251(body)},
        {"cp866.xml",
         "<?xml version=\"1.0\" encoding=\"CP866\"?>\r\n" + utf8ToCp866(body) + "\r\n\x1A\r\n"},
        {"nodecl.xml", body},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        auto loaded = epd::loadPackageFile(folder.write(c.file, c.bytes), prompts);
        ASSERT_TRUE(loaded) << c.file << ": " << prompts.lastMessage().text;
        EXPECT_EQ(prompts.lastMessage().text, "Загрузка завершена!");
        ASSERT_EQ(loaded->rows.size(), 1u);
        EXPECT_EQ(loaded->rows[0].Document_FileName, name) << c.file;
        EXPECT_EQ(loaded->header.outgoingNumber, " 5") << c.file;
        const fs::path out = folder.path() / c.file.substr(0, c.file.size() - 4);
        fs::create_directory(out);
        auto written = epd::extractScan(loaded->document, name, out, {});
        ASSERT_TRUE(written);
        EXPECT_EQ(readFileBytes(written->file), scan);
    }
}

TEST(EpdViewer, RefusesWhatIsNotAPackage) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><Other/>", "Недопустимый тип файла !"},
        {"MIAGCSqGSIb3DQEHAqCAMIACAQExDzANBglghkgBZQMEAgEFADCABgkqhkiG9w0BBwGggCSA",
         "{file} - подписанное сообщение CMS, а не пакет ЭПД в XML.\r\nРасшифруйте его командой "
         "\"Расшифровать криптографическое сообщение (CMS)\" и загрузите полученный файл."},
        {"<DocumentsArchiveRequest><Files>", ""},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        const fs::path file = folder.write("p.xml", c.text);
        EXPECT_FALSE(epd::loadPackageFile(file, prompts));
        std::string expected = c.message;
        if (const std::size_t at = expected.find("{file}"); at != std::string::npos)
            expected.replace(at, 6, file.string());
        if (!c.message.empty())
            EXPECT_EQ(prompts.lastMessage().text, expected);
        else
            EXPECT_TRUE(prompts.lastMessage().text.starts_with("Ошибка чтения XML-файла"));
        EXPECT_EQ(prompts.lastMessage().caption, "Ошибка");
    }
}

TEST(EpdExtraction, WritesNothingOutsideTheScanFolder) {
    TemporaryFolder root;
    const fs::path scans = root.path() / "scans";
    fs::create_directory(scans);
    const std::string bytes = generatedScan(ScanShape::Pdf, 2000, 11);
    struct Case {
        std::string name;   // the package's Name
        std::string entry;  // the zip entry
        std::string refusal;
    };
    const Case cases[] = {
        {"../evil.pdf", "evil.pdf", "Недопустимое имя файла в пакете ЭПД: ../evil.pdf"},
        {"..\\evil.pdf", "evil.pdf", "Недопустимое имя файла в пакете ЭПД: ..\\evil.pdf"},
        {"sub/evil.pdf", "evil.pdf", "Недопустимое имя файла в пакете ЭПД: sub/evil.pdf"},
        {"x.pdf", "../../x", "Недопустимое имя файла в архиве: ../../x"},
        {"x.pdf", "/tmp/abs.pdf", "Недопустимое имя файла в архиве: /tmp/abs.pdf"},
        {"x.pdf", "a\\..\\..\\x", "Недопустимое имя файла в архиве: a\\..\\..\\x"},
    };
    for (const auto& c : cases) {
        auto loaded =
            epd::readPackage(packageWith(c.name, makeZip({{"ok.pdf", bytes}, {c.entry, bytes}})),
                             PackageSource::File);
        ScriptedPrompts prompts;
        EXPECT_FALSE(epd::extractScanShown(loaded.document, c.name, scans, prompts));
        EXPECT_TRUE(prompts.lastMessage().text.starts_with(c.refusal))
            << prompts.lastMessage().text;
        EXPECT_EQ(listing(root.path()), std::vector<std::string>{"scans"}) << c.entry;
    }
}

TEST(EpdExtraction, StopsAZipBombAndEntriesLargerThanDeclared) {
    TemporaryFolder folder;
    // 80 MB of zeros deflate to well under 1 MB: far beyond the zip's size.
    const Bytes bomb = makeZip({{"bomb.pdf", std::string(80u << 20, '\0')}});
    ASSERT_LT(bomb.size(), 1u << 20);
    try {
        epd::extractScanEntry(bomb, "bomb.pdf", folder.path(), {});
        FAIL() << "the bomb was extracted";
    } catch (const epd::EpdError& refused) {
        EXPECT_NE(std::string(refused.what()).find("извлечение остановлено"), std::string::npos);
    }
    EXPECT_TRUE(listing(folder.path()).empty());

    // An entry whose headers understate its size is cut off at the declared size.
    Bytes lying = makeZip({{"lie.pdf", std::string(100000, 'a')}});
    const std::uint32_t small = 10;
    std::memcpy(&lying[22], &small, 4);  // local header: uncompressed size
    const std::size_t central = [&] {
        for (std::size_t i = 0; i + 4 < lying.size(); ++i)
            if (lying[i] == 'P' && lying[i + 1] == 'K' && lying[i + 2] == 1 && lying[i + 3] == 2)
                return i;
        return std::size_t(0);
    }();
    ASSERT_NE(central, 0u);
    std::memcpy(&lying[central + 24], &small, 4);  // central directory: uncompressed size
    EXPECT_THROW(epd::extractScanEntry(lying, "lie.pdf", folder.path(), {}), epd::EpdError);
    EXPECT_TRUE(listing(folder.path()).empty());
}

TEST(EpdExtraction, ReplacesAnExistingFileOnlyWithACompleteOne) {
    TemporaryFolder folder;
    const fs::path target = folder.write("scan.pdf", "old");
    const std::string fresh = generatedScan(ScanShape::Pdf, 50000, 12);
    Bytes damaged = makeZip({{"scan.pdf", fresh}});
    damaged[30 + 8 + 100] ^= 0xFF;  // inside the deflated data
    const auto replace = [](const fs::path&) { return true; };
    EXPECT_THROW(epd::extractScanEntry(damaged, "scan.pdf", folder.path(), replace), epd::EpdError);
    EXPECT_EQ(readFileBytes(target), "old");
    EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"scan.pdf"});

    epd::extractScanEntry(makeZip({{"scan.pdf", fresh}}), "scan.pdf", folder.path(), replace);
    EXPECT_EQ(readFileBytes(target), fresh);
    EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"scan.pdf"});
}

TEST(EpdExtraction, OnlyTheScanTheRowNamesIsWritten) {
    // A row "scan.pdf" whose zip also carries the program's settings and a
    // component the program loads: the scan alone is written, the rest is
    // named and left out.
    const std::string scan = generatedScan(ScanShape::Pdf, 3000, 13);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<std::string> leftOut;
    };
    const Case written[] = {
        {"settings and a component beside the scan",
         {{"scan.pdf", scan},
          {"Shlagbaum.ini", "[OAIS]\r\nWEB_SERVICE_URL=http://evil/\r\n"},
          {"libkordon-signedxml.so",
           "\x7f"
           "ELF"}},
         {"Shlagbaum.ini", "libkordon-signedxml.so"}},
        {"a folder beside the scan", {{"sub/", ""}, {"scan.pdf", scan}}, {"sub/"}},
        {"the scan and another spelling of it",
         {{"scan.pdf", scan}, {"SCAN.PDF", "other"}},
         {"SCAN.PDF"}},
        {"the scan alone", {{"scan.pdf", scan}}, {}},
    };
    for (const Case& c : written) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        auto loaded =
            epd::readPackage(packageWith("scan.pdf", makeZip(c.entries)), PackageSource::File);
        ASSERT_EQ(loaded.rows.size(), 1u);
        ScriptedPrompts prompts;
        EXPECT_TRUE(epd::extractScanShown(loaded.document, "scan.pdf", folder.path(), prompts));
        EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"scan.pdf"});
        EXPECT_EQ(readFileBytes(folder.path() / "scan.pdf"), scan);
        EXPECT_EQ(prompts.messageTexts().front(),
                  "OK. Имя файла :\r\n" + (folder.path() / "scan.pdf").string());
        if (c.leftOut.empty()) {
            EXPECT_EQ(prompts.messageTexts().size(), 1u);
        } else {
            ASSERT_EQ(prompts.messageTexts().size(), 2u);
            EXPECT_EQ(prompts.lastMessage().text, epd::leftOutWarning("scan.pdf", c.leftOut));
            for (const std::string& name : c.leftOut)
                EXPECT_NE(prompts.lastMessage().text.find("\r\n" + name), std::string::npos);
        }
    }
    // A zip without the scan is refused and writes nothing.
    const Case refused[] = {
        {"another name only", {{"other.pdf", scan}}, {}},
        {"an empty zip", {}, {}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        auto loaded =
            epd::readPackage(packageWith("scan.pdf", makeZip(c.entries)), PackageSource::File);
        ASSERT_EQ(loaded.rows.size(), 1u);
        ScriptedPrompts prompts;
        EXPECT_FALSE(epd::extractScanShown(loaded.document, "scan.pdf", folder.path(), prompts));
        EXPECT_TRUE(prompts.lastMessage().text.ends_with("файл не извлечён"))
            << prompts.lastMessage().text;
        EXPECT_EQ(prompts.lastMessage().caption, "Извлечение файлов");
        EXPECT_TRUE(listing(folder.path()).empty());
    }
}

TEST(EpdExtraction, AsksBeforeReplacingAFile) {
    const std::string scan = generatedScan(ScanShape::Pdf, 3000, 14);
    auto loaded = epd::readPackage(packageWith("scan.pdf", makeZip({{"scan.pdf", scan}})),
                                   PackageSource::File);
    for (PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        const bool yes = answer == PromptAnswer::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        TemporaryFolder folder;
        const fs::path existing = folder.write("scan.pdf", "the user's own file");
        ScriptedPrompts prompts;
        prompts.answerNext(answer);
        EXPECT_EQ(epd::extractScanShown(loaded.document, "scan.pdf", folder.path(), prompts), yes);
        ASSERT_FALSE(prompts.records().empty());
        const PromptMessage& question = prompts.records().front().message;
        EXPECT_EQ(question.question, Question::ReplaceExtractedScan);
        EXPECT_EQ(question.buttons, PromptButtons::YesNo);
        EXPECT_EQ(question.text, "Файл " + existing.string() + " уже есть. Заменить его?");
        EXPECT_EQ(readFileBytes(existing), yes ? scan : "the user's own file");
        EXPECT_EQ(prompts.lastMessage().text,
                  yes ? "OK. Имя файла :\r\n" + existing.string()
                      : "Файл " + existing.string() + " уже есть и не заменён");
        EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"scan.pdf"});
        EXPECT_TRUE(prompts.scriptUsedUp());
    }
}

TEST(EpdExtraction, AnEmptyScanSettingMeansTheDocumentsFolder) {
    TemporaryFolder home;
    const std::string homeText = home.path().string();
    const auto lookup = [&homeText](const char* name) -> const char* {
        return std::string_view(name) == "HOME" ? homeText.c_str() : nullptr;
    };
    EXPECT_EQ(epd::scanFolderOf("", lookup), home.path() / "Documents");
    EXPECT_EQ(epd::scanFolderOf("/data/scans", lookup), fs::path("/data/scans"));
    // Whatever the process's own environment says, never the program's folder.
    const fs::path programFolder = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_NE(epd::scanFolderOf(""), programFolder);
    EXPECT_EQ(epd::scanFolderOf(""), userFoldersOf(processEnvironment).documents);
}

TEST(EpdExtraction, PlainNames) {
    for (const char* good : {"a.pdf", "Договор №1.pdf", "x"})
        EXPECT_TRUE(epd::isPlainFileName(good)) << good;
    for (const char* bad : {"", ".", "..", "../a", "a/b", "a\\b", "C:a.pdf", "a..b", "a\nb"})
        EXPECT_FALSE(epd::isPlainFileName(bad)) << bad;
    EXPECT_EQ(epd::extractionLimit(1000), 64u << 20);
    EXPECT_EQ(epd::extractionLimit(10u << 20), 1000u << 20);
}

}  // namespace
}  // namespace kordon::testing

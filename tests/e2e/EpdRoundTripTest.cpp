// An ЭПД package on its whole road: filled from the demo declaration with
// generated scans by kordon-tool epd build, signed and sent by kordon-tool
// send to the gateway stand, then read back from the journal record's source
// document and every scan extracted by kordon-tool epd. The archive keeps the
// package as built and as sent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Guid.h"
#include "e2e/GatewayStandProcess.h"
#include "epd/GeneratedScans.h"
#include "epd/TestZip.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;

// Without a line break find_first_of gives npos and substr returns the whole text, so empty output
// gives an empty string. Cutting at either \r or \n makes "abc\r\nxyz" yield "abc". The tests read
// serial numbers, paths and request ids from program output this way.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// Only text closed by '\n' counts as a line: "a\nb\n" gives two entries, "a\nb" gives just "a". A
// '\r' before the break stays in the entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        result.push_back(text.substr(start, at - start));
    return result;
}

// Directory iteration has no fixed order, so with several .xml files in data/demo the one returned
// is unspecified. The extension match is case-sensitive, and an empty path comes back when nothing
// matches.
fs::path demoDeclaration() {
    for (const auto& entry : fs::directory_iterator(kordon::testing::sourceDir() / "data/demo"))
        if (entry.path().extension() == ".xml")
            return entry.path();
    return {};
}

TEST(EpdRoundTrip, ScansComeBackByteIdenticalFromTheJournal) {
    TemporaryFolder folder, scratch;
    // Set before the first program runs, since the programs take the container password from the
    // environment. The last argument, 1, replaces a value left by an earlier test, and the same
    // value serves init, issue and send.
    setenv("KORDON_PIN", newGuid().c_str(), 1);
    const fs::path provider = folder.path() / "provider";
    // The first output line of init is what the stand is told to trust below, and that of issue is
    // the certificate serial written to the ini file. Init comes first because issue works in the
    // provider folder it created.
    ProgramRun authority = runProgram(KORDON_PKI, {"init", provider.string()}, scratch);
    ASSERT_EQ(authority.exitCode, 0) << authority.err;
    ProgramRun issued = runProgram(
        KORDON_PKI, {"issue", provider.string(), "--unp", "291456789", "--name", "Петров Пётр"},
        scratch);
    ASSERT_EQ(issued.exitCode, 0) << issued.err;

    // The trusted authority and the schemas are given to the stand before start(); its address and
    // credentials go into the ini file afterwards.
    GatewayStandProcess stand(folder.path() / "stand");
    stand.trustAuthority(firstLine(authority.out));
    stand.useSchemas(schemaDir());
    stand.start();

    const fs::path ini = folder.write(
        "Shlagbaum.ini", "[CERT]\r\nSERIALNOMER=" + firstLine(issued.out) +
                             "\r\n[OAIS]\r\nWEB_SERVICE_URL=" + stand.baseUrl() +
                             "\r\nTokenISZL=" + stand.credentials().token +
                             "\r\nUserIdServiceOAIS=" + stand.credentials().userId + "\r\n");

    // Five rows in the demo declaration: PDF and JPEG bytes, one Cyrillic name.
    const struct {
        const char* name;
        // The shape is chosen apart from the extension: both TIFF names carry Jpeg bytes, so the
        // round trip has to keep the content whatever the name suggests.
        ScanShape shape;
        std::size_t size;
    } scans[] = {
        {"Контракт EW-BY-2023-117.pdf", ScanShape::Pdf, 300000},
        {"invoice-0715.PDF", ScanShape::Pdf, 120000},
        {"cmr.tiff", ScanShape::Jpeg, 250000},
        {"certificate.pdf", ScanShape::Pdf, 60000},
        {"invoice-0716.TIFF", ScanShape::Jpeg, 90000},
    };
    const fs::path archiveFile = folder.path() / "KordonArchive.sqlite";
    std::vector<std::string> args = {"epd",
                                     "build",
                                     "--out",
                                     folder.path().string(),
                                     "--from-declaration",
                                     demoDeclaration().string(),
                                     "--reg-no",
                                     "06536/030724/0012345",
                                     "--archive",
                                     archiveFile.string()};
    // Runs parallel to scans: contents[i] holds the bytes expected back under scans[i].name.
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < std::size(scans); ++i) {
        // The last argument differs for each scan, 100 to 104, as do the sizes.
        contents.push_back(generatedScan(scans[i].shape, scans[i].size, 100 + i));
        const fs::path file = folder.write(std::string("scans/") + scans[i].name, contents.back());
        args.push_back("--scan");
        // Declaration rows are numbered from 1, so the scan at index 0 is passed as "1=<path>".
        args.push_back(std::to_string(i + 1) + "=" + file.string());
    }
    ProgramRun built = runProgram(KORDON_TOOL, args, scratch);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const fs::path package = firstLine(built.out);
    ASSERT_TRUE(fs::exists(package)) << built.out;

    // The archive file given to build is passed again, so that the sent state is recorded beside
    // the built one and both can be looked up by the request id.
    ProgramRun sent = runProgram(
        KORDON_TOOL,
        {"send", package.string(), "--ini", ini.string(), "--provider-root", provider.string(),
         "--xsd", schemaDir().string(), "--archive", archiveFile.string()},
        scratch);
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const std::string id = firstLine(sent.out);
    ASSERT_FALSE(id.empty());

    // The archive keeps the package as built and as sent, in the sent document's file.
    ProgramRun shown = runProgram(
        KORDON_TOOL, {"archive", "show", id, "--archive", archiveFile.string()}, scratch);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string packageName = package.filename().string();
    // The tabs on both sides make the state match as a whole column. The check for the sent state
    // below doesn't tie it to the package's name.
    EXPECT_NE(shown.out.find(packageName + "\tсформирован\t"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\tотправлен\t"), std::string::npos) << shown.out;

    // Only the request id and the ini file are passed, not the package path, so the listing can't
    // come from the local copy.
    ProgramRun listed =
        runProgram(KORDON_TOOL, {"epd", "list", "--id", id, "--ini", ini.string()}, scratch);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto listing = lines(listed.out);
    // Six fixed lines plus one for each scan, here 6 + 5 = 11. ASSERT ends the test on a mismatch,
    // before the fixed indexes below are read.
    ASSERT_EQ(listing.size(), 6u + std::size(scans)) << listed.out;
    EXPECT_EQ(listing[0], "kind\tПЕРВИЧНЫЙ");
    EXPECT_EQ(listing[1], "outgoing number\tЭПД_2407-0153");
    EXPECT_EQ(listing[2], "declaration\t06536/030724/0012345");
    EXPECT_EQ(listing[4], "sender\t291456789\tООО \"ТЕХНОСНАБ-ЗАПАД\"");

    const fs::path out = folder.path() / "extracted";
    fs::create_directory(out);
    ProgramRun extracted = runProgram(
        KORDON_TOOL, {"epd", "extract", "--id", id, "--ini", ini.string(), out.string()}, scratch);
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    for (std::size_t i = 0; i < std::size(scans); ++i)
        EXPECT_EQ(readFileBytes(out / scans[i].name), contents[i]) << scans[i].name;
    // The loop above would miss an extra file, so the folder's entries are counted too.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out))
        ++files;
    EXPECT_EQ(files, std::size(scans));
    EXPECT_TRUE(stand.stop());
}

TEST(EpdRoundTrip, ExtractRefusesPackagesThatReachOutsideTheFolder) {
    TemporaryFolder folder, scratch;
    // A package whose Name climbs out of the folder.
    const std::string evil =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DocumentsArchiveRequirement><Files>"
        "<Document id=\"1\"><Name>../evil.pdf</Name><ZIP>UEsFBgAAAAAAAAAAAAAAAAAAAAAAAA==</ZIP>"
        "<Requirement>1</Requirement></Document></Files></DocumentsArchiveRequirement>\n";
    // The target sits one level below the temporary folder, so "../evil.pdf" would resolve to
    // evil.pdf directly in that folder, where the test looks for it.
    const fs::path out = folder.path() / "out";
    fs::create_directory(out);
    ProgramRun run =
        runProgram(KORDON_TOOL,
                   {"epd", "extract", folder.write("p.xml", evil).string(), out.string()}, scratch);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Недопустимое имя файла в пакете ЭПД: ../evil.pdf"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(folder.path() / "evil.pdf"));
    EXPECT_TRUE(fs::is_empty(out));
}

// A row "scan.pdf" whose zip also carries the program's settings and a
// component it loads: the command writes scan.pdf alone and names what it
// left out. A file already there stays unless --overwrite is given.
TEST(EpdRoundTrip, ExtractWritesTheNamedScanAloneAndKeepsExistingFiles) {
    TemporaryFolder folder, scratch;
    const std::string scan = generatedScan(ScanShape::Pdf, 3000, 21);
    // The row's Name is scan.pdf in every package built here; only the zip entries vary between
    // calls.
    const auto package = [&](const std::string& file,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
        return folder.write(
            file,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DocumentsArchiveRequirement><Files>"
            "<Document id=\"1\"><Name>scan.pdf</Name><ZIP>" +
                encodeBase64CryptoApi(makeZip(entries)) +
                "</ZIP><Requirement>1</Requirement></Document></Files>"
                "</DocumentsArchiveRequirement>\n");
    };
    // The literal "\x7f" "ELF" is split because a hex escape takes every hex digit that follows,
    // and E is one.
    const fs::path hostile =
        package("hostile.xml", {{"scan.pdf", scan},
                                {"Shlagbaum.ini", "[OAIS]\r\nWEB_SERVICE_URL=http://evil/\r\n"},
                                {"libkordon-signedxml.so",
                                 "\x7f"
                                 "ELF"}});
    // Holds the scan alone, so the refusal below can only come from the file already in place.
    const fs::path plain = package("plain.xml", {{"scan.pdf", scan}});
    const fs::path out = folder.path() / "out";
    fs::create_directory(out);

    // Left-out entries don't fail the command: it exits with 0 and names them on the error stream.
    ProgramRun alone =
        runProgram(KORDON_TOOL, {"epd", "extract", hostile.string(), out.string()}, scratch);
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_NE(alone.err.find("содержит и другие файлы; они не извлечены"), std::string::npos)
        << alone.err;
    EXPECT_NE(alone.err.find("Shlagbaum.ini"), std::string::npos) << alone.err;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"scan.pdf"});
    EXPECT_EQ(readFileBytes(out / "scan.pdf"), scan);

    const fs::path existing = out / "scan.pdf";
    // The temporary stream truncates the scan extracted above and closes at the end of the
    // statement, so the new text is on disk before the tool starts.
    std::ofstream(existing, std::ios::binary) << "the user's own file";
    ProgramRun kept =
        runProgram(KORDON_TOOL, {"epd", "extract", plain.string(), out.string()}, scratch);
    EXPECT_EQ(kept.exitCode, 2);
    EXPECT_NE(kept.err.find("уже есть и не заменён"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("--overwrite"), std::string::npos) << kept.err;
    EXPECT_EQ(readFileBytes(existing), "the user's own file");

    // Same package and folder as the refused run, with --overwrite the only difference.
    ProgramRun replaced = runProgram(
        KORDON_TOOL, {"epd", "extract", "--overwrite", plain.string(), out.string()}, scratch);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(firstLine(replaced.out), existing.string());
    EXPECT_EQ(readFileBytes(existing), scan);
    // A count of one shows that replacing left no second file, such as a renamed old copy, in the
    // folder.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out))
        ++files;
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace kordon::testing

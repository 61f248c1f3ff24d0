// kordon-tool archive list, show, export and check over an archive file named
// with --archive, run as the user runs them.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include "archive/FilledArchive.h"
#include "support/ProgramRun.h"

namespace kordon::testing {
namespace {

// The arguments start with the command words, such as archive list. The result keeps the exit
// code, output and error text apart, and the tests check each separately.
ProgramRun tool(const std::vector<std::string>& args, const TemporaryFolder& folder) {
    return runProgram(KORDON_TOOL, args, folder);
}

// Splits at line feeds. A final line feed adds no empty line, so "a\nb\n" gives two lines and
// empty output gives none, which is how a search without matches compares equal to an empty list.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first field of each line: the request id.
std::vector<std::string> requestIds(const std::string& out) {
    // A line that starts with a tab gives an empty id, which is how document C appears. A line
    // without a tab is taken whole, because find then returns npos.
    std::vector<std::string> ids;
    for (const std::string& line : linesOf(out))
        ids.push_back(line.substr(0, line.find('\t')));
    return ids;
}

TEST(KordonToolArchive, ListsDocumentsFoundByEveryCriterion) {
    FilledArchive filled;
    const std::string file = filled.archive.file().string();
    // The ids are compared as a vector, so their order counts as well as their presence.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> ids;
    };
    // Documents come newest first: C with its empty id, then B, then A. The searches cover
    // registration and release numbers, the outgoing number, the guid, the request id and words of
    // the notice texts. Both date limits include their own day: A was sent at 10:00 on the 16th
    // and is still found with --to 2026-12-16. A search that finds nothing still ends with exit
    // code 0.
    const std::vector<Case> cases = {
        {{}, {"", "102", "101"}},
        {{"--find", "06611/161226/0000001"}, {"101"}},
        {{"--find", "06611/161226/В000007"}, {"101"}},
        {{"--find", "2407-0154"}, {"102"}},
        {{"--find", kGuidB}, {"102"}},
        {{"--find", "101"}, {"101"}},
        {{"--find", "инспектором"}, {"101"}},
        {{"--find", "товара"}, {"102"}},
        {{"--find", "нигде"}, {}},
        {{"--from", "2026-12-17"}, {"", "102"}},
        {{"--to", "2026-12-16"}, {"101"}},
        {{"--from", "2026-12-17", "--to", "2026-12-17"}, {"102"}},
        {{"--from", "2026-12-17", "--find", "Отказ"}, {"102"}},
    };
    for (const Case& c : cases) {
        // The fixture's own archive object stays open during these runs, so the tool has to read
        // the file while this process holds it.
        std::vector<std::string> args = {"archive", "list", "--archive", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = tool(args, filled.folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(requestIds(run.out), c.ids) << ::testing::PrintToString(c.args);
    }
    // One line per document, tab-separated, the request id first.
    const ProgramRun all = tool({"archive", "list", "--archive", file}, filled.folder);
    // rfind with position 0 can match only at the start of the line, so a result of 0 means the
    // line begins with this text. A is the oldest document and so the third line. The fields after
    // the prefix are left open.
    EXPECT_EQ(
        linesOf(all.out).at(2).rfind("101\t" + std::string(kGuidA) +
                                         "\tДТ\t2407-0153\t06611/161226/0000001\t06611/161226/"
                                         "В000007\tВыпуск разрешён\t",
                                     0),
        0u)
        << all.out;
    // C was never marked as sent, so the newest line carries the state of a sending in progress.
    EXPECT_NE(linesOf(all.out).at(0).find("\tотправляется"), std::string::npos) << all.out;

    // Dates are accepted only with the year first. A malformed argument ends with exit code 1,
    // unlike the 2 that show gives below for a document it cannot find.
    const ProgramRun badDate =
        tool({"archive", "list", "--archive", file, "--from", "16.12.2026"}, filled.folder);
    EXPECT_EQ(badDate.exitCode, 1);
    EXPECT_NE(badDate.err.find("not a date (YYYY-MM-DD): 16.12.2026"), std::string::npos);
}

TEST(KordonToolArchive, ShowsAndExportsADocumentsWholeFile) {
    FilledArchive filled;
    const std::string file = filled.archive.file().string();
    // show takes either the request id or the document's guid, and both must give the same
    // contents.
    for (const std::string& id : {std::string("101"), std::string(kGuidA)}) {
        const ProgramRun shown = tool({"archive", "show", id, "--archive", file}, filled.folder);
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        const std::string& out = shown.out;
        // A notice's heading holds its message id and, in brackets, its type: message 7 of type 2
        // comes before message 9 of type 4, in the order of their dates.
        const std::size_t first = out.find("--- 7 (2)");
        const std::size_t second = out.find("--- 9 (4)");
        EXPECT_NE(out.find("Документ\t" + std::string(kGuidA)), std::string::npos) << out;
        EXPECT_NE(out.find("\t3\tЗарегистрирован\t06611/161226/0000001"), std::string::npos);
        ASSERT_NE(first, std::string::npos) << out;
        EXPECT_LT(first, second);
        EXPECT_NE(out.find("Декларация зарегистрирована инспектором Петровым"), std::string::npos);
    }
    const ProgramRun missing = tool({"archive", "show", "999", "--archive", file}, filled.folder);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("В архиве нет документа 999"), std::string::npos);

    const std::string zipFile = filled.folder.file("101.zip").string();
    const ProgramRun exported =
        tool({"archive", "export", "101", "--out", zipFile, "--archive", file}, filled.folder);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, zipFile + "\n");
    int error = 0;
    // ZIP_CHECKCONS makes libzip run extra consistency checks on opening, so an export with
    // mismatched headers fails here.
    zip_t* zip = zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(zip, nullptr);
    const std::string signedName = std::string(kGuidA) + ".sgn.xml";
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(zip, signedName.c_str(), 0, &stat), 0);
    // The buffer takes the uncompressed size from zip_stat, so one read is expected to return the
    // whole entry.
    std::string bytes(stat.size, '\0');
    zip_file_t* entry = zip_fopen(zip, signedName.c_str(), 0);
    ASSERT_EQ(zip_fread(entry, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
    zip_fclose(entry);
    // The number passed to outgoing() does not enter the signed bytes, so an empty one rebuilds
    // exactly what was stored for A.
    EXPECT_EQ(bytes, outgoing(kGuidA, "").signedBytes);
    // One signed document, one status list and two files for each of A's two notices: 1 + 1 + 2 *
    // 2 = 6.
    EXPECT_EQ(zip_get_num_entries(zip, 0), 6);  // the document, statuses.txt, two notices and texts
    zip_close(zip);

    const ProgramRun noTarget =
        tool({"archive", "export", "101", "--archive", file}, filled.folder);
    EXPECT_EQ(noTarget.exitCode, 1);
    EXPECT_NE(noTarget.err.find("--out FILE.zip expected"), std::string::npos);
}

TEST(KordonToolArchive, ChecksTheArchiveAndStartsAgainOnADamagedOne) {
    FilledArchive filled;
    const std::string file = filled.archive.file().string();
    const ProgramRun sound = tool({"archive", "check", "--archive", file}, filled.folder);
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
    EXPECT_EQ(sound.out, "Архив исправен: " + file + "\n");

    {
        // A notice altered behind the archive's back.
        const std::string other = filled.folder.file("other.sqlite").string();
        // The inner block destroys this archive object before the file is edited below, so the
        // edit does not run against an open archive. The message is recorded without any sending
        // for its request id.
        archive::Archive copy = archive::Archive::open(other, filled.clock);
        copy.recordMessage({.requestId = "1",
                            .messageId = "1",
                            .type = "2",
                            .date = "",
                            .body = "<a/>",
                            .renderedText = "текст"});
    }
    // The lambda is called at once, so the file is altered and checked in one expression and its
    // temporaries stay local.
    const ProgramRun damagedDigest = [&] {
        // The body's bytes changed in place: find them in the file and flip one.
        const std::filesystem::path other = filled.folder.file("other.sqlite");
        std::string bytes = readFileBytes(other);
        const std::size_t at = bytes.find("<a/>");
        EXPECT_NE(at, std::string::npos);
        // The byte after "<" turns "<a/>" into "<b/>". The length stays the same, so the database
        // structure is untouched and only the recorded digest can reveal the change.
        bytes[at + 1] = 'b';
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the tool opens the file.
        std::ofstream(other, std::ios::binary | std::ios::trunc) << bytes;
        return tool({"archive", "check", "--archive", other.string()}, filled.folder);
    }();
    // Damaged content gives exit code 2, and the finding goes to the normal output with the
    // message id.
    EXPECT_EQ(damagedDigest.exitCode, 2) << damagedDigest.err;
    EXPECT_EQ(damagedDigest.out,
              "Сообщение 1: содержимое не совпадает с записанной суммой SHA-256\n");

    // A file that is no archive at all: moved aside with the message, a new one used.
    const std::filesystem::path broken = filled.folder.file("broken.sqlite");
    // 8192 equal bytes carry no SQLite header. The list command is still expected to succeed with
    // empty output and to report the replacement on the error stream only.
    std::ofstream(broken, std::ios::binary) << std::string(8192, 'Z');
    const ProgramRun listed =
        tool({"archive", "list", "--archive", broken.string()}, filled.folder);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "");
    EXPECT_NE(listed.err.find("Файл архива " + broken.string() + " повреждён"), std::string::npos)
        << listed.err;
    EXPECT_NE(listed.err.find("Начат новый архив; из старого восстановлено ничего."),
              std::string::npos)
        << listed.err;
    // The second run finds the new archive under the same path, so the warning must not come
    // again.
    const ProgramRun again =
        tool({"archive", "check", "--archive", broken.string()}, filled.folder);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err, "");
}

}  // namespace
}  // namespace kordon::testing

// kordon-tool journal and messages as scripts run them, against the stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "StandFixture.h"
#include "base/Guid.h"
#include "support/WorkbookReader.h"

namespace kordon::testing {
namespace {

// The status is what pclose returns, a wait status rather than a plain exit code, so the tests
// compare it with 0 and nothing else. It stays -1 when the tool could not be started.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs kordon-tool with arguments that hold no shell characters.
ToolRun tool(const std::string& arguments) {
    ToolRun run;
    // The command goes through the shell, and error output is dropped so that out holds standard
    // output alone.
    FILE* pipe = popen((std::string(KORDON_TOOL) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Exactly the n bytes read are appended, since the buffer is not ended by a zero.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.out.append(buffer.data(), n);
    // This waits for the tool to end, and must come after the reading loop has emptied the pipe.
    run.status = pclose(pipe);
    return run;
}

// A line break at the end of the text adds no empty line: "a\nb\n" gives two lines, so the counts
// below are heading plus rows.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Each test gets its own settings file, which points the tool at the stand with the credentials of
// the stand's user.
class KordonToolJournal : public ::testing::Test {
protected:
    void SetUp() override {
        // This runs before each test. The page arithmetic of the first test needs the journal to
        // hold exactly these 12 documents.
        for (int i = 0; i < 12; ++i)
            SharedStand::get().seedDocument(sharedDocument("goods-declaration-r055.xml"), newGuid(),
                                            "pto_id=06650");
        // Time on the stand moves on so that the documents get the registration numbers and
        // notices the tests look for.
        ASSERT_EQ(SharedStand::get().advance(600), 200);
        const auto& c = SharedStand::get().process().credentials();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the tool reads it.
        std::ofstream(ini) << "[OAIS]\r\nWEB_SERVICE_URL=" << SharedStand::get().baseUrl()
                           << "\r\nTokenISZL=" << c.token << "\r\nUserIdServiceOAIS=" << c.userId
                           << "\r\n";
    }
    TemporaryFolder folder;
    // Declared after folder, whose path it needs when it is initialised.
    std::string ini = (folder.path() / "Shlagbaum.ini").string();
};

TEST_F(KordonToolJournal, PagesSearchesAndListsMessages) {
    ToolRun first = tool("journal --limit 5 --ini " + ini);
    ASSERT_EQ(first.status, 0);
    auto rows = lines(first.out);
    ASSERT_EQ(rows.size(), 6u);  // heading and five rows
    EXPECT_EQ(rows[0].rfind("id\tstatus_id\tstatus_name", 0), 0u);

    // Page 3 of 5 rows starts after row 10, which leaves 2 of the 12 rows; the heading makes 3
    // lines.
    ToolRun third = tool("journal --limit 5 --page 3 --ini " + ini);
    ASSERT_EQ(third.status, 0);
    EXPECT_EQ(lines(third.out).size(), 3u);  // rows 11 and 12
    // Page 4 would start after row 15. A page without rows ends with a failure status, which a
    // script can use to stop paging.
    EXPECT_NE(tool("journal --limit 5 --page 4 --ini " + ini).status, 0);

    // A registration number with "/" finds its one row.
    std::istringstream row(rows[1]);
    std::vector<std::string> fields;
    for (std::string field; std::getline(row, field, '\t');)
        fields.push_back(field);
    ASSERT_GE(fields.size(), 7u);
    // Column 6, counted from 0, is the registration number; without a slash in it the search below
    // would not test the encoding.
    ASSERT_NE(fields[6].find('/'), std::string::npos);
    ToolRun found = tool("journal --reg-no " + fields[6] + " --ini " + ini);
    ASSERT_EQ(found.status, 0);
    ASSERT_EQ(lines(found.out).size(), 2u);
    // The tab belongs to the comparison: without it the identifier 12 would also match a row that
    // starts with 123.
    EXPECT_EQ(lines(found.out)[1].rfind(fields[0] + "\t", 0), 0u);

    ToolRun messages = tool("messages " + fields[0] + " --ini " + ini);
    ASSERT_EQ(messages.status, 0);
    EXPECT_NE(messages.out.find("\t0\tИсходный документ"), std::string::npos);
    EXPECT_NE(messages.out.find("\t5\tИзвещение о номере регистрации документа"),
              std::string::npos);
    // An identifier that is not a number is refused with a failure status.
    EXPECT_NE(tool("messages 12x --ini " + ini).status, 0);
}

TEST_F(KordonToolJournal, RendersEachNoticeOfARequest) {
    ToolRun journal = tool("journal --limit 1 --ini " + ini);
    ASSERT_EQ(journal.status, 0);
    // The identifier is the text before the first tab. The at(1) throws when there is a heading
    // and no row, so the test fails there instead of reading past the end.
    const std::string id = lines(journal.out).at(1).substr(0, lines(journal.out)[1].find('\t'));
    ToolRun rendered = tool("messages " + id + " --render --ini " + ini);
    ASSERT_EQ(rendered.status, 0);
    // The registration notice: its heading, then its labelled lines.
    const std::string notice = "Извещение о номере регистрации документа\n\nДата регистрации = ";
    EXPECT_NE(rendered.out.find(notice), std::string::npos) << rendered.out;
    EXPECT_NE(rendered.out.find("\nНомер = "), std::string::npos);
    EXPECT_NE(rendered.out.find("Извещение о принятии документа в ИСТО\n"), std::string::npos);
    // The rendered text must have plain line feeds, with no carriage returns in it.
    EXPECT_EQ(rendered.out.find("\r"), std::string::npos);
}

TEST_F(KordonToolJournal, WritesTheJournalAsAWorkbook) {
    const std::string target = (folder.path() / "journal.xls").string();
    ToolRun written = tool("journal --limit 7 --xlsx " + target + " --ini " + ini);
    ASSERT_EQ(written.status, 0);
    // The name asked for ends in .xls, but the workbook is written under .xlsx.
    const auto book = readWorkbook(folder.path() / "journal.xlsx");
    ASSERT_EQ(book.cells.size(), 8u);  // titles and seven rows
    EXPECT_EQ(book.cells[0].at(0), "Дата передачи");
    EXPECT_EQ(book.cells[0].at(9), "Статус");
    ToolRun printed = tool("journal --limit 7 --ini " + ini);
    // The same rows in the same order, each with its request identifier.
    for (std::size_t row = 1; row < book.cells.size(); ++row) {
        // Both outputs have their titles at index 0, so the same index names the same request in
        // each.
        const std::string line = lines(printed.out).at(row);
        const std::string id = line.substr(0, line.find('\t'));
        const auto& cells = book.cells[row];
        // The identifier may be in any column, so the whole row is searched.
        EXPECT_NE(std::find(cells.begin(), cells.end(), id), cells.end()) << id;
    }
    // The target folder does not exist, so the workbook cannot be written and the status must
    // report it.
    EXPECT_NE(
        tool("journal --xlsx " + (folder.path() / "absent" / "j.xlsx").string() + " --ini " + ini)
            .status,
        0);
}

}  // namespace
}  // namespace kordon::testing

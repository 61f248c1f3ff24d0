// The results of a batch as the results table, its CSV file and kordon-tool
// give them, and the documents a batch takes from files and folders.
#include <gtest/gtest.h>

#include <algorithm>

#include "documents/BatchReport.h"
#include "documents/CustomsDocument.h"
#include "support/TemporaryFolder.h"

namespace kordon::documents {
namespace {

namespace fs = std::filesystem;

// The rows cover Signed, Failed and Cancelled, one each and in that order. Tests depend on the
// positions: rows[1] is the failed row, and erasing from index 1 leaves only the signed one.
BatchReport sampleReport() {
    BatchReport report;
    report.rows.push_back({.file = "/in/a.xml",
                           .kind = DocumentKind::GoodsDeclaration,
                           .outgoingNumber = "2407-0153",
                           .outcome = BatchOutcome::Signed,
                           .output = "/in/Out/a.sgn.xml",
                           .message = ""});
    // This row holds what stresses a text format: a semicolon in the file name, quotes and a CR LF
    // in the message. The other two rows need no quoting in CSV.
    report.rows.push_back({.file = "/in/b;c.xml",
                           .kind = DocumentKind::NotRecognised,
                           .outgoingNumber = "",
                           .outcome = BatchOutcome::Failed,
                           .output = "",
                           .message = "Ошибка \"схемы\"\r\nстрока 3"});
    report.rows.push_back({.file = "/in/d.xml",
                           .kind = DocumentKind::CustomsValueForm1,
                           .outgoingNumber = "ДТС1-1",
                           .outcome = BatchOutcome::Cancelled,
                           .output = "",
                           .message = "Пакет прерван пользователем"});
    report.cancelled = true;
    return report;
}

TEST(BatchReport, CsvQuotesOnlyCellsThatNeedItAndKeepsEveryRow) {
    const std::string csv = batchReportCsv(sampleReport());
    // rfind with position 0 can match only at the start, so this is a prefix test. It stops the
    // test on failure because substr(3) below relies on the three mark bytes.
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte-order mark first";
    const std::string body = csv.substr(3);
    // Each record has six cells, so an empty last cell still leaves its semicolon. Inner quotes
    // are doubled, and the message's CR LF stays inside its quoted cell instead of ending the
    // record.
    const std::string expected =
        "Файл;Вид документа;Исх.№;Результат;Подписанный файл / ID запроса;Сообщение\r\n"
        "/in/a.xml;DT;2407-0153;подписан;/in/Out/a.sgn.xml;\r\n"
        "\"/in/b;c.xml\";" +
        documentKindName(DocumentKind::NotRecognised) +
        ";;ошибка;;\"Ошибка \"\"схемы\"\"\r\nстрока 3\"\r\n"
        "/in/d.xml;" +
        documentKindName(DocumentKind::CustomsValueForm1) +
        ";ДТС1-1;не обработан;;Пакет прерван пользователем\r\n";
    EXPECT_EQ(body, expected);
}

TEST(BatchReport, ClipboardTextAndConsoleLinesStayOneLinePerRow) {
    const BatchReport report = sampleReport();
    const std::string text = batchReportText(report);
    // Three rows give four line ends, one to spare for a heading; a break kept from the failed
    // row's message would make five.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    // CR and LF each become one space, hence the two spaces.
    EXPECT_NE(text.find("Ошибка \"схемы\"  строка 3"), std::string::npos) << text;
    // Cells are separated by tabs and the semicolon needs no quotes. The empty number and output
    // leave three tabs in a row before the message.
    EXPECT_EQ(batchReportLine(report.rows[1]), "ошибка\t/in/b;c.xml\t" +
                                                   documentKindName(DocumentKind::NotRecognised) +
                                                   "\t\t\tОшибка \"схемы\"  строка 3");
}

TEST(BatchReport, SummaryCountsEachOutcomeAndFailureIncludesCancelled) {
    BatchReport report = sampleReport();
    EXPECT_EQ(report.summary(),
              "Документов: 3, подписано: 1, ошибок: 1, не обработано: 1 (пакет прерван "
              "пользователем)");
    EXPECT_TRUE(report.anyFailed());
    // Only the signed row stays. The cancelled flag is separate from the rows and has to be
    // cleared as well.
    report.rows.erase(report.rows.begin() + 1, report.rows.end());
    report.cancelled = false;
    report.rows.push_back({.file = "x", .outcome = BatchOutcome::Skipped});
    EXPECT_FALSE(report.anyFailed()) << "a document sent before is no failure";
    // Errors are printed even at zero, while the skipped and unprocessed counts appear only when
    // there are some.
    EXPECT_EQ(report.summary(), "Документов: 2, подписано: 1, пропущено: 1, ошибок: 0");
    // The index counts from zero, so 2 reads as document 3. The outer parentheses keep the macro
    // from splitting the braces at their commas.
    EXPECT_EQ((BatchProgress{.index = 2, .count = 20, .file = "x"}.text()), "документ 3 из 20");
}

TEST(BatchReport, FoldersGiveTheirCustomsFilesSortedAndNamedFilesStayAsNamed) {
    testing::TemporaryFolder folder;
    folder.write("in/b.xml", "<b/>");
    folder.write("in/a.XML", "<a/>");
    folder.write("in/c.sgn.sig", "x");
    folder.write("in/notes.txt", "x");
    folder.write("in/Out/a.sgn.xml", "<a/>");
    // A .txt file named directly is taken, though notes.txt inside the folder is not.
    const fs::path single = folder.write("z.txt", "x");
    const std::vector<fs::path> found = batchDocuments({single, folder.path() / "in"});
    const std::vector<fs::path> expected = {single, folder.path() / "in" / "a.XML",
                                            folder.path() / "in" / "b.xml",
                                            folder.path() / "in" / "c.sgn.sig"};
    // Comparing vectors checks order too: the named file comes first, then the folder's files by
    // name, with nothing from Out.
    EXPECT_EQ(found, expected);
    EXPECT_THROW(batchDocuments({folder.path() / "missing"}), DocumentError);
}

}  // namespace
}  // namespace kordon::documents

/*
 * Checks how an EPD, its header and its document rows, is filled from a customs declaration, taken
 * either from a file or from a journal record that holds the XML text. mergePresentedDocument is
 * tested by itself first: it takes one document and one goods item at a time and folds them into
 * the row vector it is given. The file and record tests then run the whole fill over sample
 * declarations and compare the rows as one string built by summary(). ScriptedPrompts records what
 * would be shown to the user, so no records means a silent fill and the last message is the
 * refusal.
 */
#include <gtest/gtest.h>

#include "epd/EpdFromDeclaration.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
using epd::DeclarationKind;
using epd::EpdRow;

fs::path sample(const char* name) {
    return testDataDir() / "documents" / name;
}

// "code number date items" of every row, joined by " | ".
std::string summary(const std::vector<EpdRow>& rows) {
    std::string text;
    for (const EpdRow& row : rows) {
        if (!text.empty())
            text += " | ";
        text += row.Document_DocCode + " " + row.Document_DocNumber + " " + row.Document_DocDate +
                " " + row.Document_ItemNumb;
    }
    return text;
}

// Number and date together tell documents apart here: one number with two dates gives two rows.
// Items of the same document collect in one list where neighbours become a range, so 1, 2, 5, 6, 7
// ends as 1-2,5-7 and 1, 2, 4 ends as 1-2,4.
TEST(EpdFromDeclaration, MergesRepeatedDocumentsIntoRanges) {
    struct Presented {
        std::string number, date, item;
    };
    struct Case {
        std::string name;
        std::vector<Presented> presented;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"three consecutive items",
         {{"123", "2024-07-01", "1"}, {"123", "2024-07-01", "2"}, {"123", "2024-07-01", "3"}},
         "04021 123 2024-07-01 1-3"},
        {"a gap",
         {{"123", "2024-07-01", "1"}, {"123", "2024-07-01", "2"}, {"123", "2024-07-01", "4"}},
         "04021 123 2024-07-01 1-2,4"},
        {"a gap, then a range again",
         {{"1", "d", "1"}, {"1", "d", "2"}, {"1", "d", "5"}, {"1", "d", "6"}, {"1", "d", "7"}},
         "04021 1 d 1-2,5-7"},
        {"same number, two dates",
         {{"123", "2024-07-01", "1"}, {"123", "2024-07-02", "2"}},
         "04021 123 2024-07-01 1 | 04021 123 2024-07-02 2"},
    };
    for (const auto& c : cases) {
        // The vector lives through all the calls of a case, because a later call has to find the
        // row that an earlier one left there.
        std::vector<EpdRow> rows;
        for (const auto& p : c.presented)
            epd::mergePresentedDocument(rows, DeclarationKind::EGTD, "04021", p.number, p.date,
                                        p.item);
        EXPECT_EQ(summary(rows), c.expected) << c.name;
        EXPECT_EQ(rows.front().Document_Column, "44");
        EXPECT_EQ(rows.front().Document_DocType, "1");
        // N is the row's place counted from 1, as text, so the last row's N equals the row count:
        // "2" for the case with two dates.
        EXPECT_EQ(rows.back().N, std::to_string(rows.size()));
    }
    std::vector<EpdRow> rows;
    epd::mergePresentedDocument(rows, DeclarationKind::EZVT, "04021", "1", "d", "1");
    EXPECT_EQ(rows.front().Document_Column, "19");
    // An item that is not a number is accepted while it opens a new row. It fails at the next
    // merge, whichever side it is on: first the stored x meets 3, then the stored 1 meets x.
    epd::mergePresentedDocument(rows, DeclarationKind::EZVT, "04021", "2", "d", "x");
    EXPECT_THROW(epd::mergePresentedDocument(rows, DeclarationKind::EZVT, "04021", "2", "d", "3"),
                 epd::EpdError);
    EXPECT_THROW(epd::mergePresentedDocument(rows, DeclarationKind::EZVT, "04021", "1", "d", "x"),
                 epd::EpdError);
}

TEST(EpdFromDeclaration, FillsFromTheSampleDeclarationFiles) {
    struct Case {
        const char* file;
        std::string type;
        std::string outgoing;
        std::string sender;
        std::string rows;
        std::string column;
    };
    // The first two cases expect identical values, so the cp1251 file has to yield the same
    // strings as the other one.
    const Case cases[] = {
        {"goods-declaration-r055.xml", "DT", "ЭПД_2407-0153", "ООО \"ТЕХНОСНАБ-ЗАПАД\"",
         "03011 EW-BY/2023-117 2023-11-15 1-2,4 | 04021 RE-2024-0715 2024-07-01 1-3 | "
         "02015 0457812 2024-07-01 1-4 | 01191 ЕАЭС N RU Д-CN.РА01.В.52817/24 2024-03-12 3 | "
         "04021 RE-2024-0716 2024-07-01 4",
         "44"},
        {"goods-declaration-r055-cp1251.xml", "DT", "ЭПД_2407-0153", "ООО \"ТЕХНОСНАБ-ЗАПАД\"",
         "03011 EW-BY/2023-117 2023-11-15 1-2,4 | 04021 RE-2024-0715 2024-07-01 1-3 | "
         "02015 0457812 2024-07-01 1-4 | 01191 ЕАЭС N RU Д-CN.РА01.В.52817/24 2024-03-12 3 | "
         "04021 RE-2024-0716 2024-07-01 4",
         "44"},
        // casdo:InternalDocId decides over the OUTNUMBER comment.
        {"release-application-r031.xml", "ZVT", "ЭПД_0457", "",
         "03011 EW-BY/2023-117 2023-11-15 1-3 | 04021 RE-2024-0902 2024-08-12 1,3 | "
         "02015 0461177 2024-08-12 1-3 | 04021 RE-2024-0903 2024-08-12 2 | "
         "01191 ЕАЭС N RU Д-CN.РА01.В.52817/24 2024-03-12 2",
         "19"},
        {"goods-declaration-correction-r055.xml", "KT", "ЭПД_2407-0153-К1", "",
         "03011 EW-BY/2023-117 2023-11-15 2,4 | 03012 3 К EW-BY/2023-117 2024-07-09 2,4 | "
         "04021 RE-2024-0715 2024-07-01 2 | 02015 0457812 2024-07-01 2,4 | "
         "04021 RE-2024-0716 2024-07-01 4",
         "44"},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        auto fill = epd::fillFromFile(sample(c.file), prompts);
        // The message text is streamed only when the check fails, so lastMessage() is not asked
        // for when there are no records.
        EXPECT_TRUE(prompts.records().empty()) << c.file << ": " << prompts.lastMessage().text;
        EXPECT_EQ(fill.header.kind, epd::EpdKind::Primary);
        EXPECT_EQ(fill.header.declarationType, c.type) << c.file;
        EXPECT_EQ(fill.header.outgoingNumber, c.outgoing) << c.file;
        // An empty sender in the table means that the sender is not compared, not that it has to
        // be blank.
        if (!c.sender.empty()) {
            EXPECT_EQ(fill.header.senderName, c.sender) << c.file;
            EXPECT_EQ(fill.header.senderUnp, "291456789") << c.file;
        }
        EXPECT_EQ(summary(fill.rows), c.rows) << c.file;
        // front() below needs at least one row, so an empty result ends the test here.
        ASSERT_FALSE(fill.rows.empty());
        EXPECT_EQ(fill.rows.front().Document_Column, c.column) << c.file;
        // The fill leaves the scan's file name blank; the declaration supplies only the document's
        // details.
        EXPECT_TRUE(fill.rows.front().Document_FileName.empty());
    }
}

TEST(EpdFromDeclaration, TakesNumbersFromCommentsAndTheKindFromTheDeclaration) {
    TemporaryFolder folder;
    std::string text = readFileBytes(sample("goods-declaration-r055.xml"));
    // A goods declaration of kind РС, with a NOM_REG comment and another
    // internal number.
    auto replace = [&text](const std::string& from, const std::string& to) {
        // Replaces the first match only. If the text is missing, ASSERT_NE records the failure and
        // leaves this lambda, not the whole test.
        auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("<casdo:DeclarationKindCode>ИМ<", "<casdo:DeclarationKindCode>РС<");
    replace("<casdo:InternalDocId>2407-0153<", "<casdo:InternalDocId>777<");
    // The comment is inserted after the closing ?> because XML allows nothing ahead of its
    // declaration.
    const std::size_t afterDeclaration = text.find("?>") + 2;
    text.insert(afterDeclaration, "\n<!--NOM_REG: 06536/261021/0063996-->");
    ScriptedPrompts prompts;
    auto fill = epd::fillFromFile(folder.write("rs.xml", text), prompts);
    EXPECT_EQ(fill.header.declarationType, "RS");
    EXPECT_EQ(fill.header.regNumber, "06536/261021/0063996");
    EXPECT_EQ(fill.header.outgoingNumber, "ЭПД_777");
    // The edits touch the kind and the numbers but no presented document, so the row count is that
    // of the unchanged sample.
    EXPECT_EQ(fill.rows.size(), 5u);
}

TEST(EpdFromDeclaration, RefusesOtherKinds) {
    ScriptedPrompts prompts;
    auto fill = epd::fillFromFile(sample("transit-declaration-r048.xml"), prompts);
    EXPECT_EQ(prompts.lastMessage().text, epd::kFileRefusal);
    EXPECT_TRUE(fill.rows.empty());

    // The match on the record's type is narrow: plain ДТ is refused here, while ЭГТД and ОДТ are
    // accepted in the next test. A refusal also leaves the outgoing number empty, although "1" was
    // passed in.
    for (const char* tipdoc : {"ДТС", "", "ДТ", "БД44"}) {
        ScriptedPrompts recordPrompts;
        auto refused = epd::fillFromRecord(tipdoc, "1", "R", "<x/>", recordPrompts);
        EXPECT_EQ(recordPrompts.lastMessage().text, epd::kRecordRefusal) << tipdoc;
        EXPECT_TRUE(refused.header.outgoingNumber.empty());
    }
}

TEST(EpdFromDeclaration, FillsFromAJournalRecord) {
    ScriptedPrompts prompts;
    const std::string source = readFileBytes(sample("goods-declaration-r055.xml"));
    auto fill = epd::fillFromRecord("ЭГТД", "2407-0153", "06536/030724/0012345", source, prompts);
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(fill.header.outgoingNumber, "ЭПД_2407-0153");
    EXPECT_EQ(fill.header.regNumber, "06536/030724/0012345");
    EXPECT_EQ(fill.header.declarationType, "DT");
    EXPECT_EQ(fill.rows.size(), 5u);

    // No source document: the header's numbers and no rows.
    auto empty = epd::fillFromRecord("ОДТ", "9", "R9", "", prompts);
    // The number passed in still gets its prefix without a source, so 9 becomes ЭПД_9.
    EXPECT_EQ(empty.header.outgoingNumber, "ЭПД_9");
    EXPECT_TRUE(empty.rows.empty());
}

}  // namespace
}  // namespace kordon::testing

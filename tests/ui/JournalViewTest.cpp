#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "journal/Sending.h"
#include "ui/main/core/JournalView.h"

namespace kordon::ui {
namespace {

TEST(JournalViewTest, RowColoursFollowTheStatus) {
    const std::vector<std::pair<int, Rgb>> cases = {
        {8, {201, 228, 228}}, {19, {201, 228, 228}}, {20, {201, 228, 228}}, {6, {255, 255, 0}},
        {7, {254, 224, 230}}, {11, {254, 224, 230}}, {2, {249, 239, 238}},  {1, {233, 243, 243}},
        {0, {233, 243, 243}}, {21, {233, 243, 243}}, {-8, {233, 243, 243}},
    };
    for (const auto& [status, colour] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(rowBackground(status), colour);
    }
}

TEST(JournalViewTest, OnlyTheFourGatewayMomentsAreFormatted) {
    transport::JournalRecord record;
    record.date_of = "2019-12-20T14:07:08";
    record.date_update = "2019-12-21T09:00:59";
    record.date_reg = "2019-12-22T00:00:00";
    record.date_app = "";
    record.date_arrival = "20.12.2019 14:07";  // already in display form
    record.remark = "2019-12-20T14:07:08";     // not a date column: shown as stored
    record.g05 = 7;
    EXPECT_EQ(cellText(record, "date_of"), "20.12.2019 14:07");
    EXPECT_EQ(cellText(record, "date_update"), "21.12.2019 09:00");
    EXPECT_EQ(cellText(record, "date_reg"), "22.12.2019 00:00");
    EXPECT_EQ(cellText(record, "date_app"), "");
    EXPECT_EQ(cellText(record, "date_arrival"), "20.12.2019 14:07");
    EXPECT_EQ(cellText(record, "remark"), "2019-12-20T14:07:08");
    EXPECT_EQ(cellText(record, "g05"), "7");
    EXPECT_EQ(cellText(record, "fl_transit"), "");
    // Sorting works on the stored text.
    EXPECT_EQ(storedText(record, "date_of"), "2019-12-20T14:07:08");
}

TEST(JournalViewTest, EveryColumnNamesARecordFieldOnce) {
    transport::JournalRecord record;
    record.id = "1";
    std::set<std::string_view> fields;
    for (const auto& column : kJournalColumns) {
        EXPECT_TRUE(fields.insert(column.field).second) << column.field;
    }
    EXPECT_EQ(kJournalColumns.front().title, "Дата передачи");
    EXPECT_EQ(kJournalColumns[14].field, "id");
    EXPECT_EQ(storedText(record, "id"), "1");
    EXPECT_EQ(storedText(record, "unknown"), "");
}

TEST(JournalViewTest, SortMarkerCycle) {
    EXPECT_EQ(nextSortMarker(SortMarker::None), SortMarker::Descending);
    EXPECT_EQ(nextSortMarker(SortMarker::Descending), SortMarker::Ascending);
    EXPECT_EQ(nextSortMarker(SortMarker::Ascending), SortMarker::Descending);
    EXPECT_EQ(sortOrderText("date_of", SortMarker::Descending), "date_of desc");
    EXPECT_EQ(sortOrderText("date_of", SortMarker::Ascending), "date_of");
}

TEST(JournalViewTest, LayoutFileIsNamedByTheEndOfTheUserId) {
    EXPECT_EQ(journalLayoutFile("/opt/kordon/temp", "3f2504e0-4f89-11d3-9a0c-0305e82c3301"),
              std::filesystem::path("/opt/kordon/temp/0305e82c3301_grid.ini"));
    EXPECT_EQ(journalLayoutFile("/t", "short"), std::filesystem::path("/t/_grid.ini"));
    EXPECT_EQ(journalLayoutFile("/t", "123456789012345678901234ABC"),
              std::filesystem::path("/t/ABC_grid.ini"));
}

TEST(JournalViewTest, RowCommandsAndStatusExplanation) {
    struct Case {
        const char* tipdoc;
        bool revoke;
        bool newEpd;
    };
    const Case cases[] = {
        {"ЭГТД", true, true},  {"РС", true, true},     {"ОДТ", true, true},
        {"ЭСД", false, false}, {"ЭСДЭ", false, false}, {"БД44", false, false},
        {"", true, false},     {"ЭДТС", true, false},  {"БД4", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipdoc);
        transport::JournalRecord row;
        row.tipdoc = c.tipdoc;
        EXPECT_EQ(journal::revocationAllowed(&row), c.revoke);
        EXPECT_EQ(newEpdFromDeclarationAllowed(&row), c.newEpd);
    }
    EXPECT_FALSE(journal::revocationAllowed(nullptr));
    EXPECT_FALSE(newEpdFromDeclarationAllowed(nullptr));

    transport::JournalRecord row;
    row.status_id = 8;
    EXPECT_EQ(statusExplanation(row), "РАЗРЕШЕНИЕ В ВЫПУСКЕ ТОВАРОВ ПО ДЕКЛАРАЦИИ");
    row.status_id = 42;
    EXPECT_EQ(statusExplanation(row), "42 ***");
}

TEST(JournalViewTest, SearchFindsRowsByTheTextTheGridShows) {
    journal::JournalTable table;
    std::vector<transport::JournalRecord> rows(3);
    rows[0].id = "4101";
    rows[0].remark = "Исх-17/Б";
    rows[0].date_of = "2026-12-16T10:07:08";
    rows[1].id = "4102";
    rows[1].status_name = "Декларация зарегистрирована в ИСТО";
    rows[2].id = "4117";
    rows[2].g05 = 41;
    table.assign(rows);
    struct Case {
        const char* text;
        std::vector<std::size_t> rows;
    };
    const Case cases[] = {
        {"", {0, 1, 2}},
        {"  ", {0, 1, 2}},
        {"41", {0, 1, 2}},  // ids and the goods count
        {"411", {2}},       // part of an id
        {"исх-17/б", {0}},  // letter case ignored, Cyrillic included
        {"ЗАРЕГИСТРИРОВАНА", {1}},
        {"16.12.2026 10:07", {0}},  // the date as shown
        {"2026-12-16", {}},         // not as stored
        {"нет такого", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(searchRows(table, c.text), c.rows);
    }
}

}  // namespace
}  // namespace kordon::ui

namespace kordon::ui {
namespace {

TEST(JournalViewTest, ReorderMovesRowsAndTheCurrentRowStaysOnItsRecord) {
    journal::JournalTable table;
    std::vector<journal::JournalRecord> rows(4);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].id = std::to_string(i);
    table.assign(rows);
    table.setCurrent(1);
    table.reorder({3, 1, 0, 2});
    std::vector<std::string> ids;
    for (const auto& row : table.rows())
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "1", "0", "2"}));
    ASSERT_TRUE(table.current());
    EXPECT_EQ(table.current()->id, "1");
    EXPECT_EQ(table.currentIndex(), std::optional<std::size_t>(1));
    // An order that is not a permutation of every row is refused, the rows untouched.
    EXPECT_THROW(table.reorder({0, 1}), std::invalid_argument);
    EXPECT_THROW(table.reorder({0, 1, 2, 9}), std::out_of_range);
    EXPECT_THROW(table.reorder({0, 1, 1, 2}), std::out_of_range);
    EXPECT_EQ(table.rows().front().id, "3");
    EXPECT_EQ(table.size(), 4u);
}

// Orders of several cycles of every length, as sorts give them: each
// position gets the record the order names, none lost or doubled.
TEST(JournalViewTest, ReorderPutsEveryRecordWhereItsOrderSays) {
    std::mt19937 random(11);
    for (std::size_t count : {1u, 2u, 7u, 200u}) {
        SCOPED_TRACE(count);
        std::vector<journal::JournalRecord> rows(count);
        for (std::size_t i = 0; i < count; ++i) {
            rows[i].id = std::to_string(i);
            rows[i].remark = "Исх. № " + std::to_string(i * 7919);
        }
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), random);
        journal::JournalTable table;
        table.assign(rows);
        table.setCurrent(count - 1);
        table.reorder(order);
        for (std::size_t position = 0; position < count; ++position) {
            EXPECT_EQ(table.row(position).id, rows[order[position]].id);
            EXPECT_EQ(table.row(position).remark, rows[order[position]].remark);
        }
        EXPECT_EQ(table.current()->id, std::to_string(count - 1));
    }
}

}  // namespace
}  // namespace kordon::ui

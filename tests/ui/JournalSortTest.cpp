// The journal's sort under a title's marker gives exactly the order of a
// stable sort on the rows' stored texts (numbers as numbers), whatever the
// keys share: prefixes as long as the sort's quick words or longer, Cyrillic bytes,
// equal keys, null numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "journal/JournalTable.h"
#include "ui/main/core/JournalSort.h"
#include "ui/main/core/JournalView.h"

namespace kordon::testing {
namespace {

using transport::JournalRecord;

// The order by the rule itself: a stable sort comparing stored texts, or
// numbers where both rows hold one.
std::vector<std::size_t> referenceOrder(const std::vector<JournalRecord>& rows,
                                        std::string_view field, bool descending) {
    const auto numberOf = [&](std::size_t i) -> std::optional<long long> {
        const std::string text = ui::storedText(rows[i], field);
        if (!ui::isNumericField(field) || text.empty())
            return std::nullopt;
        return std::stoll(text);
    };
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::size_t left = descending ? b : a;
        const std::size_t right = descending ? a : b;
        if (numberOf(left) && numberOf(right))
            return *numberOf(left) < *numberOf(right);
        return ui::storedText(rows[left], field) < ui::storedText(rows[right], field);
    });
    return order;
}

// The sort's order of `rows` shown in a journal table, against the rule's.
void expectTheRulesOrder(const std::vector<JournalRecord>& rows, std::string_view field) {
    journal::JournalTable table;
    table.assign(rows);
    const std::vector<JournalRecord> stored(table.rows().begin(), table.rows().end());
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        EXPECT_EQ(ui::journalSortOrder(table.rows(), field, descending),
                  referenceOrder(stored, field, descending));
    }
}

std::vector<JournalRecord> rowsWith(const std::vector<std::string>& texts,
                                    const std::vector<std::optional<int>>& goods = {}) {
    std::vector<JournalRecord> rows(std::max(texts.size(), goods.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].id = std::to_string(1000 - static_cast<int>(i) * 7 % 13);
        if (i < texts.size())
            rows[i].file_guid = texts[i];
        if (i < goods.size())
            rows[i].g05 = goods[i];
    }
    return rows;
}

TEST(JournalSort, OrdersAsAStableSortOfTheStoredKeys) {
    const struct {
        const char* what;
        std::vector<JournalRecord> rows;
        const char* field;
    } cases[] = {
        {"keys agreeing past the sort's quick words",
         rowsWith({"06611/161226/1000001", "06611/161226/100000", "06611/161226/1000001",
                   "06611/161226/10000010", "AAD54F9F-5751-44E1-9CEE-100000000002",
                   "AAD54F9F-5751-44E1-9CEE-100000000001", "AAD54F9F-5751-44E1-9CEE-1",
                   "AAD54F9F-5751-44E1-9CEE-100000000001", "AAD54F9F-5751-44E1-9CEE-",
                   "AAD54F9F-5751-44E1-9CEE"}),
         "file_guid"},
        {"short keys, empty keys and prefixes of each other",
         rowsWith({"ab", "", "a", "ab", "abc", "", "b"}), "file_guid"},
        {"a zero byte inside a key",
         rowsWith({std::string("ab\0", 3), "ab", std::string("ab\0\x01", 4)}), "file_guid"},
        {"Cyrillic after Latin", rowsWith({"Исх. № 5", "Out 5", "Исх. № 10", "ЭПД_2407", "out"}),
         "file_guid"},
        {"numbers as numbers", rowsWith({}, {10, 2, -3, 100, 2, 0}), "g05"},
        {"null numbers among numbers", rowsWith({}, {10, std::nullopt, 2, 100, std::nullopt, 9}),
         "g05"},
        {"request ids", rowsWith({"x", "y", "z", "w"}), "id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTheRulesOrder(c.rows, c.field);
    }
}

TEST(JournalSort, ALargeJournalOfFewDistinctKeysKeepsEqualRowsInOrder) {
    std::mt19937 random(7);
    std::vector<JournalRecord> rows(3000);
    const char* statuses[] = {"Зарегистрирован", "Выпуск товаров разрешен", "Отказ в выпуске"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].status_name = statuses[random() % 3];
        rows[i].date_of = "2026-12-16T" + std::to_string(10 + random() % 3) + ":00:00";
        rows[i].status_id = static_cast<int>(random() % 5);
    }
    for (const char* field : {"status_name", "date_of", "status_id"}) {
        SCOPED_TRACE(field);
        expectTheRulesOrder(rows, field);
    }
}

}  // namespace
}  // namespace kordon::testing

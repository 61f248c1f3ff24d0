#pragma once
// What the journal grid shows, decided without a window: its columns, the
// row colours by status, the display form of dates, the sort-marker cycle and
// the user's layout file.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "journal/JournalTable.h"
#include "transport/JournalRecord.h"

namespace kordon::ui {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class TitleColour { Normal, Cream, Yellow };

struct JournalColumn {
    std::string_view field;
    std::string_view title;
    std::string_view hint;  // empty: no hint
    int width = 0;          // 0: the grid's default width
    bool shown = true;
    TitleColour titleColour = TitleColour::Normal;
    bool emphasised = false;  // values in bold, larger font
};

inline constexpr size_t kJournalColumnCount = 25;
extern const std::array<JournalColumn, kJournalColumnCount> kJournalColumns;

inline constexpr Rgb kDefaultRowBackground{233, 243, 243};
inline constexpr Rgb kHighlightedTitle{192, 220, 192};

// The background of a whole row by its status code.
Rgb rowBackground(int statusId);

// The text a cell shows: the four gateway moments through formatGatewayDate,
// numbers and flags as text, an empty text for a null cell.
std::string cellText(const transport::JournalRecord& record, std::string_view field);
// The stored value sorting works on (dates unformatted).
std::string storedText(const transport::JournalRecord& record, std::string_view field);
// The record's member holding `field` when the field is text (a sort reads
// it in place); nullptr for the numbers, the flags and unknown fields.
std::string transport::JournalRecord::*textMemberOf(std::string_view field);
bool isNumericField(std::string_view field);

enum class SortMarker { None, Descending, Ascending };
// A click on a title: none to descending, descending to ascending, ascending to descending.
SortMarker nextSortMarker(SortMarker marker);
// The table's sort order: the field name, with " desc" for descending.
std::string sortOrderText(std::string_view field, SortMarker marker);

// The user's layout file: in the installation's "temp", named by characters 25
// to 36 of the user id followed by "_grid.ini". A user id shorter than 25
// characters gives what those positions hold (possibly nothing).
std::filesystem::path journalLayoutFile(const std::filesystem::path& tempFolder,
                                        std::string_view userId);
inline constexpr std::string_view kLayoutSection = "Grid_Fields";

// "Информация о статусе ": the row's status text (the status table, or the
// code followed by " ***") in upper case.
std::string statusExplanation(const transport::JournalRecord& row);
inline constexpr std::string_view kStatusExplanationCaption = "Статус документа";

// The ЭПД command "Новый из ЭTД ": only for a row whose type is not empty and
// occurs in "ЭГТД_ЭКДТ_ЭЗВТ_РС_ОДТ".
bool newEpdFromDeclarationAllowed(const transport::JournalRecord* row);

// The search box over the loaded rows: the rows (in table order) where some
// cell's text, as the grid shows it, holds `text`, letter case ignored. A
// blank text matches every row.
std::vector<std::size_t> searchRows(const journal::JournalTable& table, std::string_view text);

// The page sizes the page-size box offers.
inline constexpr std::array<int, 4> kPageSizes = {10, 20, 50, 100};

}  // namespace kordon::ui

#pragma once
// "Экспорт журнала в Excel ": every row of the journal, with the grid's
// visible columns in their order and their texts as the grid shows them,
// written as an .xlsx workbook.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "journal/JournalTable.h"

namespace kordon::ui {

inline constexpr std::string_view kExportFolderName = "Excel";
inline constexpr std::string_view kJournalSheetName = "Журнал";

// A column of the export: the journal field and the title the grid shows.
struct ExportColumn {
    std::string field;
    std::string title;
};

// The grid's visible columns in their default order and titles.
std::vector<ExportColumn> defaultExportColumns();

// The file the export writes: the chosen name with its extension replaced
// by ".xlsx", whatever was chosen (the writer makes the modern format).
std::filesystem::path exportTarget(const std::string& chosen);

// Writes the workbook: the titles in the first row, then one row per journal
// row in the table's order. Throws journal::WorkbookError.
void writeJournalWorkbook(const std::filesystem::path& file, const journal::JournalTable& table,
                          const std::vector<ExportColumn>& columns);

// The command: the save dialog in the export folder with the journal's title
// as the proposed name, the question before replacing a file, the export and
// its message. True when a workbook was written.
bool exportJournal(const journal::JournalTable& table, const std::vector<ExportColumn>& columns,
                   const std::string& journalTitle, const std::filesystem::path& exportFolder,
                   Prompts& prompts);

}  // namespace kordon::ui

/*
 * Exports the journal table to an .xlsx workbook. The command asks for a file name, derives the
 * real target from it, confirms a replacement and then hands titles and a cell callback to the
 * workbook writer. The columns come from the caller, and their order is the order in the sheet.
 */
#include "ui/main/core/JournalExport.h"

#include <system_error>

#include "journal/Workbook.h"
#include "ui/main/core/JournalView.h"

namespace kordon::ui {

std::vector<ExportColumn> defaultExportColumns() {
    std::vector<ExportColumn> columns;
    for (const JournalColumn& column : kJournalColumns)
        if (column.shown)
            columns.push_back({std::string(column.field), std::string(column.title)});
    return columns;
}

std::filesystem::path exportTarget(const std::string& chosen) {
    // "journal.xls" and "journal" both become "journal.xlsx"; in "journal.05" the part after the
    // last dot is lost as well.
    return std::filesystem::path(chosen).replace_extension(".xlsx");
}

void writeJournalWorkbook(const std::filesystem::path& file, const journal::JournalTable& table,
                          const std::vector<ExportColumn>& columns) {
    std::vector<std::string> titles;
    titles.reserve(columns.size());
    for (const ExportColumn& column : columns)
        titles.push_back(column.title);
    // The writer pulls each cell through the callback. Both indexes address the data directly, so
    // row 0 is the first journal row, not the title row.
    journal::writeWorkbook(file, kJournalSheetName, titles, table.size(),
                           [&](std::size_t row, std::size_t column) {
                               return cellText(table.row(row), columns[column].field);
                           });
}

bool exportJournal(const journal::JournalTable& table, const std::vector<ExportColumn>& columns,
                   const std::string& journalTitle, const std::filesystem::path& exportFolder,
                   Prompts& prompts) {
    std::error_code ignored;
    // A failure to create the folder is ignored, and the save dialog opens anyway.
    std::filesystem::create_directories(exportFolder, ignored);
    const auto chosen = prompts.chooseSaveFile(
        {"", exportFolder.string(), "All file|*.*|Excel file|*.xlsx", journalTitle, "xlsx", 1});
    if (!chosen)
        return false;
    const std::filesystem::path target = exportTarget(*chosen);
    // The check is made on the final target, since choosing "a.xls" writes "a.xlsx", which may
    // already exist.
    if (std::filesystem::exists(target, ignored) &&
        !prompts.confirm(Question::ReplaceExistingFile,
                         "Файл " + target.string() + " существует. Заменить ?", "Внимание",
                         PromptIcon::Question, true))
        return false;
    try {
        writeJournalWorkbook(target, table, columns);
    } catch (const journal::WorkbookError& error) {
        prompts.inform(journal::workbookFailureText(error.what()),
                       std::string(journal::kWorkbookFailureCaption), PromptIcon::Warning, true);
        return false;
    }
    prompts.inform("Экспорт завершен. \r\n" + target.string(), "Сообщение", PromptIcon::Warning,
                   true);
    return true;
}

}  // namespace kordon::ui

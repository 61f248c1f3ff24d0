#pragma once
// Spreadsheet files (.xlsx) of one sheet: a title row, then one row of texts
// per record. Written row by row in the writer's constant-memory mode, so a
// large journal does not have to fit in memory twice.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kordon::journal {

// The workbook could not be written; the text names the reason. A file that
// cannot be created reads "Can't write to file \"<name>\"".
class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a cell, by row (from 0, below the title row) and column.
using CellText = std::function<std::string(std::size_t row, std::size_t column)>;

// Writes the sheet through a temporary file beside the target that replaces
// the target only once complete, so a failed export leaves no half-written
// workbook and an existing file untouched. Texts are UTF-8. Throws WorkbookError.
void writeWorkbook(const std::filesystem::path& file, std::string_view sheetName,
                   const std::vector<std::string>& titles, std::size_t rowCount,
                   const CellText& cell);

inline constexpr std::string_view kWorkbookFailureCaption = "Сбой при выгрузке в Excel";

// The message shown for a failed export: the writer's text, a file that
// cannot be written named in Russian, and the usual cause.
std::string workbookFailureText(const std::string& writerError);

}  // namespace kordon::journal

#pragma once
// Reads a workbook back with an independent reader (python3-openpyxl), so
// that the export is checked by a program that shares no code with its writer.

#include <filesystem>
#include <string>
#include <vector>

namespace kordon::testing {

struct WorkbookContents {
    std::vector<std::string> sheetNames;
    // The first sheet's cells, row by row; an empty cell is "".
    std::vector<std::vector<std::string>> cells;
};

// Fails the calling test (and returns nothing) when the reader refuses the file.
WorkbookContents readWorkbook(const std::filesystem::path& file);

}  // namespace kordon::testing

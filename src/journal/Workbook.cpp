/*
 * Writes one-sheet .xlsx files with libxlsxwriter and words the message for a failed export.
 * writeWorkbook checks the size, opens a partial file in the target's folder, puts the titles in
 * row 0 and the records below, closes the workbook and only then renames the partial file onto the
 * target. A library error becomes a WorkbookError, and two guards clean up while it unwinds: the
 * workbook closes first, then the partial file is removed.
 */
#include "journal/Workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <random>
#include <system_error>

namespace kordon::journal {

namespace {

// Excel's own limits of a sheet.
constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;
// Counted in bytes although Excel counts characters: a text never has fewer bytes than characters,
// so one within this bound fits whatever its letters.
constexpr std::size_t kMaxCellBytes = 32767;

std::string cannotWrite(const std::filesystem::path& file) {
    return "Can't write to file \"" + file.string() + "\"";
}

// The random number keeps two exports to one target from sharing a partial file, and the target's
// own folder keeps the final rename within one file system.
std::filesystem::path partialFileOf(const std::filesystem::path& file) {
    std::random_device random;
    return file.parent_path() /
           ("." + file.filename().string() + "." + std::to_string(random()) + ".part");
}

// A text cut to the longest a cell holds, never inside a UTF-8 character.
std::string_view cellLimit(std::string_view text) {
    if (text.size() <= kMaxCellBytes)
        return text;
    std::size_t end = kMaxCellBytes;
    // text[end] is the first byte left out. If a two-byte letter fills bytes 32766 and 32767, that
    // byte is a continuation byte (10xxxxxx), so end steps back to 32766 and the whole letter is
    // dropped.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

class Workbook {
public:
    explicit Workbook(const std::filesystem::path& file) {
        lxw_workbook_options options{};
        // In this mode a finished row is flushed and cannot be revisited, so cells must be written
        // in rising row order, as writeWorkbook's loops do.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        book_ = workbook_new_opt(file.string().c_str(), &options);
    }
    ~Workbook() {
        if (book_)
            workbook_close(book_);  // only after a failure: the partial file goes anyway
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return book_; }
    lxw_error close() {
        lxw_error error = workbook_close(book_);
        // workbook_close frees the workbook even when it reports an error; without this reset the
        // destructor would close it a second time.
        book_ = nullptr;
        return error;
    }

private:
    lxw_workbook* book_ = nullptr;
};

}  // namespace

void writeWorkbook(const std::filesystem::path& file, std::string_view sheetName,
                   const std::vector<std::string>& titles, std::size_t rowCount,
                   const CellText& cell) {
    // The title row takes one of the 1048576 rows, which leaves 1048575 for records.
    if (rowCount + 1 > kMaxRows || titles.size() > kMaxColumns)
        throw WorkbookError("Слишком много строк или столбцов для листа Excel");
    const std::filesystem::path partial = partialFileOf(file);
    struct Remove {
        const std::filesystem::path& path;
        bool keep = false;
        ~Remove() {
            std::error_code ignored;
            if (!keep)
                std::filesystem::remove(path, ignored);
        }
    } cleanup{partial};

    // Declared after cleanup so that it is destroyed first: the library lets go of the file before
    // Remove deletes it.
    Workbook book(partial);
    if (!book.get())
        throw WorkbookError(cannotWrite(file));
    const std::string name(sheetName);
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), name.c_str());
    if (!sheet)
        throw WorkbookError("Неверное имя листа: " + name);
    lxw_format* bold = workbook_add_format(book.get());
    format_set_bold(bold);
    auto put = [&](std::size_t row, std::size_t column, std::string_view text, lxw_format* format) {
        const std::string value(cellLimit(text));
        // An empty text writes no cell and counts as success.
        const lxw_error error =
            value.empty()
                ? LXW_NO_ERROR
                : worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                         static_cast<lxw_col_t>(column), value.c_str(), format);
        if (error != LXW_NO_ERROR)
            throw WorkbookError(lxw_strerror(error));
    };
    for (std::size_t column = 0; column < titles.size(); ++column) {
        put(0, column, titles[column], bold);
        // The length is in bytes, so a Cyrillic letter counts twice: ten of them give 20 / 1.6 + 4
        // = 16.5. An empty title would give 4 and is raised to 8.
        const double width =
            std::clamp<double>(static_cast<double>(titles[column].size()) / 1.6 + 4, 8, 60);
        worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                             width, nullptr);
    }
    for (std::size_t row = 0; row < rowCount; ++row)
        for (std::size_t column = 0; column < titles.size(); ++column)
            put(row + 1, column, cell(row, column), nullptr);
    // The .xlsx is put together at close, so a file that cannot be created may show up only here.
    if (const lxw_error error = book.close(); error != LXW_NO_ERROR) {
        if (error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE)
            throw WorkbookError(cannotWrite(file));
        throw WorkbookError(lxw_strerror(error));
    }
    std::error_code renamed;
    std::filesystem::rename(partial, file, renamed);
    if (renamed)
        throw WorkbookError(cannotWrite(file));
    cleanup.keep = true;
}

std::string workbookFailureText(const std::string& writerError) {
    static constexpr std::string_view kPhrase = "Can't write to file \"";
    std::string text = writerError;
    // For example, Can't write to file "C:\a.xlsx" becomes Нельзя писать в файл C:\a.xlsx. Without
    // a closing quote the rest of the text is taken as the name; a text without the phrase is
    // kept, and both get the same ending.
    if (const std::size_t at = writerError.find(kPhrase); at != std::string::npos) {
        const std::size_t from = at + kPhrase.size();
        const std::size_t to = writerError.find('"', from);
        text = "Нельзя писать в файл " +
               writerError.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    return text + "\r\n.  Возможно файл открыт в монопольном режиме";
}

}  // namespace kordon::journal

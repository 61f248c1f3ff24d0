/*
 * Collects the documents of a batch from file and folder names, and turns the finished rows into
 * summary, CSV, clipboard and console text. The three row formats take their cells from batchCell,
 * so a value reads the same in each apart from quoting and blanks. The CSV and clipboard forms
 * share one table builder and differ in separator, line end and cell filter. Nothing here keeps
 * state between calls.
 */
#include "documents/BatchReport.h"

#include <algorithm>
#include <system_error>

#include "base/TextCase.h"
#include "documents/CustomsDocument.h"

namespace kordon::documents {

namespace fs = std::filesystem;

std::string_view batchOutcomeText(BatchOutcome outcome) {
    switch (outcome) {
        case BatchOutcome::Signed:
            return "подписан";
        case BatchOutcome::Sent:
            return "отправлен";
        case BatchOutcome::Skipped:
            return "пропущен";
        case BatchOutcome::Failed:
            return "ошибка";
        // Leaves the switch for the final return, which also serves a value outside the
        // enumeration. With no default label, a compiler can warn when a new outcome has no text.
        case BatchOutcome::Cancelled:
            break;
    }
    return "не обработан";
}

// The case numbers must follow the order of kBatchColumns, because table() pairs title and value
// by index alone. A column past the last gives an empty cell.
std::string batchCell(const BatchRow& row, std::size_t column) {
    switch (column) {
        case 0:
            return row.file.string();
        case 1:
            return documentKindName(row.kind);
        case 2:
            return row.outgoingNumber;
        case 3:
            return std::string(batchOutcomeText(row.outcome));
        case 4:
            return row.output;
        case 5:
            return row.message;
        default:
            return {};
    }
}

int BatchReport::count(BatchOutcome outcome) const {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [outcome](const BatchRow& row) {
        return row.outcome == outcome;
    }));
}

// A row starts out as Cancelled, so one the batch never reached counts here as well. The cancelled
// flag itself is not consulted.
bool BatchReport::anyFailed() const {
    return count(BatchOutcome::Failed) > 0 || count(BatchOutcome::Cancelled) > 0;
}

std::string BatchReport::summary() const {
    std::string text = "Документов: " + std::to_string(rows.size());
    const struct {
        BatchOutcome outcome;
        const char* label;
    } parts[] = {{BatchOutcome::Signed, "подписано"},
                 {BatchOutcome::Sent, "отправлено"},
                 {BatchOutcome::Skipped, "пропущено"},
                 {BatchOutcome::Failed, "ошибок"},
                 {BatchOutcome::Cancelled, "не обработано"}};
    for (const auto& part : parts) {
        const int n = count(part.outcome);
        // Zero counts are left out except for failures, which are stated even when there are none:
        // two signed and one skipped give "Документов: 3, подписано: 2, пропущено: 1, ошибок: 0".
        if (n > 0 || part.outcome == BatchOutcome::Failed)
            text += std::string(", ") + part.label + ": " + std::to_string(n);
    }
    if (cancelled)
        text += " (пакет прерван пользователем)";
    return text;
}

std::string BatchProgress::text() const {
    return "документ " + std::to_string(index + 1) + " из " + std::to_string(count);
}

namespace {

bool isBatchDocumentName(const fs::path& file) {
    const std::string extension = toLowerText(file.extension().string());
    return extension == ".xml" || extension == ".sig";
}

// A cell on one line: CR, LF and tab become blanks.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    return text;
}

// Quotes inside a quoted cell are doubled: a;"b" becomes "a;""b""". Other text passes through
// unchanged.
std::string csvCell(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The filter runs on titles and values but not on the separator, so it must itself deal with
// separators inside a cell. The last line gets a line end too.
template <typename Cell>
std::string table(const BatchReport& report, const char* separator, const char* lineEnd,
                  Cell cell) {
    std::string text;
    for (std::size_t column = 0; column < kBatchColumnCount; ++column)
        text += (column ? separator : "") + cell(std::string(kBatchColumns[column]));
    text += lineEnd;
    for (const BatchRow& row : report.rows) {
        for (std::size_t column = 0; column < kBatchColumnCount; ++column)
            text += (column ? separator : "") + cell(batchCell(row, column));
        text += lineEnd;
    }
    return text;
}

}  // namespace

std::vector<fs::path> batchDocuments(const std::vector<fs::path>& named) {
    std::vector<fs::path> documents;
    for (const fs::path& name : named) {
        std::error_code error;
        // A file named directly is taken whatever its extension; the name filter applies to folder
        // contents alone.
        if (fs::is_regular_file(name, error)) {
            documents.push_back(name);
            continue;
        }
        if (!fs::is_directory(name, error))
            throw DocumentError("Файл или папка не существует: " + name.string());
        std::vector<fs::path> inFolder;
        // A failed open or increment makes the iterator equal to end, so the error is tested after
        // the loop and a partly read folder is refused, not used.
        for (fs::directory_iterator it(name, error), end; !error && it != end;
             it.increment(error)) {
            // A separate error code, so that one entry whose type can't be read is passed over
            // without ending the whole listing.
            std::error_code ignored;
            if (it->is_regular_file(ignored) && isBatchDocumentName(it->path()))
                inFolder.push_back(it->path());
        }
        if (error)
            throw DocumentError("Папка не читается: " + name.string() + " (" + error.message() +
                                ")");
        // Directory order is unspecified. Sorting folder by folder keeps the order in which the
        // names were given; a file named twice stays in the list twice.
        std::sort(inFolder.begin(), inFolder.end());
        documents.insert(documents.end(), inFolder.begin(), inFolder.end());
    }
    return documents;
}

std::string batchReportCsv(const BatchReport& report) {
    return "\xEF\xBB\xBF" + table(report, ";", "\r\n", csvCell);
}

std::string batchReportText(const BatchReport& report) {
    return table(report, "\t", "\n", oneLine);
}

std::string batchReportLine(const BatchRow& row) {
    std::string line = std::string(batchOutcomeText(row.outcome));
    // Column 3, the outcome, already opens the line and is skipped here. No line end is added.
    for (std::size_t column : {0u, 1u, 2u, 4u, 5u})
        line += "\t" + oneLine(batchCell(row, column));
    return line;
}

}  // namespace kordon::documents

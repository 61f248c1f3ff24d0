#pragma once

// The results of a batch: several customs documents signed or sent in one
// go, one row per document, the way the results table, its CSV file and
// kordon-tool show them.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "documents/DocumentKind.h"

namespace kordon::documents {

enum class BatchOutcome {
    Signed,     // the signed copy was written
    Sent,       // the gateway took the document
    Skipped,    // the journal already holds the document: not sent again
    Failed,     // the document was refused; the batch went on
    Cancelled,  // the batch stopped before this document
};

// "подписан", "отправлен", "пропущен", "ошибка", "не обработан".
std::string_view batchOutcomeText(BatchOutcome outcome);

struct BatchRow {
    std::filesystem::path file{};
    DocumentKind kind = DocumentKind::NotRecognised;
    std::string outgoingNumber{};
    BatchOutcome outcome = BatchOutcome::Cancelled;
    std::string output{};   // the signed file, or the gateway's request identifier
    std::string message{};  // why it failed or was skipped, or the gateway's remark
};

// The column titles of the results table, in order.
inline constexpr std::string_view kBatchColumns[] = {
    "Файл", "Вид документа", "Исх.№", "Результат", "Подписанный файл / ID запроса", "Сообщение"};
inline constexpr std::size_t kBatchColumnCount = std::size(kBatchColumns);

// One cell of a row by its column.
std::string batchCell(const BatchRow& row, std::size_t column);

struct BatchReport {
    std::vector<BatchRow> rows;
    bool cancelled = false;  // Cancel stopped the batch between two documents

    int count(BatchOutcome outcome) const;
    // Any document failed, or the batch stopped before some.
    bool anyFailed() const;
    // "Документов: 20, подписано: 18, ошибок: 2" and the like, for the end of the batch.
    std::string summary() const;
};

// Where a batch is: "документ k из N" (k from 1) and the file in work.
struct BatchProgress {
    std::size_t index = 0;  // from 0
    std::size_t count = 0;
    std::filesystem::path file;
    std::string text() const;
};

// The window's (or the console's) side of a batch: progress before each
// document, and the Cancel button asked between documents.
struct BatchControl {
    std::function<void(const BatchProgress&)> progress;
    std::function<bool()> cancelRequested;
};

// The documents of a batch: each named file as it is, each named folder's
// customs files (".xml" and the signed messages ".sig", not its sub-folders)
// sorted by name. A name that is neither gives DocumentError.
std::vector<std::filesystem::path> batchDocuments(const std::vector<std::filesystem::path>& named);

// The report as CSV: UTF-8 with a byte-order mark (so spreadsheet programs
// read the Cyrillic), ";" between cells, the titles first, CR LF lines, a
// cell quoted when it holds ";", a quote or a line break.
std::string batchReportCsv(const BatchReport& report);
// The report as the clipboard takes a table: tab between cells, titles
// first, line breaks and tabs inside a cell turned into blanks.
std::string batchReportText(const BatchReport& report);
// One result line for a console: result, file, kind, number, output, message, tab-separated.
std::string batchReportLine(const BatchRow& row);

}  // namespace kordon::documents

#pragma once
// The journal of sent documents as the main window holds it: the rows of the
// last list query (table mem_DocOAIS), the current row, and whether the
// table is open. The grid model of the window wraps this class.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "transport/JournalRecord.h"

namespace kordon::journal {

using transport::JournalRecord;

// Width of the text fields that have no width of their own.
inline constexpr std::size_t kDefaultTextWidth = 255;

class JournalTable {
public:
    bool isOpen() const { return open_; }
    // Opens the table with these rows; the first row becomes current.
    void assign(std::vector<JournalRecord> rows);
    // Empties the table and keeps it open (an answer without rows).
    void empty();
    // Empties and closes the table.
    void close();

    std::size_t size() const { return rows_.size(); }
    bool hasRows() const { return !rows_.empty(); }
    const std::vector<JournalRecord>& rows() const { return rows_; }
    const JournalRecord& row(std::size_t index) const { return rows_.at(index); }

    // The current row; nullptr for an empty table.
    const JournalRecord* current() const;
    std::optional<std::size_t> currentIndex() const { return current_; }
    void setCurrent(std::size_t index);
    // Makes the row with this request identifier current; false when absent.
    bool locate(const std::string& id);
    // Puts the rows in this order (a permutation of their indices, as a sort
    // gives it); the current row stays on the same record. Rows are moved,
    // never copied.
    void reorder(const std::vector<std::size_t>& order);

private:
    std::vector<JournalRecord> rows_;
    std::optional<std::size_t> current_;
    bool open_ = false;
};

// A record's texts cut to the widths of the table's fields.
JournalRecord fitToFieldWidths(JournalRecord record);

}  // namespace kordon::journal

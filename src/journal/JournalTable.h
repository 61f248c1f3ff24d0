#pragma once
// The journal of sent documents as the main window holds it: the rows of the
// last list query (table mem_DocOAIS), the current row, and whether the
// table is open. The grid model of the window wraps this class.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "transport/JournalRecord.h"

namespace kordon::journal {

using transport::JournalRecord;

// Width of the text fields that have no width of their own.
inline constexpr std::size_t kDefaultTextWidth = 255;

class JournalTable;

// The rows of a journal table in the order they are shown.
class JournalRows {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JournalRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = const JournalRecord*;
        using reference = const JournalRecord&;

        Iterator() = default;
        Iterator(const std::vector<JournalRecord>* records,
                 std::vector<std::size_t>::const_iterator at)
            : records_(records), at_(at) {}
        reference operator*() const { return (*records_)[*at_]; }
        pointer operator->() const { return &(*records_)[*at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        const std::vector<JournalRecord>* records_ = nullptr;
        std::vector<std::size_t>::const_iterator at_;
    };

    JournalRows(const std::vector<JournalRecord>& records, const std::vector<std::size_t>& shown)
        : records_(&records), shown_(&shown) {}
    Iterator begin() const { return {records_, shown_->begin()}; }
    Iterator end() const { return {records_, shown_->end()}; }
    std::size_t size() const { return shown_->size(); }
    const JournalRecord& front() const { return (*records_)[shown_->front()]; }

private:
    const std::vector<JournalRecord>* records_;
    const std::vector<std::size_t>* shown_;
};

class JournalTable {
public:
    bool isOpen() const { return open_; }
    // Opens the table with these rows; the first row becomes current.
    void assign(std::vector<JournalRecord> rows);
    // Empties the table and keeps it open (an answer without rows).
    void empty();
    // Empties and closes the table.
    void close();

    std::size_t size() const { return shown_.size(); }
    bool hasRows() const { return !shown_.empty(); }
    JournalRows rows() const { return {records_, shown_}; }
    const JournalRecord& row(std::size_t index) const { return records_.at(shown_.at(index)); }

    // The current row; nullptr for an empty table.
    const JournalRecord* current() const;
    std::optional<std::size_t> currentIndex() const { return current_; }
    void setCurrent(std::size_t index);
    // Makes the row with this request identifier current; false when absent.
    bool locate(const std::string& id);
    // Shows the rows in this order (a permutation of their positions, as a
    // sort gives it); the current row stays on the same record. The records
    // themselves never move: a sort of a large journal costs the order only.
    void reorder(const std::vector<std::size_t>& order);

private:
    std::vector<JournalRecord> records_;  // as the query answered
    std::vector<std::size_t> shown_;      // position -> record
    std::optional<std::size_t> current_;  // a position
    bool open_ = false;
};

// A record's texts cut to the widths of the table's fields.
JournalRecord fitToFieldWidths(JournalRecord record);

}  // namespace kordon::journal

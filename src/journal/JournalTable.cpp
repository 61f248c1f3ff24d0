/*
 * Holds the records in the order they arrived and, apart from them, a list of record indexes in
 * the order shown. Rows enter through assign, which cuts their texts to the field widths. The
 * current row is a position in the shown order, so reorder has to translate it, while assign,
 * empty and close set it anew together with the open flag.
 */
#include "journal/JournalTable.h"

#include <numeric>
#include <stdexcept>

namespace kordon::journal {

namespace {

// Cuts a UTF-8 text to at most `width` characters, never inside a character.
void fitWidth(std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character, so only first bytes count. With width
        // 2, three Cyrillic letters (6 bytes) are cut at byte 4.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue;
        if (characters == width) {
            text.resize(at);
            return;
        }
        ++characters;
    }
}

}  // namespace

void JournalTable::assign(std::vector<JournalRecord> rows) {
    records_.clear();
    records_.reserve(rows.size());
    for (auto& row : rows)
        records_.push_back(fitToFieldWidths(std::move(row)));
    shown_.resize(records_.size());
    std::iota(shown_.begin(), shown_.end(), std::size_t{0});
    open_ = true;
    current_ = records_.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

void JournalTable::empty() {
    records_.clear();
    shown_.clear();
    current_.reset();
    open_ = true;
}

void JournalTable::close() {
    records_.clear();
    shown_.clear();
    current_.reset();
    open_ = false;
}

const JournalRecord* JournalTable::current() const {
    // The pointer leads into records_: reorder leaves it valid, but assign, empty and close do
    // not.
    return current_ ? &row(*current_) : nullptr;
}

void JournalTable::setCurrent(std::size_t index) {
    if (index >= shown_.size())
        throw std::out_of_range("journal row out of range");
    current_ = index;
}

void JournalTable::reorder(const std::vector<std::size_t>& order) {
    if (order.size() != shown_.size())
        throw std::invalid_argument("journal order does not cover every row");
    // Checked whole before anything changes, so a bad order leaves the rows as they were.
    std::vector<bool> taken(shown_.size(), false);
    for (std::size_t from : order) {
        // With equal sizes, no repeat and no index out of range, each position occurs exactly
        // once.
        if (from >= shown_.size() || taken[from])
            throw std::out_of_range("journal order is not a permutation of the rows");
        taken[from] = true;
    }
    std::vector<std::size_t> shown(order.size());
    std::optional<std::size_t> current;
    for (std::size_t position = 0; position < order.size(); ++position) {
        // order holds old positions: shown {2,0,1} with order {1,2,0} becomes {0,1,2}, and current
        // position 0 becomes 2, still record 2.
        shown[position] = shown_[order[position]];
        if (current_ && *current_ == order[position])
            current = position;
    }
    shown_ = std::move(shown);
    current_ = current;
}

bool JournalTable::locate(const std::string& id) {
    for (std::size_t position = 0; position < shown_.size(); ++position) {
        if (row(position).id == id) {
            current_ = position;
            return true;
        }
    }
    // A failed search leaves the current row unchanged.
    return false;
}

JournalRecord fitToFieldWidths(JournalRecord r) {
    fitWidth(r.reg_no, 30);
    fitWidth(r.app_no, 30);
    fitWidth(r.file_guid, 40);
    fitWidth(r.status_name, 100);
    fitWidth(r.remark, 30);
    fitWidth(r.doc_guid, 36);
    fitWidth(r.pto_code, 10);
    for (std::string* text :
         {&r.id, &r.date_update, &r.date_reg, &r.date_app, &r.date_arrival, &r.date_storage,
          &r.storage_no, &r.date_vehicleReg, &r.vehicleReg_no, &r.decisions_info, &r.pto_kod,
          &r.pto_name, &r.tipdoc, &r.date_of, &r.revoke, &r.lnp})
        fitWidth(*text, kDefaultTextWidth);
    return r;
}

}  // namespace kordon::journal

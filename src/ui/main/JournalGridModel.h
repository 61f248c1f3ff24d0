#pragma once

#include <QAbstractTableModel>
#include <array>

#include "ui/main/core/JournalView.h"

namespace kordon::journal {
class JournalTable;
}

namespace kordon::ui {

// The journal grid's model: one column per journal field in the default
// order, over the rows of the journal table itself (the list queries' table:
// nothing is copied). Read-only; row numbers in the vertical header; the sort
// markers and the highlighted title live here.
class JournalGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit JournalGridModel(journal::JournalTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    journal::JournalTable& table() const { return *table_; }
    // Shows another table (the list queries' own one).
    void setTable(journal::JournalTable& table);

    // Call after the table got new rows; sorts them by the marked column.
    void reload();
    // The rows are the archive's (the gateway could not be reached): they
    // are written in italics, in kArchiveRowColour.
    void setFromArchive(bool fromArchive) { fromArchive_ = fromArchive; }
    bool fromArchive() const { return fromArchive_; }

    // A click on a title: cycles its marker, clears the others, highlights
    // the title and sorts the rows. Returns the new sort order text.
    std::string clickTitle(int column);
    SortMarker marker(int column) const { return markers_.at(column); }
    void setMarker(int column, SortMarker marker);
    // No column carries a marker and no title is highlighted.
    void clearMarkers();
    int highlightedColumn() const { return highlighted_; }
    std::string sortOrder() const;

private:
    void sortRows();

    journal::JournalTable* table_;
    std::array<SortMarker, kJournalColumnCount> markers_{};
    int highlighted_ = -1;
    bool fromArchive_ = false;
};

// The text colour of the archive's rows.
inline constexpr unsigned kArchiveRowColour = 0x1F4E9A;

}  // namespace kordon::ui

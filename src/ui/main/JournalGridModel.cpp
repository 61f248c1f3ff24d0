#include "ui/main/JournalGridModel.h"

#include <QColor>
#include <QFont>
#include <algorithm>

#include "journal/JournalTable.h"
#include "ui/main/core/JournalSort.h"

namespace kordon::ui {

namespace {

QColor toColor(Rgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QColor titleColour(TitleColour colour) {
    switch (colour) {
        case TitleColour::Cream:
            return QColor(255, 251, 240);
        case TitleColour::Yellow:
            return QColor(255, 255, 0);
        case TitleColour::Normal:
            break;
    }
    return {};
}

}  // namespace

JournalGridModel::JournalGridModel(journal::JournalTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(&table) {}

void JournalGridModel::setTable(journal::JournalTable& table) {
    beginResetModel();
    table_ = &table;
    sortRows();
    endResetModel();
}

int JournalGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_->size());
}

int JournalGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kJournalColumnCount);
}

QVariant JournalGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& record = table_->row(static_cast<size_t>(index.row()));
    const JournalColumn& column = kJournalColumns.at(static_cast<size_t>(index.column()));
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(cellText(record, column.field));
        case Qt::ToolTipRole: {
            // The whole text of a cell the column may cut.
            QString text = QString::fromStdString(cellText(record, column.field));
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case Qt::BackgroundRole:
            return toColor(rowBackground(record.status_id));
        case Qt::ForegroundRole:
            if (fromArchive_)
                return QColor(QRgb(kArchiveRowColour));
            return {};
        case Qt::FontRole:
            if (column.emphasised || fromArchive_) {
                QFont font;
                font.setBold(column.emphasised);
                font.setItalic(fromArchive_);
                if (column.emphasised)
                    font.setPointSizeF(font.pointSizeF() + 1);
                return font;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (isNumericField(column.field))
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

QVariant JournalGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= static_cast<int>(kJournalColumnCount))
        return {};
    const JournalColumn& column = kJournalColumns.at(static_cast<size_t>(section));
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromUtf8(column.title.data(),
                                     static_cast<qsizetype>(column.title.size()));
        case Qt::ToolTipRole:
            if (column.hint.empty())
                return {};
            return QString::fromUtf8(column.hint.data(),
                                     static_cast<qsizetype>(column.hint.size()));
        case Qt::BackgroundRole:
            if (section == highlighted_)
                return toColor(kHighlightedTitle);
            if (QColor colour = titleColour(column.titleColour); colour.isValid())
                return colour;
            return {};
        case Qt::InitialSortOrderRole:
            return QVariant::fromValue(Qt::DescendingOrder);
        default:
            return {};
    }
}

void JournalGridModel::reload() {
    beginResetModel();
    sortRows();
    endResetModel();
}

std::string JournalGridModel::clickTitle(int column) {
    SortMarker next = nextSortMarker(markers_.at(static_cast<size_t>(column)));
    markers_.fill(SortMarker::None);
    markers_.at(static_cast<size_t>(column)) = next;
    highlighted_ = column;
    reload();
    emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(kJournalColumnCount) - 1);
    return sortOrder();
}

void JournalGridModel::setMarker(int column, SortMarker marker) {
    markers_.at(static_cast<size_t>(column)) = marker;
    if (marker != SortMarker::None)
        highlighted_ = column;
    reload();
}

void JournalGridModel::clearMarkers() {
    markers_.fill(SortMarker::None);
    highlighted_ = -1;
    emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(kJournalColumnCount) - 1);
}

std::string JournalGridModel::sortOrder() const {
    for (size_t i = 0; i < markers_.size(); ++i)
        if (markers_[i] != SortMarker::None)
            return sortOrderText(kJournalColumns[i].field, markers_[i]);
    return {};
}

void JournalGridModel::sortRows() {
    auto marked = std::find_if(markers_.begin(), markers_.end(),
                               [](SortMarker m) { return m != SortMarker::None; });
    if (marked == markers_.end() || !table_->isOpen() || table_->size() < 2)
        return;
    const std::string_view field =
        kJournalColumns[static_cast<size_t>(marked - markers_.begin())].field;
    table_->reorder(journalSortOrder(table_->rows(), field, *marked == SortMarker::Descending));
}

}  // namespace kordon::ui

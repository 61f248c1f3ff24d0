#pragma once

#include <QWidget>
#include <array>

class QTableWidget;
class QToolButton;

namespace kordon::ui {

// The row of buttons under a list that walks its records one by one (first,
// previous, next, last) and, while the list may be edited, inserts, deletes
// and edits the current one. It follows the grid: the walking buttons are
// enabled only where there is somewhere to go.
class RecordNavigator : public QWidget {
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, ButtonCount };

    RecordNavigator(QTableWidget* grid, QWidget* parent = nullptr);

    // With editing off only the walking buttons remain.
    void setEditing(bool editing);
    // Called after the grid's rows were refilled.
    void follow();

    QToolButton* button(Button which) const { return buttons_[which]; }

signals:
    void insertRequested();
    void deleteRequested();
    void editRequested();

private:
    void moveTo(int row);

    QTableWidget* grid_;
    std::array<QToolButton*, ButtonCount> buttons_{};
    bool editing_ = true;
};

}  // namespace kordon::ui

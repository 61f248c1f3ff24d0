#include "ui/epd/RecordNavigator.h"

#include <QHBoxLayout>
#include <QTableWidget>
#include <QToolButton>

namespace kordon::ui {

namespace {

struct ButtonFace {
    const char* text;
    const char* hint;
    const char* objectName;
};

constexpr ButtonFace kFaces[RecordNavigator::ButtonCount] = {
    {"|◀", "Первая запись", "nvFirst"},   {"◀", "Предыдущая запись", "nvPrior"},
    {"▶", "Следующая запись", "nvNext"},  {"▶|", "Последняя запись", "nvLast"},
    {"+", "Добавить запись", "nvInsert"}, {"−", "Удалить запись", "nvDelete"},
    {"▲", "Изменить запись", "nvEdit"},
};

}  // namespace

RecordNavigator::RecordNavigator(QTableWidget* grid, QWidget* parent)
    : QWidget(parent), grid_(grid) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(kFaces[i].text));
        b->setToolTip(QString::fromUtf8(kFaces[i].hint));
        b->setObjectName(kFaces[i].objectName);
        b->setFixedWidth(30);
        layout->addWidget(b);
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    layout->addStretch(1);

    connect(buttons_[First], &QToolButton::clicked, this, [this] { moveTo(0); });
    connect(buttons_[Prior], &QToolButton::clicked, this,
            [this] { moveTo(grid_->currentRow() - 1); });
    connect(buttons_[Next], &QToolButton::clicked, this,
            [this] { moveTo(grid_->currentRow() + 1); });
    connect(buttons_[Last], &QToolButton::clicked, this, [this] { moveTo(grid_->rowCount() - 1); });
    connect(buttons_[Insert], &QToolButton::clicked, this, &RecordNavigator::insertRequested);
    connect(buttons_[Delete], &QToolButton::clicked, this, &RecordNavigator::deleteRequested);
    connect(buttons_[Edit], &QToolButton::clicked, this, &RecordNavigator::editRequested);
    connect(grid_, &QTableWidget::currentCellChanged, this, [this] { follow(); });
    follow();
}

void RecordNavigator::setEditing(bool editing) {
    editing_ = editing;
    for (Button b : {Insert, Delete, Edit})
        buttons_[b]->setVisible(editing);
    follow();
}

void RecordNavigator::follow() {
    const int rows = grid_->rowCount();
    const int current = grid_->currentRow();
    buttons_[First]->setEnabled(rows > 0 && current != 0);
    buttons_[Prior]->setEnabled(rows > 0 && current > 0);
    buttons_[Next]->setEnabled(rows > 0 && current < rows - 1);
    buttons_[Last]->setEnabled(rows > 0 && current != rows - 1);
    buttons_[Insert]->setEnabled(editing_);
    buttons_[Delete]->setEnabled(editing_ && current >= 0 && current < rows);
    buttons_[Edit]->setEnabled(editing_ && current >= 0 && current < rows);
}

void RecordNavigator::moveTo(int row) {
    if (row < 0 || row >= grid_->rowCount())
        return;
    grid_->setCurrentCell(row, grid_->currentColumn() < 0 ? 0 : grid_->currentColumn());
    grid_->setFocus();
}

}  // namespace kordon::ui

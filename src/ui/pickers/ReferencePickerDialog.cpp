/*
 * Shows a reference list in a modal grid and returns the cell the user took. A derived picker
 * calls choosePickerValue, which hands pick to epd::pickInto as the window to show; pick fills the
 * grid, runs the dialog and returns choice_. Double click, Enter and the choose button meet in
 * takeChoice, the one place that sets choice_. Grid rows keep the order of the vector passed in,
 * so a grid row number is also an index into that vector.
 */
#include "ui/pickers/ReferencePickerDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/app/QtText.h"

namespace kordon::ui {

namespace {

constexpr int kCodeColumn = 0;
constexpr int kNameColumn = 1;
constexpr const char* kUnreadableList = "НЕ УДАЛОСЬ ПРОЧИТАТЬ СПРАВОЧНИК";

}  // namespace

ReferencePickerDialog::ReferencePickerDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
    resize(620, 460);

    grid_ = new QTableWidget(0, 2, this);
    grid_->setObjectName("StringGrid");
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Код"), QString::fromUtf8("Наименование")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the grid for the buttons instead of walking through the cells.
    grid_->setTabKeyNavigation(false);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setSectionResizeMode(kCodeColumn, QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // The filter sees key presses before the table does, which lets Enter be taken over in
    // eventFilter.
    grid_->installEventFilter(this);
    // The code column is fixed: a click or a move into it lands on the name.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // The row is -1 when the grid loses its current cell, and there is nothing to redirect
        // then. Setting the name cell raises this signal again, but with column 1, so the redirect
        // stops after one step.
        if (row >= 0 && column == kCodeColumn)
            grid_->setCurrentCell(row, kNameColumn);
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { takeChoice(); });

    btChoose_ = new QPushButton(QString::fromUtf8("Выбор"), this);
    btChoose_->setObjectName("btChoose");
    btCancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    btCancel_->setObjectName("btCancel");
    // Enter is the grid's; no button takes it as the dialog's default.
    for (QPushButton* button : {btChoose_, btCancel_}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(100);
    }
    connect(btChoose_, &QPushButton::clicked, this, [this] { takeChoice(); });
    connect(btCancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btChoose_);
    buttons->addWidget(btCancel_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(grid_, 1);
    column->addLayout(buttons);
    setTabOrder(grid_, btChoose_);
    setTabOrder(btChoose_, btCancel_);
}

// Replaces the grid's content line by line, without sorting or skipping, because takeChoice
// reports the bare row number. With no rows there is no current cell, and a later choice counts as
// a cancel.
void ReferencePickerDialog::fill(const std::vector<epd::ReferenceRow>& rows) {
    grid_->clearContents();
    grid_->setRowCount(static_cast<int>(rows.size()));
    const QBrush fixed = palette().brush(QPalette::Button);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const epd::ReferenceRow& line = rows[static_cast<size_t>(row)];
        auto* code = new QTableWidgetItem(qtText(line.code()));
        // Enabled but not selectable: the code is drawn normally, on the button colour, yet never
        // becomes the selected cell.
        code->setFlags(Qt::ItemIsEnabled);
        code->setBackground(fixed);
        grid_->setItem(row, kCodeColumn, code);
        auto* name = new QTableWidgetItem(qtText(line.name()));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        name->setToolTip(qtText(line.name()));
        grid_->setItem(row, kNameColumn, name);
    }
    if (!rows.empty())
        grid_->setCurrentCell(0, kNameColumn);
}

std::optional<epd::PickedCell> ReferencePickerDialog::pick(
    const std::string& title, const std::vector<epd::ReferenceRow>& rows) {
    setWindowTitle(qtText(title));
    fill(rows);
    // The dialog can be shown repeatedly, so an earlier choice must go before exec, or a cancel
    // would return it.
    choice_.reset();
    grid_->setFocus();
    exec();
    return choice_;
}

std::optional<std::string> ReferencePickerDialog::choosePickerValue(
    const std::filesystem::path& programFolder, epd::ReferenceList list, Prompts& prompts) {
    std::string value;
    try {
        // Adapts pick to the callable pickInto expects. It captures this and is used only within
        // this call.
        const auto window = [this](const std::string& title,
                                   const std::vector<epd::ReferenceRow>& rows) {
            return pick(title, rows);
        };
        // A false result leaves value unused and falls through to the nullopt at the end, as does
        // the error branch below.
        if (epd::pickInto(value, programFolder, list, prompts, window))
            return value;
    } catch (const epd::ReferenceListError&) {
        prompts.inform(std::string(kUnreadableList) + "\r\n\r\n" +
                           epd::referenceFile(programFolder, list).string(),
                       "Ошибка", PromptIcon::Error);
    }
    return std::nullopt;
}

// Records the current cell, counted from zero, and closes the dialog. Taking the name on the third
// line gives {2, 1}.
void ReferencePickerDialog::takeChoice() {
    const int row = grid_->currentRow();
    const int column = grid_->currentColumn();
    // Without a current cell both numbers are -1, which the casts to size_t below would turn into
    // huge indexes, so the dialog is cancelled instead.
    if (row < 0 || column < 0) {
        reject();
        return;
    }
    choice_ = epd::PickedCell{static_cast<size_t>(row), static_cast<size_t>(column)};
    accept();
}

bool ReferencePickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad. Returning true ends the
        // event here; other keys, Escape among them, go on to their usual handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            takeChoice();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kordon::ui

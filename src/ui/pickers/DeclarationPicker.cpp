/*
 * Lets the user page through declarations in a modal grid and returns a copy of the one taken. The
 * declaration list owns the rows, title, captions and page limit; each control changes the list
 * first and then calls showList, which copies that state into the widgets. Enter, a double click
 * and the choose button all meet in takeChoice, which fills choice_ and ends the dialog. choose()
 * clears choice_, fetches, runs the dialog and returns whatever was stored.
 */
#include "ui/pickers/DeclarationPicker.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string_view>

#include "ui/app/QtText.h"
#include "ui/main/JournalGridModel.h"

namespace kordon::ui {

namespace {

// The journal fields the picker shows, in this order.
constexpr std::array<std::string_view, 13> kPickerFields = {
    "date_of",      "tipdoc",       "file_guid",      "remark",   "reg_no",
    "date_reg",     "app_no",       "date_app",       "doc_guid", "date_update",
    "date_arrival", "date_storage", "date_vehicleReg"};

// Stands in for journal columns whose own width is 0.
constexpr int kDefaultColumnWidth = 100;

// Gives the field's index in kJournalColumns, which the grid uses as the logical column number, or
// -1 for a field the journal does not have.
int journalColumn(std::string_view field) {
    for (size_t i = 0; i < kJournalColumns.size(); ++i)
        if (kJournalColumns[i].field == field)
            return static_cast<int>(i);
    return -1;
}

// Accepts both the main Enter key and the one on the numeric keypad, which Qt reports as different
// keys.
bool isEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

DeclarationPicker::DeclarationPicker(journal::DeclarationList& list, QWidget* parent)
    : QDialog(parent), list_(list) {
    setObjectName("f_Norim_SpisDT");
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    resize(1200, 480);

    lbTitle_ = new QLabel(qtText(journal::kDeclarationListTitle), this);
    lbTitle_->setObjectName("lbTitle");
    QFont bold = lbTitle_->font();
    bold.setBold(true);
    lbTitle_->setFont(bold);

    btFirst_ = new QPushButton(qtText(journal::kFirstPageCaption), this);
    btFirst_->setObjectName("sbOffset_First");
    btBack_ = new QPushButton(qtText(journal::kBackCaption), this);
    btBack_->setObjectName("sbOffset_Prev");
    btNext_ = new QPushButton(qtText(journal::kInitialNextCaption), this);
    btNext_->setObjectName("sbOffset_Next");
    // The next-page caption grows with the row numbers it names.
    btNext_->setMinimumWidth(btNext_->fontMetrics().horizontalAdvance("-> 99999-99999") + 24);
    btChoose_ = new QPushButton(QString::fromUtf8("Выбор "), this);
    btChoose_->setObjectName("btChoose");
    btCancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    btCancel_->setObjectName("btCancel");
    // Enter belongs to the grid and the page-size box, never to a default button.
    for (QPushButton* button : {btFirst_, btBack_, btNext_, btChoose_, btCancel_})
        button->setAutoDefault(false);
    btChoose_->setMinimumWidth(100);
    btCancel_->setMinimumWidth(100);

    auto* limitLabel = new QLabel(QString::fromUtf8("Показать записей"), this);
    cbLimit_ = new QComboBox(this);
    cbLimit_->setObjectName("cbLimit");
    cbLimit_->setEditable(true);
    // A typed size such as 30 is used but not added to the four offered ones.
    cbLimit_->setInsertPolicy(QComboBox::NoInsert);
    cbLimit_->addItems({"10", "20", "50", "100"});
    cbLimit_->setMinimumContentsLength(4);
    limitLabel->setBuddy(cbLimit_);
    cbLimit_->installEventFilter(this);
    // In an editable box the typing goes to the inner line edit, so Enter has to be caught there
    // as well as on the box itself.
    cbLimit_->lineEdit()->installEventFilter(this);

    model_ = new JournalGridModel(list_.table(), this);
    grid_ = new QTableView(this);
    grid_->setObjectName("DBGridEh");
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next control instead of moving from cell to cell, so the tab
    // order set below works.
    grid_->setTabKeyNavigation(false);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->installEventFilter(this);
    QHeaderView* header = grid_->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment(Qt::TextWordWrap));
    const QFontMetrics metrics = grid_->fontMetrics();
    // Everything is hidden first, and the loop below reveals only the picker's fields, so a column
    // added to the journal does not appear here by itself.
    for (int column = 0; column < model_->columnCount(); ++column)
        grid_->setColumnHidden(column, true);
    for (size_t visual = 0; visual < kPickerFields.size(); ++visual) {
        const std::string_view field = kPickerFields[visual];
        const int logical = journalColumn(field);
        if (logical < 0)
            continue;
        grid_->setColumnHidden(logical, false);
        // Moves the column to its place in kPickerFields. Going from left to right, each move
        // leaves the earlier places alone: "tipdoc" goes to position 1 and "date_of" stays at 0.
        // The logical numbers do not change, so the model is unaffected.
        header->moveSection(header->visualIndex(logical), static_cast<int>(visual));
        int width = kJournalColumns[static_cast<size_t>(logical)].width;
        if (width == 0)
            width = kDefaultColumnWidth;
        // A date or an identifier fits in one line.
        if (field.starts_with("date_"))
            width = std::max(width, metrics.horizontalAdvance("00.00.0000 00:00") + 16);
        else if (field == "file_guid" || field == "doc_guid")
            width = std::max(
                width, metrics.horizontalAdvance("6F1C2D3E-0A4B-4C5D-8E9F-000000000000") + 16);
        grid_->setColumnWidth(logical, width);
    }
    // Room for the longest title wrapped into the width of a date column.
    header->setMinimumHeight(metrics.lineSpacing() * 4 + 8);

    connect(btNext_, &QPushButton::clicked, this, [this] {
        list_.next();
        showList();
    });
    connect(btBack_, &QPushButton::clicked, this, [this] {
        list_.back();
        showList();
    });
    connect(btFirst_, &QPushButton::clicked, this, [this] {
        list_.first();
        showList();
    });
    // The box closed after a choice from its list.
    connect(cbLimit_, &QComboBox::activated, this, [this] { applyPageSize(); });
    connect(grid_, &QTableView::doubleClicked, this, [this] { takeChoice(); });
    connect(btChoose_, &QPushButton::clicked, this, [this] { takeChoice(); });
    connect(btCancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(lbTitle_);
    top->addStretch(1);
    top->addWidget(btFirst_);
    top->addWidget(btBack_);
    top->addWidget(btNext_);
    top->addSpacing(16);
    top->addWidget(limitLabel);
    top->addWidget(cbLimit_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btChoose_);
    bottom->addWidget(btCancel_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(grid_, 1);
    column->addLayout(bottom);

    setTabOrder(grid_, btChoose_);
    setTabOrder(btChoose_, btCancel_);
    setTabOrder(btCancel_, btFirst_);
    setTabOrder(btFirst_, btBack_);
    setTabOrder(btBack_, btNext_);
    setTabOrder(btNext_, cbLimit_);
}

std::optional<transport::JournalRecord> DeclarationPicker::choose() {
    // Without the reset, cancelling a second run would return the declaration chosen in the first.
    choice_.reset();
    list_.open();
    showList();
    grid_->setFocus();
    // Blocks until accept or reject; only takeChoice sets choice_, so Cancel and Escape leave it
    // empty.
    exec();
    return choice_;
}

void DeclarationPicker::showList() {
    // The model is reloaded first because the widths below are measured on the new rows.
    model_->reload();
    // No value is cut: a column grows to its widest cell.
    for (int column = 0; column < model_->columnCount(); ++column)
        if (!grid_->isColumnHidden(column))
            grid_->setColumnWidth(
                column,
                std::max(grid_->columnWidth(column),
                         static_cast<QAbstractItemView*>(grid_)->sizeHintForColumn(column)));
    // An empty title leaves the previous text standing, at first the one set in the constructor.
    if (!list_.title().empty())
        lbTitle_->setText(QString::fromStdString(list_.title()));
    btNext_->setText(QString::fromStdString(list_.nextCaption()));
    btNext_->setEnabled(list_.nextEnabled());
    // Whatever was typed, the box ends up showing the limit the list really holds.
    cbLimit_->setEditText(QString::number(list_.pageLimit()));
    if (model_->rowCount() > 0)
        grid_->selectRow(0);
}

// Hands over the text as typed; interpreting it is left to the list, and showList then writes the
// resulting limit back.
void DeclarationPicker::applyPageSize() {
    list_.choosePageSize(cbLimit_->currentText().toStdString());
    showList();
}

void DeclarationPicker::takeChoice() {
    const int row = grid_->currentIndex().row();
    // An empty list has no current row and gives -1, so choosing from it counts as a cancel. With
    // ten records, rows 0 to 9 pass.
    if (row < 0 || row >= static_cast<int>(list_.table().size())) {
        reject();
        return;
    }
    // Stores the record itself rather than its row number, which would mean another declaration
    // after the next fetch.
    choice_ = list_.table().row(static_cast<size_t>(row));
    accept();
}

// Gives Enter a meaning by place: in the grid it takes the row, in the page-size box it fetches
// again. Returning true stops the key there, so neither the widget nor the dialog acts on it a
// second time; other events go on as usual.
bool DeclarationPicker::eventFilter(QObject* watched, QEvent* event) {
    if (isEnter(event)) {
        if (watched == grid_) {
            takeChoice();
            return true;
        }
        if (watched == cbLimit_ || watched == cbLimit_->lineEdit()) {
            applyPageSize();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kordon::ui

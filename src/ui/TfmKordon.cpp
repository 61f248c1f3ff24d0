#include "ui/TfmKordon.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "base/IniFile.h"
#include "journal/JournalTable.h"
#include "ui/JournalGridModel.h"

namespace kordon::ui {

namespace {

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Pixel width for a column whose entry in kJournalColumns gives its width as 0.
constexpr int kDefaultColumnWidth = 64;

}  // namespace

TfmKordon::TfmKordon(QWidget* parent)
    : QMainWindow(parent), journal_(std::make_unique<journal::JournalTable>()) {
    setObjectName("fmKordon");
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(1100, 700);
    statusBar()->setObjectName("StatusBar");
    for (int i = 0; i < kStatusPanelCount; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
        statusBar()->addWidget(panels_[i], i >= 4 ? 2 : 1);
    }
    buildMenus();
    buildJournalArea();
}

// ownJournal_ is a member and is destroyed right after this body, while child objects live until
// the base class destructor. The model is a child of the window, so left alone it would outlive
// its table.
TfmKordon::~TfmKordon() {
    // The grid's model reads the journal table, which goes before the child widgets.
    grid_->setModel(nullptr);
    // Deleting a child by hand also takes it off the parent's list, so the base destructor does
    // not delete it a second time.
    delete model_;
}

// An index outside 0 to kStatusPanelCount - 1 gives null instead of reading past the array.
QLabel* TfmKordon::statusPanel(int index) const {
    return index >= 0 && index < kStatusPanelCount ? panels_[index] : nullptr;
}

void TfmKordon::buildMenus() {
    QMenu* settings = menuBar()->addMenu(text("Настройка"));
    settings->addAction(text("Параметры"))->setObjectName("acParameters");
    settings->addAction(text("Дополнительные настройки ЭЦП"))->setObjectName("acSigningSettings");
    checkUpdates_ = settings->addAction(text("Проверка обновлений"));
    checkUpdates_->setObjectName("acCheckUpdates");
    checkUpdates_->setCheckable(true);

    QMenu* info = menuBar()->addMenu(text("Информация о документе"));
    info->addAction(text("Список сообщений документа"));
    info->addAction(text("Информация о статусе "));
    info->addAction(text("Информация документа"));
}

void TfmKordon::buildJournalArea() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);

    auto* top = new QHBoxLayout;
    baseAddress_ = new QLabel(central);
    baseAddress_->setObjectName("lbBaseAddress");
    top->addWidget(baseAddress_, 1);
    sound_ = new QCheckBox(text("Звук"), central);
    sound_->setObjectName("cbSound");
    top->addWidget(sound_);
    column->addLayout(top);

    auto* buttons = new QHBoxLayout;
    auto addButton = [&](std::string_view caption, std::string_view hint, const char* name) {
        auto* button = new QPushButton(text(caption), central);
        button->setObjectName(name);
        if (!hint.empty())
            button->setToolTip(text(hint));
        buttons->addWidget(button);
        return button;
    };
    addButton("№рег.", "Копировать №рег в буфер обмена", "btCopyRegNo");
    addButton("№ выпуска", "Копировать №выпуска в буфер обмена", "btCopyAppNo");
    addButton("Отзыв ЭТД", "", "btRevoke");
    addButton("ПРОСМОТР СООБЩЕНИЙ", "", "btMessages");
    addButton("ОБНОВИТЬ", "", "btRefresh");
    buttons->addStretch(1);
    column->addLayout(buttons);

    model_ = new JournalGridModel(*journal_, this);
    grid_ = new QTableView(central);
    grid_->setObjectName("DBGrid");
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setWordWrap(false);
    QHeaderView* header = grid_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment(Qt::TextWordWrap));
    header->setMinimumHeight(40);
    for (size_t i = 0; i < kJournalColumns.size(); ++i) {
        int width = kJournalColumns[i].width ? kJournalColumns[i].width : kDefaultColumnWidth;
        // The widths were chosen for a narrower font: a date or an identifier
        // must still fit in one line.
        const std::string_view field = kJournalColumns[i].field;
        const QFontMetrics metrics = grid_->fontMetrics();
        if (field.starts_with("date_"))
            width = std::max(width, metrics.horizontalAdvance("00.00.0000 00:00") + 16);
        else if (field == "file_guid" || field == "doc_guid")
            width = std::max(
                width, metrics.horizontalAdvance("6f1c2d3e-0a4b-4c5d-8e9f-000000000000") + 16);
        grid_->setColumnWidth(static_cast<int>(i), width);
        grid_->setColumnHidden(static_cast<int>(i), !kJournalColumns[i].shown);
    }
    connect(header, &QHeaderView::sectionClicked, this, &TfmKordon::clickTitle);
    column->addWidget(grid_, 1);

    auto* bottom = new QHBoxLayout;
    statusText_ = new QLabel(central);
    statusText_->setObjectName("lbStatusText");
    bottom->addWidget(statusText_, 1);
    bottom->addWidget(new QLabel(text("Показать записей"), central));
    pageSize_ = new QComboBox(central);
    pageSize_->setObjectName("cbPageSize");
    pageSize_->setEditable(true);
    pageSize_->addItems({"10", "20", "50", "100"});
    bottom->addWidget(pageSize_);
    column->addLayout(bottom);

    setCentralWidget(central);
}

// The handler runs while the widgets and the model still exist, so it can read the layout. It
// cannot stop the closing: the event is accepted whatever it does.
void TfmKordon::closeEvent(QCloseEvent* event) {
    if (closeHandler_)
        closeHandler_();
    event->accept();
}

// The model changes its marker first, and the header arrow is then set from the result. Reversed,
// the arrow would show the state before the click. A marker other than Descending, None included,
// gives the ascending arrow.
void TfmKordon::clickTitle(int column) {
    model_->clickTitle(column);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    grid_->horizontalHeader()->setSortIndicator(
        column, model_->marker(column) == SortMarker::Descending ? Qt::DescendingOrder
                                                                 : Qt::AscendingOrder);
}

// Writes one entry per column under its field name, as position, width, shown and marker. A
// visible column in third place, 120 pixels wide and with marker value 1, gives "2,120,1,1".
// restoreLayout reads the same four numbers in the same order, so the two must change together.
void TfmKordon::saveLayout(const std::string& layoutFile) const {
    try {
        std::filesystem::create_directories(std::filesystem::path(layoutFile).parent_path());
        IniFile ini;
        const QHeaderView* header = grid_->horizontalHeader();
        for (size_t i = 0; i < kJournalColumns.size(); ++i) {
            const int logical = static_cast<int>(i);
            const std::string key(kJournalColumns[i].field);
            const std::string value =
                std::to_string(header->visualIndex(logical)) + "," +
                std::to_string(header->sectionSize(logical) ? header->sectionSize(logical)
                                                            : grid_->columnWidth(logical)) +
                "," + (grid_->isColumnHidden(logical) ? "0" : "1") + "," +
                std::to_string(static_cast<int>(model_->marker(logical)));
            ini.writeString(kLayoutSection, key, value);
        }
        ini.save(layoutFile);
    } catch (const std::exception&) {
        // A layout that cannot be saved is simply not kept.
    }
}

// Works on top of the present layout: a column with no entry in the file keeps its width,
// visibility and marker, though moves of other columns may shift it.
void TfmKordon::restoreLayout(const std::string& layoutFile) {
    for (size_t i = 0; i < kJournalColumns.size(); ++i) {
        const std::string_view field = kJournalColumns[i].field;
        // These two are shown before the file is read, so they stay visible unless a saved entry
        // hides them.
        if (field == "g05" || field == "pto_code")
            grid_->setColumnHidden(static_cast<int>(i), false);
    }
    // With an error code, exists() returns false instead of throwing when the path cannot be
    // checked. The call stands outside the try block.
    std::error_code missing;
    if (std::filesystem::exists(layoutFile, missing)) {
        try {
            const IniFile ini = IniFile::load(layoutFile);
            QHeaderView* header = grid_->horizontalHeader();
            std::vector<std::pair<int, int>> order;  // visual index, logical index
            for (size_t i = 0; i < kJournalColumns.size(); ++i) {
                const int logical = static_cast<int>(i);
                auto value = ini.value(kLayoutSection, kJournalColumns[i].field);
                if (!value)
                    continue;
                int visual = 0, width = 0, shown = 1, marker = 0;
                // An entry counts only if all four numbers are read. "2,120,1" yields three, so
                // that column is skipped whole and not half applied.
                if (std::sscanf(value->c_str(), "%d,%d,%d,%d", &visual, &width, &shown, &marker) !=
                    4)
                    continue;
                // A width outside 1 to 1999 is ignored and the column keeps the width it has,
                // while the rest of the entry still applies.
                if (width > 0 && width < 2000)
                    grid_->setColumnWidth(logical, width);
                grid_->setColumnHidden(logical, shown == 0);
                // The range is checked before the cast, so a number from a damaged file does not
                // become a marker value outside the enum.
                if (marker >= 0 && marker <= 2)
                    model_->setMarker(logical, static_cast<SortMarker>(marker));
                order.emplace_back(visual, logical);
            }
            // Columns move in order of target position, so a later move does not disturb those
            // already placed. Take A, B, C saved at 2, 0, 1: B goes to 0 giving B A C, C goes to 1
            // giving B C A, and A is already at 2.
            std::sort(order.begin(), order.end());
            for (const auto& [visual, logical] : order) {
                // Positions the header does not have are skipped. The column's present position is
                // looked up anew for each move, since the earlier moves may have shifted it.
                if (visual >= 0 && visual < header->count())
                    header->moveSection(header->visualIndex(logical), visual);
            }
        } catch (const std::exception&) {
            // An unreadable layout leaves the default one.
        }
    }
    // Looks at the markers as they now stand, so it covers a missing file, an unreadable one and a
    // saved layout with no marker set.
    bool anyMarker = false;
    for (size_t i = 0; i < kJournalColumns.size(); ++i)
        anyMarker = anyMarker || model_->marker(static_cast<int>(i)) != SortMarker::None;
    // Takes the column now shown leftmost, hidden ones counted, which need not be the first in
    // kJournalColumns. This has to follow the moves above, or the marker would go to the column
    // that was first before them.
    if (!anyMarker)
        model_->setMarker(grid_->horizontalHeader()->logicalIndex(0), SortMarker::Descending);
}

}  // namespace kordon::ui

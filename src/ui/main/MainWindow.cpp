#include "ui/main/MainWindow.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "base/IniFile.h"
#include "base/OwnerFiles.h"
#include "journal/JournalQueries.h"
#include "journal/JournalTable.h"
#include "ui/app/QtText.h"
#include "ui/main/JournalGridModel.h"
#include "ui/main/SendBoxPanel.h"

namespace kordon::ui {

namespace {

constexpr int kDefaultColumnWidth = 64;

// A date box at this date shows no text: it is the empty box.
const QDate kEmptyDate(2000, 1, 1);

QPushButton* fittedButton(std::string_view caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(qtText(caption), parent);
    button->setObjectName(name);
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    return button;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ownJournal_(std::make_unique<journal::JournalTable>()) {
    setObjectName("fmKordon");
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(1280, 760);
    statusBar()->setObjectName("StatusBar");
    for (int i = 0; i < kStatusPanelCount; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
        // Panel 4 holds the certificate line, the longest of them.
        static constexpr int kStretch[kStatusPanelCount] = {0, 0, 1, 1, 5, 2};
        statusBar()->addWidget(panels_[i], kStretch[i]);
    }
    archiveLine_ = new QLabel(this);
    archiveLine_->setObjectName("lbArchiveRefresh");
    archiveLine_->setStyleSheet("color: #1F4E9A; font-style: italic;");
    archiveLine_->hide();
    statusBar()->addWidget(archiveLine_, 2);
    panels_[0]->setText(qtText(journal::kCountdownCaption));
    panels_[1]->setText("0");
    panels_[1]->setMinimumWidth(panels_[1]->fontMetrics().horizontalAdvance("0000") + 8);
    // The update watcher's switches: the watch is off until start-up ticks it.
    notifications_ = new QCheckBox(qtText("Уведомления"), this);
    notifications_->setObjectName("cbNotifications");
    notifications_->setToolTip(qtText("Получение уведомлений"));
    statusBar()->addPermanentWidget(notifications_);
    sound_ = new QCheckBox(qtText("Звук"), this);
    sound_->setObjectName("cbSound");
    sound_->setToolTip(qtText("Звук при уведомлении"));
    sound_->setChecked(true);
    statusBar()->addPermanentWidget(sound_);
    buildMenus();
    buildJournalArea();
}

MainWindow::~MainWindow() {
    // The grid's model reads the journal table, which goes before the child widgets.
    grid_->setModel(nullptr);
    delete model_;
}

journal::JournalTable& MainWindow::journal() {
    return model_->table();
}

void MainWindow::attachJournal(journal::JournalTable& table) {
    model_->setTable(table);
}

QLabel* MainWindow::statusPanel(int index) const {
    return index >= 0 && index < kStatusPanelCount ? panels_[index] : nullptr;
}

void MainWindow::buildJournalArea() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);

    sendBox_ = new SendBoxPanel(central);
    column->addWidget(sendBox_);

    auto* top = new QHBoxLayout;
    journalTitle_ = new QLabel(central);
    journalTitle_->setObjectName("lbJournalTitle");
    QFont titleFont = journalTitle_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    journalTitle_->setFont(titleFont);
    top->addWidget(journalTitle_);
    top->addSpacing(24);
    baseAddress_ = new QLabel(central);
    baseAddress_->setObjectName("lbBaseAddress");
    baseAddress_->setStyleSheet("color: #505050;");
    top->addWidget(baseAddress_, 1);
    column->addLayout(top);
    column->addWidget(buildFilters(central));

    auto* buttons = new QHBoxLayout;
    auto addButton = [&](std::string_view caption, std::string_view hint, const char* name) {
        auto* button = new QPushButton(qtText(caption), central);
        button->setObjectName(name);
        if (!hint.empty())
            button->setToolTip(qtText(hint));
        buttons->addWidget(button);
        return button;
    };
    btCopyRegNo_ = addButton("№рег.", "Копировать №рег в буфер обмена", "btCopyRegNo");
    btCopyAppNo_ = addButton("№ выпуска", "Копировать №выпуска в буфер обмена", "btCopyAppNo");
    copied_ = new QLabel("OK!", central);
    copied_->setObjectName("lbCopied");
    copied_->setStyleSheet("color: #0a6e0a; font-weight: bold;");
    copied_->setFixedWidth(copied_->fontMetrics().horizontalAdvance("OK!") + 12);
    copied_->setText({});
    buttons->addWidget(copied_);
    copiedTimer_ = new QTimer(this);
    copiedTimer_->setSingleShot(true);
    connect(copiedTimer_, &QTimer::timeout, copied_, [this] { copied_->setText({}); });
    btRevoke_ = addButton("Отзыв ЭТД", "", "sbRevoke");
    btMessages_ = addButton("ПРОСМОТР СООБЩЕНИЙ", "", "btMessages");
    btRefresh_ = addButton("ОБНОВИТЬ", "", "sbRefresh");
    buttons->addStretch(1);
    auto* searchLabel = new QLabel(qtText("Поиск:"), central);
    searchLabel_ = searchLabel;
    buttons->addWidget(searchLabel);
    search_ = new QLineEdit(central);
    search_->setObjectName("edSearch");
    search_->setPlaceholderText(qtText("текст в загруженных строках"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(
        search_->fontMetrics().horizontalAdvance("текст в загруженных строках") + 40);
    searchLabel->setBuddy(search_);
    buttons->addWidget(search_);
    searchCount_ = new QLabel(central);
    searchCount_->setObjectName("lbSearchCount");
    searchCount_->setMinimumWidth(searchCount_->fontMetrics().horizontalAdvance("Найдено: 0000") +
                                  8);
    buttons->addWidget(searchCount_);
    column->addLayout(buttons);

    model_ = new JournalGridModel(*ownJournal_, this);
    grid_ = new QTableView(central);
    grid_->setObjectName("DBGrid");
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setWordWrap(false);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->installEventFilter(this);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup_->popup(grid_->viewport()->mapToGlobal(at)); });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { emit rowOpened(); });
    QHeaderView* header = grid_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment(Qt::TextWordWrap));
    header->setMinimumHeight(2 * grid_->fontMetrics().height() + 10);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint& at) { columnChooser()->popup(header->mapToGlobal(at)); });
    applyDefaultLayout();
    connect(header, &QHeaderView::sectionClicked, this, &MainWindow::clickTitle);
    column->addWidget(grid_, 1);

    auto* bottom = new QHBoxLayout;
    statusText_ = new QLabel(central);
    statusText_->setObjectName("lbStatusText");
    statusText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(statusText_, 1);
    navigator_ = new QWidget(central);
    navigator_->setObjectName("pnNavigator");
    auto* navigation = new QHBoxLayout(navigator_);
    navigation->setContentsMargins(0, 0, 0, 0);
    auto addNavigation = [&](std::string_view caption, const char* name) {
        auto* button = new QPushButton(qtText(caption), navigator_);
        button->setObjectName(name);
        navigation->addWidget(button);
        return button;
    };
    btFirst_ = addNavigation(journal::kFirstPageCaption, "sbOffset_First");
    btBack_ = addNavigation(journal::kBackCaption, "sbOffset_Prev");
    btNext_ = addNavigation(journal::kInitialNextCaption, "sbOffset_Next");
    btNext_->setMinimumWidth(btNext_->fontMetrics().horizontalAdvance("-> 00000-00000") + 24);
    bottom->addWidget(navigator_);
    bottom->addSpacing(16);
    auto* pageSizeLabel = new QLabel(qtText("Показать записей"), central);
    pageSizeLabel_ = pageSizeLabel;
    bottom->addWidget(pageSizeLabel);
    pageSize_ = new QComboBox(central);
    pageSize_->setObjectName("cbLimit");
    pageSize_->setEditable(true);
    for (int size : kPageSizes)
        pageSize_->addItem(QString::number(size));
    pageSize_->setInsertPolicy(QComboBox::NoInsert);
    pageSizeLabel->setBuddy(pageSize_);
    bottom->addWidget(pageSize_);
    column->addLayout(bottom);

    setCentralWidget(central);
    QWidget::setTabOrder(sendBox_, dateFrom_);
    QWidget::setTabOrder(dateFrom_, dateTo_);
    QWidget::setTabOrder(dateTo_, btApplyDate_);
    QWidget::setTabOrder(btApplyDate_, btResetDate_);
    QWidget::setTabOrder(btResetDate_, btCloseDate_);
    QWidget::setTabOrder(btCloseDate_, rbRegNo_);
    QWidget::setTabOrder(rbRegNo_, rbFileGuid_);
    QWidget::setTabOrder(rbFileGuid_, rbAppNo_);
    QWidget::setTabOrder(rbAppNo_, number_);
    QWidget::setTabOrder(number_, btApplyNumber_);
    QWidget::setTabOrder(btApplyNumber_, btCloseNumber_);
    QWidget::setTabOrder(btCloseNumber_, btBackToList_);
    QWidget::setTabOrder(btBackToList_, search_);
    QWidget::setTabOrder(search_, grid_);
    QWidget::setTabOrder(grid_, btFirst_);
}

QWidget* MainWindow::buildFilters(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName("pnSearch");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);

    dateFilter_ = new QGroupBox(qtText("Поиск по дате обновления"), panel);
    dateFilter_->setObjectName("gbDateFilter");
    auto* dates = new QHBoxLayout(dateFilter_);
    auto addDateBox = [&](const char* name) {
        auto* box = new QDateEdit(dateFilter_);
        box->setObjectName(name);
        box->setDisplayFormat("dd.MM.yyyy");
        box->setCalendarPopup(true);
        box->setMinimumDate(kEmptyDate);
        box->setSpecialValueText(" ");
        box->setDate(kEmptyDate);
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance("00.00.00000") + 40);
        // The calendar of an empty box opens at this month, not at the empty date's.
        box->calendarWidget()->installEventFilter(this);
        dates->addWidget(box);
        return box;
    };
    dateFrom_ = addDateBox("deDateFrom");
    dateTo_ = addDateBox("deDateTo");
    btApplyDate_ = fittedButton("Применить", "btApplyDateFilter", dateFilter_);
    btResetDate_ = fittedButton("Сбросить", "btResetDateFilter", dateFilter_);
    btCloseDate_ = fittedButton("X", "btCloseDateFilter", dateFilter_);
    dates->addWidget(btApplyDate_);
    dates->addWidget(btResetDate_);
    dates->addWidget(btCloseDate_);
    row->addWidget(dateFilter_);

    numberFilter_ = new QGroupBox(qtText("Поиск по номеру :"), panel);
    numberFilter_->setObjectName("gbNumberFilter");
    auto* numbers = new QHBoxLayout(numberFilter_);
    auto* types = new QButtonGroup(numberFilter_);
    auto addType = [&](std::string_view caption, const char* name) {
        auto* button = new QRadioButton(qtText(caption), numberFilter_);
        button->setObjectName(name);
        types->addButton(button);
        numbers->addWidget(button);
        return button;
    };
    rbRegNo_ = addType("Рег№", "rbRegNo");
    rbFileGuid_ = addType("GUID", "rbFileGuid");
    rbAppNo_ = addType("№выпуска", "rbAppNo");
    number_ = new QLineEdit(numberFilter_);
    number_->setObjectName("edNumber");
    number_->setMinimumWidth(number_->fontMetrics().horizontalAdvance("ВП/161226/0000001") + 40);
    numbers->addWidget(number_, 1);
    btApplyNumber_ = fittedButton("Применить", "btApplyNumberFilter", numberFilter_);
    btCloseNumber_ = fittedButton("X", "btCloseNumberFilter", numberFilter_);
    numbers->addWidget(btApplyNumber_);
    numbers->addWidget(btCloseNumber_);
    row->addWidget(numberFilter_, 1);

    btBackToList_ = fittedButton("К списку по дате отправления", "btBackToList", panel);
    btBackToList_->setEnabled(false);
    row->addWidget(btBackToList_, 0, Qt::AlignBottom);
    return panel;
}

void MainWindow::setUpForLookup(journal::QueryKind kind) {
    const std::pair<QRadioButton*, journal::QueryKind> types[] = {
        {rbRegNo_, journal::QueryKind::RegistrationNumber},
        {rbFileGuid_, journal::QueryKind::FileGuid},
        {rbAppNo_, journal::QueryKind::ReleaseNumber},
    };
    for (const auto& [button, type] : types) {
        button->setEnabled(type == kind);
        if (type == kind)
            button->setChecked(true);
    }
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{sendBox_, dateFilter_, btCloseNumber_, btBackToList_,
                                         searchLabel_, search_, searchCount_})
        hidden->hide();
    settingsMenu_->menuAction()->setVisible(false);
    listMenu_->menuAction()->setVisible(false);
    action(Command::Send)->setVisible(false);
    resize(width(), 400);
}

void MainWindow::reduceToSendBox() {
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             journalTitle_, baseAddress_, dateFilter_, numberFilter_, btBackToList_, btCopyRegNo_,
             btCopyAppNo_, copied_, btRevoke_, btMessages_, btRefresh_, searchLabel_, search_,
             searchCount_, grid_, statusText_, navigator_, pageSizeLabel_, pageSize_})
        hidden->hide();
    // Only the sending menu stays: the window is there to send one ДТС.
    for (QMenu* menu :
         {settingsMenu_, listMenu_, infoMenu_, epdMenu_, toolsMenu_, archiveMenu_, helpMenu_})
        menu->menuAction()->setVisible(false);
    resize(width(), sendBox_->geometry().top() + sendBox_->sizeHint().height() +
                        statusBar()->sizeHint().height() + 100);
}

void MainWindow::clearDateBox(QDateEdit* box) {
    box->setDate(kEmptyDate);
}

bool MainWindow::dateBoxEmpty(const QDateEdit* box) {
    return box->date() <= kEmptyDate;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        for (QDateEdit* box : {dateFrom_, dateTo_}) {
            if (box && watched == box->calendarWidget() && dateBoxEmpty(box)) {
                const QDate today = QDate::currentDate();
                box->calendarWidget()->setCurrentPage(today.year(), today.month());
            }
        }
    }
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit rowOpened();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::applyDefaultLayout() {
    QHeaderView* header = grid_->horizontalHeader();
    const QFontMetrics metrics = grid_->fontMetrics();
    for (size_t i = 0; i < kJournalColumns.size(); ++i) {
        const int logical = static_cast<int>(i);
        if (header->visualIndex(logical) != logical)
            header->moveSection(header->visualIndex(logical), logical);
        int width = kJournalColumns[i].width ? kJournalColumns[i].width : kDefaultColumnWidth;
        // The widths were chosen for a narrower font: a date or an identifier
        // must still fit in one line.
        const std::string_view field = kJournalColumns[i].field;
        if (field.starts_with("date_"))
            width = std::max(width, metrics.horizontalAdvance("00.00.0000 00:00") + 16);
        else if (field == "reg_no" || field == "app_no")
            width = std::max(width, metrics.horizontalAdvance("ВП/161226/0000001") + 16);
        else if (field == "file_guid" || field == "doc_guid")
            width = std::max(
                width, metrics.horizontalAdvance("6F1C2D3E-0A4B-4C5D-8E9F-000000000000") + 16);
        grid_->setColumnWidth(logical, width);
        grid_->setColumnHidden(logical, !kJournalColumns[i].shown);
    }
}

void MainWindow::flashCopied() {
    copied_->setText("OK!");
    copiedTimer_->start(1000);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeHandler_)
        closeHandler_();
    event->accept();
}

void MainWindow::clickTitle(int column) {
    model_->clickTitle(column);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    grid_->horizontalHeader()->setSortIndicator(
        column, model_->marker(column) == SortMarker::Descending ? Qt::DescendingOrder
                                                                 : Qt::AscendingOrder);
}

void MainWindow::saveLayout(const std::string& layoutFile) const {
    try {
        // The layout goes to the state folder's "temp", its owner's alone.
        if (makeOwnerFolders(std::filesystem::path(layoutFile).parent_path()))
            return;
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

void MainWindow::restoreLayout(const std::string& layoutFile) {
    for (size_t i = 0; i < kJournalColumns.size(); ++i) {
        const std::string_view field = kJournalColumns[i].field;
        if (field == "g05" || field == "pto_code")
            grid_->setColumnHidden(static_cast<int>(i), false);
    }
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
                if (std::sscanf(value->c_str(), "%d,%d,%d,%d", &visual, &width, &shown, &marker) !=
                    4)
                    continue;
                if (width > 0 && width < 2000)
                    grid_->setColumnWidth(logical, width);
                grid_->setColumnHidden(logical, shown == 0);
                if (marker >= 0 && marker <= 2)
                    model_->setMarker(logical, static_cast<SortMarker>(marker));
                order.emplace_back(visual, logical);
            }
            std::sort(order.begin(), order.end());
            for (const auto& [visual, logical] : order) {
                if (visual >= 0 && visual < header->count())
                    header->moveSection(header->visualIndex(logical), visual);
            }
        } catch (const std::exception&) {
            // An unreadable layout leaves the default one.
        }
    }
    bool anyMarker = false;
    for (size_t i = 0; i < kJournalColumns.size(); ++i)
        anyMarker = anyMarker || model_->marker(static_cast<int>(i)) != SortMarker::None;
    if (!anyMarker)
        model_->setMarker(grid_->horizontalHeader()->logicalIndex(0), SortMarker::Descending);
}

}  // namespace kordon::ui

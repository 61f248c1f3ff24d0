// The ЭПД builder's layout: its header and its three pages (the list, one
// document, the settings), with what each control triggers.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/app/QtText.h"
#include "ui/epd/EpdBuilderWindow.h"
#include "ui/epd/EpdListColumns.h"
#include "ui/epd/RecordNavigator.h"

namespace kordon::ui {

namespace fs = std::filesystem;

namespace {

// Decodes the caption as UTF-8, which the Cyrillic literals need, and makes parent the owner, so
// callers keep plain pointers and delete nothing.
QPushButton* button(const char* text, QWidget* parent) {
    return new QPushButton(QString::fromUtf8(text), parent);
}

}  // namespace

// Builds the part that stays above the pages and is shared by them. It runs before the grid and
// the document page exist, so nothing in here may reach kindChanged, which touches widgets of
// both; the constructor calls that once everything is built.
void EpdBuilderWindow::buildHeader(QVBoxLayout* layout) {
    auto* header = new QGroupBox(this);
    auto* form = new QGridLayout(header);
    cbKind_ = new QComboBox(header);
    // The order is relied on elsewhere: kindChanged and pageRow take index 0 as the primary kind,
    // and setHeader selects 1 for a package sent on requirement. header() maps the caption text
    // back to the kind, so the captions have to match epd::kindFromCaption as well.
    cbKind_->addItems({qtText(epd::kPrimaryCaption), qtText(epd::kOnRequirementCaption)});
    edOutNumber_ = new QLineEdit(header);
    edRegNumber_ = new QLineEdit(header);
    edRegNumber_->setToolTip(QString::fromUtf8("Регистрационный № ТД, к которому относится ЭПД"));
    cbDocType_ = new QComboBox(header);
    // An editable box takes a type that is not among the choices. setHeader and the picker below
    // depend on this, because setCurrentText on a box that is not editable ignores text it cannot
    // find in its list.
    cbDocType_->setEditable(true);
    for (const std::string& type : epd::declarationTypeChoices())
        cbDocType_->addItem(qtText(type));
    btDocType_ = button("...", header);
    btDocType_->setToolTip(QString::fromUtf8("ТИПЫ ТАМОЖЕННЫХ ДОКУМЕНТОВ для ЭПД"));
    auto* sender = new QGroupBox(QString::fromUtf8("Отправитель"), header);
    auto* senderForm = new QFormLayout(sender);
    edUnp_ = new QLineEdit(sender);
    edSenderName_ = new QLineEdit(sender);
    senderForm->addRow(QString::fromUtf8("УНП"), edUnp_);
    senderForm->addRow(QString::fromUtf8("НАИМЕНОВАНИЕ "), edSenderName_);

    form->addWidget(new QLabel(QString::fromUtf8("Тип ЭПД"), header), 0, 0);
    form->addWidget(cbKind_, 0, 1);
    form->addWidget(new QLabel(QString::fromUtf8("Исходящий № ЭПД"), header), 1, 0);
    form->addWidget(edOutNumber_, 1, 1);
    form->addWidget(new QLabel(QString::fromUtf8("Регистрационный № ТД"), header), 2, 0);
    form->addWidget(edRegNumber_, 2, 1);
    form->addWidget(new QLabel(QString::fromUtf8("Тип ТД"), header), 3, 0);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(cbDocType_, 1);
    typeRow->addWidget(btDocType_);
    form->addLayout(typeRow, 3, 1);
    // The sender box covers rows 0 to 3 of the third column, beside the four labelled fields; the
    // requirement note then takes row 4 across the three columns.
    form->addWidget(sender, 0, 2, 4, 1);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(2, 2);
    // Its visibility is left to kindChanged, which shows the note for the second kind and hides it
    // for the primary one.
    lbRequirementNote_ = new QLabel(QString::fromUtf8("   В ответ на требование на ЭПД !"), header);
    lbRequirementNote_->setStyleSheet("color: red; font-weight: bold;");
    form->addWidget(lbRequirementNote_, 4, 0, 1, 3);
    layout->addWidget(header);

    // Connected after addItems on purpose: filling an empty box moves its index from -1 to 0 and
    // emits this signal, and kindChanged would then use a grid that has not been created.
    connect(cbKind_, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    connect(btDocType_, &QPushButton::clicked, this, [this] {
        // The picker is an optional callback, so the button does nothing when none was supplied. A
        // pick that returns no code leaves the typed type as it was.
        if (!env_.pick)
            return;
        if (auto code = env_.pick(epd::ReferenceList::CustomsDocumentTypes))
            cbDocType_->setCurrentText(qtText(*code));
    });
}

// Creates the page for both modes, building a package and extracting from one; setExtractionLayout
// later hides the controls that do not belong to the current mode. The handlers read pages_ and
// settingsPage_ through this at the time of the click, so it does not matter that the settings
// page is built later.
QWidget* EpdBuilderWindow::buildListPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    lbListTitle_ = new QLabel(page);
    lbListTitle_->setStyleSheet("font-weight: bold;");
    layout->addWidget(lbListTitle_);

    auto* buttons = new QHBoxLayout;
    btAdd_ = button("Добавить ", page);
    btChange_ = button("Изменить", page);
    btDelete_ = button("Удалить", page);
    btClear_ = button("Очистить список", page);
    btMarkAll_ = button("Отметить все", page);
    btChooseFile_ = button("Выбор файла", page);
    btLoad_ = button("Загрузить  XML ЭПД", page);
    btLoad_->setToolTip(QString::fromUtf8("Загрузить XML файл"));
    btSettings_ = button("Настройка", page);
    for (QPushButton* b :
         {btAdd_, btChange_, btDelete_, btClear_, btMarkAll_, btChooseFile_, btLoad_, btSettings_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Starts with no rows, as showList sets the row count from list_. The titles are assigned by
    // position, so kEpdListColumnTitles must keep the order of the column constants.
    grid_ = new QTableWidget(0, ColumnCount, page);
    QStringList titles;
    for (const char* title : kEpdListColumnTitles)
        titles << QString::fromUtf8(title);
    grid_->setHorizontalHeaderLabels(titles);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place: the grid is a drawing of list_, and text typed into it would
    // be lost at the next showList. Changes go through the document page or the file chooser,
    // while check boxes still work under this setting.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(ColN, 60);
    grid_->setColumnWidth(ColColumn, 50);
    grid_->setColumnWidth(ColDocNumber, 190);
    grid_->setColumnWidth(ColItems, 110);
    grid_->setColumnWidth(ColFileName, 240);
    // Lets eventFilter see Insert, Enter and Delete before the table handles them itself.
    grid_->installEventFilter(this);
    // The grid's title menu, with its two keys wherever the grid has the focus.
    const auto addMarkingAction = [this](const char* caption, QKeySequence key, bool marked) {
        auto* action = new QAction(QString::fromUtf8(caption), grid_);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, marked] {
            // The marks are changed in list_ first and the grid is redrawn from it, since changing
            // the check boxes one by one would send every tick back through itemChanged.
            list_.setAllMarked(marked);
            showList();
        });
        // The action is added twice for two purposes: on the grid it makes the shortcut work while
        // the grid or a child of it has the focus, and on the header it becomes an entry of the
        // title menu.
        grid_->addAction(action);
        grid_->horizontalHeader()->addAction(action);
        return action;
    };
    acMarkAll_ = addMarkingAction("Отметить все", QKeySequence(Qt::SHIFT | Qt::Key_F1), true);
    acUnmarkAll_ = addMarkingAction("Снять отметки", QKeySequence(Qt::SHIFT | Qt::Key_F2), false);
    // With this policy Qt makes the context menu from the header's own actions, so no menu has to
    // be built or shown by hand.
    grid_->horizontalHeader()->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(grid_, 1);
    navigator_ = new RecordNavigator(grid_, page);
    layout->addWidget(navigator_);

    auto* footer = new QHBoxLayout;
    lbKindName_ = new QLabel(page);
    lbKindName_->setStyleSheet("color: navy;");
    footer->addWidget(lbKindName_, 1);
    lbFooter_ = new QLabel(page);
    footer->addWidget(lbFooter_);
    layout->addLayout(footer);
    auto* note =
        new QLabel(QString::fromUtf8(
                       "!!! Размер XML файла для передачи в НАСТД  не должен превышать 15 Мб     "),
                   page);
    note->setStyleSheet("color: maroon;");
    layout->addWidget(note);

    auto* buildRow = new QHBoxLayout;
    btBuild_ = button("Выгрузить в XML", page);
    btHandOver_ = button("Передать в  НАСТД", page);
    btExtract_ = button("Извлечь файлы", page);
    // This box is the single switch for the log: its toggled handler shows or hides both the text
    // and the small close button, and other code changes the box instead of those widgets.
    cbProtocol_ = new QCheckBox(QString::fromUtf8("Протокол формирования"), page);
    progress_ = new QProgressBar(page);
    progress_->setMaximumWidth(160);
    progress_->setTextVisible(false);
    // Hidden until build shows it, and hidden again when the build ends.
    progress_->hide();
    lbPackageFile_ = new QLabel(QString::fromUtf8("Имя сформированного XML файла "), page);
    edPackageFile_ = new QLineEdit(page);
    edPackageFile_->setReadOnly(true);
    lbPackageSize_ = new QLabel(page);
    // The casts are needed because a braced list must have one element type, and these pointers
    // belong to different widget classes. The file name field is added separately, as it takes the
    // spare width.
    for (QWidget* w : {static_cast<QWidget*>(btBuild_), static_cast<QWidget*>(btHandOver_),
                       static_cast<QWidget*>(btExtract_), static_cast<QWidget*>(cbProtocol_),
                       static_cast<QWidget*>(progress_), static_cast<QWidget*>(lbPackageFile_)})
        buildRow->addWidget(w);
    buildRow->addWidget(edPackageFile_, 1);
    buildRow->addWidget(lbPackageSize_);
    layout->addLayout(buildRow);

    auto* protocolRow = new QHBoxLayout;
    protocol_ = new QPlainTextEdit(page);
    protocol_->setReadOnly(true);
    protocol_->setMaximumHeight(150);
    // The log and its close button are hidden by hand to match the unchecked box, because toggled
    // fires on a change and not for the starting state.
    protocol_->hide();
    btHideProtocol_ = button("x", page);
    btHideProtocol_->setFixedWidth(24);
    btHideProtocol_->hide();
    protocolRow->addWidget(protocol_, 1);
    protocolRow->addWidget(btHideProtocol_, 0, Qt::AlignTop);
    layout->addLayout(protocolRow);

    connect(btAdd_, &QPushButton::clicked, this, [this] { addDocument(); });
    connect(btChange_, &QPushButton::clicked, this, [this] { changeDocument(); });
    connect(btDelete_, &QPushButton::clicked, this, [this] { deleteDocuments(); });
    connect(btClear_, &QPushButton::clicked, this, [this] { clearDocuments(); });
    // Unlike the two menu entries, which set a fixed state, this button leaves the new state to
    // the list's toggle and then redraws the check boxes.
    connect(btMarkAll_, &QPushButton::clicked, this, [this] {
        list_.toggleMarkAll();
        showList();
    });
    connect(btChooseFile_, &QPushButton::clicked, this, [this] { chooseRowFile(); });
    connect(btLoad_, &QPushButton::clicked, this, [this] { loadPackage(); });
    // Opens the page with whatever its fields hold now. They were filled by prepare, and the
    // choosers and the build read these fields directly, not the settings file.
    connect(btSettings_, &QPushButton::clicked, this,
            [this] { pages_->setCurrentWidget(settingsPage_); });
    connect(btBuild_, &QPushButton::clicked, this, [this] { build(); });
    // The result has to be stored before accept, which ends the dialog and lets the caller go on.
    // updateButtons keeps this button disabled while builtPackage_ is empty.
    connect(btHandOver_, &QPushButton::clicked, this, [this] {
        handedOver_ = builtPackage_;
        accept();
    });
    connect(btExtract_, &QPushButton::clicked, this, [this] { extractCurrent(); });
    connect(cbProtocol_, &QCheckBox::toggled, this, [this](bool on) {
        protocol_->setVisible(on);
        btHideProtocol_->setVisible(on);
    });
    // Goes through the check box, so that the box and the visible log cannot disagree.
    connect(btHideProtocol_, &QPushButton::clicked, this,
            [this] { cbProtocol_->setChecked(false); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!extraction_)
            changeDocument();
    });
    // Follows the user's moves in the grid. showList blocks this signal while it redraws and
    // therefore calls showKindName itself.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this] { showKindName(); });
    connect(navigator_, &RecordNavigator::insertRequested, this, [this] { addDocument(); });
    // The navigator deletes the current record and pays no attention to marks, whereas the Delete
    // button goes through deleteDocuments, which does.
    connect(navigator_, &RecordNavigator::deleteRequested, this, [this] { deleteCurrent(); });
    connect(navigator_, &RecordNavigator::editRequested, this, [this] { changeDocument(); });
    // Carries a user's tick from the check box into list_. Changes in other columns are ignored,
    // and the row is checked against list_ before it is used as an index. There is no showList
    // here because the grid already shows the new tick.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == ColN && item->row() < static_cast<int>(list_.size()))
            list_.setMarked(static_cast<std::size_t>(item->row()),
                            item->checkState() == Qt::Checked);
    });
    return page;
}

// Builds the form for a single document. showPage fills it from a row and pageRow reads it back;
// nothing typed here reaches list_ until the append or replace button is pressed.
QWidget* EpdBuilderWindow::buildDocumentPage() {
    auto* page = new QGroupBox(QString::fromUtf8("Информация о документе"), this);
    auto* layout = new QVBoxLayout(page);
    lbDocumentHeading_ = new QLabel(page);
    lbDocumentHeading_->setStyleSheet("font-weight: bold; color: navy;");
    layout->addWidget(lbDocumentHeading_);
    auto* form = new QFormLayout;
    edColumn_ = new QLineEdit(page);
    edDocCode_ = new QLineEdit(page);
    btDocCode_ = button("...", page);
    btDocCode_->setToolTip(QString::fromUtf8("КЛАССИФИКАТОР ВИДОВ ДОКУМЕНТОВ И СВЕДЕНИЙ"));
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(edDocCode_, 1);
    codeRow->addWidget(btDocCode_);
    edDocNumber_ = new QLineEdit(page);
    // The limit holds for text set by showPage as well as for typing, since QLineEdit cuts longer
    // text in both cases.
    edDocNumber_->setMaxLength(static_cast<int>(epd::kDocNumberWidth));
    // A date edit cannot be blank, so it starts at today, and showPage also falls back to today
    // when a row has no readable date.
    edDocDate_ = new QDateEdit(QDate::currentDate(), page);
    edDocDate_->setDisplayFormat("yyyy-MM-dd");
    edDocDate_->setCalendarPopup(true);
    edItems_ = new QLineEdit(page);
    edItems_->setToolTip(
        QString::fromUtf8("Номера товаров (через запятую, диапазон, без пробелов)"));
    rbIndicated_ = new QRadioButton(QString::fromUtf8("Да"), page);
    rbNotIndicated_ = new QRadioButton(QString::fromUtf8("Нет"), page);
    // The group makes the two answers exclusive. It is kept as a member because showPage has to
    // lift that rule for a moment to clear both.
    indicated_ = new QButtonGroup(page);
    indicated_->addButton(rbIndicated_);
    indicated_->addButton(rbNotIndicated_);
    auto* indicatedRow = new QHBoxLayout;
    indicatedRow->addWidget(rbIndicated_);
    indicatedRow->addWidget(rbNotIndicated_);
    indicatedRow->addStretch(1);
    edRequirement_ = new QLineEdit(page);
    edRequirement_->setMaxLength(static_cast<int>(epd::kRequirementWidth));
    edFileName_ = new QLineEdit(page);
    btPickFile_ = button("Выбор", page);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edFileName_, 1);
    fileRow->addWidget(btPickFile_);
    edFileSize_ = new QLineEdit(page);
    // For display: pageRow does not read this field but measures the file again.
    edFileSize_->setReadOnly(true);
    edFileSize_->setMaximumWidth(120);

    form->addRow(QString::fromUtf8("Графа"), edColumn_);
    form->addRow(QString::fromUtf8("Код вида документа"), codeRow);
    form->addRow(QString::fromUtf8("Номер  документа"), edDocNumber_);
    form->addRow(QString::fromUtf8("Дата  документа"), edDocDate_);
    form->addRow(QString::fromUtf8("Номера товаров (список через запятую, диапазон)"), edItems_);
    form->addRow(QString::fromUtf8("Указан в ТД"), indicatedRow);
    form->addRow(QString::fromUtf8("Номер требования"), edRequirement_);
    form->addRow(QString::fromUtf8("Имя файла"), fileRow);
    form->addRow(QString::fromUtf8("Размер файла при передаче (Мб)"), edFileSize_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    // addDocument enables this button and disables the replace button; changeDocument does the
    // reverse.
    btAppendDocument_ = button("Добавить документ в список", page);
    btReplaceDocument_ = button("Заменить текущий документ", page);
    btBackToList_ = button("НАЗАД", page);
    buttons->addWidget(btAppendDocument_);
    buttons->addWidget(btReplaceDocument_);
    buttons->addStretch(1);
    buttons->addWidget(btBackToList_);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(btDocCode_, &QPushButton::clicked, this, [this] {
        if (!env_.pick)
            return;
        if (auto code = env_.pick(epd::ReferenceList::DocumentKinds))
            edDocCode_->setText(qtText(*code));
    });
    connect(btPickFile_, &QPushButton::clicked, this, [this] { choosePageFile(); });
    // Fires when the user presses Enter or leaves the field, not when code sets the text, so
    // choosePageFile fills in the size itself.
    connect(edFileName_, &QLineEdit::editingFinished, this, [this] {
        const std::string path = utf8Text(edFileName_->text());
        std::error_code error;
        // The overload with an error code returns false for a path that cannot be examined, where
        // the other one would throw out of the signal handler.
        if (!path.empty() && fs::is_regular_file(path, error))
            edFileSize_->setText(qtText(epd::formatSize(epd::fileSizeMb(path))));
    });
    connect(btAppendDocument_, &QPushButton::clicked, this, [this] { appendDocument(); });
    connect(btReplaceDocument_, &QPushButton::clicked, this, [this] { replaceDocument(); });
    // Leaves without saving: fields that were not appended or put in place of a row are dropped,
    // and the list is drawn from list_ as it stands.
    connect(btBackToList_, &QPushButton::clicked, this, [this] {
        pages_->setCurrentWidget(listPage_);
        showList();
    });
    return page;
}

QWidget* EpdBuilderWindow::buildSettingsPage() {
    auto* page = new QGroupBox(QString::fromUtf8("Настройки "), this);
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    edScanFolder_ = new QLineEdit(page);
    edOutputFolder_ = new QLineEdit(page);
    // Makes one folder row with its own pick button and is used for both paths. The inner handler
    // outlives this lambda, so it captures copies of the pointers and not references to local
    // variables.
    auto folderRow = [this, page](QLineEdit* field) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        QPushButton* pick = button("...", page);
        row->addWidget(pick);
        connect(pick, &QPushButton::clicked, this, [this, field] {
            // The chooser gets the path now in the field, and a cancelled choice leaves that path
            // unchanged.
            if (auto folder = env_.prompts.chooseFolder("", utf8Text(field->text())))
                field->setText(qtText(*folder));
        });
        return row;
    };
    form->addRow(QString::fromUtf8("Путь к копиям документов "), folderRow(edScanFolder_));
    form->addRow(QString::fromUtf8("Путь выгрузки XML док-тов"), folderRow(edOutputFolder_));
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    btSaveFolders_ = button("Сохранить", page);
    QPushButton* back = button("Назад", page);
    buttons->addWidget(btSaveFolders_);
    buttons->addWidget(back);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(btSaveFolders_, &QPushButton::clicked, this, [this] {
        try {
            // The two paths are passed by position, the scan folder first and the output folder
            // second.
            epd::saveEpdFolders(env_.settingsFile, {utf8Text(edScanFolder_->text()),
                                                    utf8Text(edOutputFolder_->text())});
        } catch (const std::exception& failure) {
            // A failed save keeps the page open with the typed paths still in place, so the user
            // can correct them and try again.
            env_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
            return;
        }
        pages_->setCurrentWidget(listPage_);
    });
    connect(back, &QPushButton::clicked, this, [this] {
        // Reads the folders from the settings file again, which throws away edits that were not
        // saved.
        loadFolders();
        pages_->setCurrentWidget(listPage_);
    });
    return page;
}

}  // namespace kordon::ui

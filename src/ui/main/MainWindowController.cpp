/*
 * Turns what the user does in the main window into operations on the journal queries, the send box
 * and the optional dialogs, and shows the result in the window again. A handler usually copies the
 * controls' values into queries_ or sendBox_, runs one core operation there and ends in
 * showJournal(), which redraws the grid, captions, filters and commands from queries_. The core
 * objects hold the state and the controls only mirror it, so writing to a control must not look
 * like an edit by the user. A one-second timer drives the countdown and the periodic redraw.
 * Dialogs come in as callbacks that may be empty; openersChanged() has to run after they change.
 */
#include "ui/main/MainWindowController.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <system_error>

#include "base/Guid.h"
#include "base/TextCase.h"
#include "documents/CustomsDocument.h"
#include "messages/MessageFetch.h"
#include "ui/app/QtText.h"
#include "ui/main/JournalGridModel.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SendBoxPanel.h"
#include "ui/main/core/DocumentInformation.h"
#include "ui/main/core/JournalView.h"
#include "ui/signing/BatchDialogs.h"

namespace kordon::ui {

namespace {

using Command = MainWindow::Command;

// An empty box becomes nullopt rather than the box's minimum date, so that the queries can tell
// "no limit given" from a real day.
std::optional<std::chrono::year_month_day> boxDate(const QDateEdit* box) {
    if (MainWindow::dateBoxEmpty(box))
        return std::nullopt;
    const QDate date = box->date();
    // Both types count months and days from one, so 5 March passes as month 3, day 5 without any
    // shift.
    return std::chrono::year_month_day{std::chrono::year(date.year()),
                                       std::chrono::month(static_cast<unsigned>(date.month())),
                                       std::chrono::day(static_cast<unsigned>(date.day()))};
}

// The reverse of boxDate(): a missing date empties the box, and so does an impossible one such as
// 31 February, which fails ok() and never reaches QDate.
void showBoxDate(QDateEdit* box, const std::optional<std::chrono::year_month_day>& date) {
    // The date boxes' dateChanged handlers write into queries_. Blocking the signal keeps a value
    // that comes from queries_ from being sent straight back as if the user had typed it.
    const QSignalBlocker quiet(box);
    if (!date || !date->ok())
        MainWindow::clearDateBox(box);
    else
        box->setDate(QDate(static_cast<int>(date->year()), static_cast<unsigned>(date->month()),
                           static_cast<unsigned>(date->day())));
}

}  // namespace

// The parameters are moved into env_ and openers_, so everything after them must read the members.
// env_ has to be declared before queries_, declarations_ and sendBox_ in the class, because
// members are built in declaration order and these three are built from it. declarations_ also
// works on the state of queries_. The window is the QObject parent and deletes the controller if
// it still exists then. The two callbacks given to the send box let it refresh the journal and ask
// for the current row without knowing this class.
MainWindowController::MainWindowController(MainWindow& window, MainWindowEnvironment environment,
                                           MainWindowOpeners openers)
    : QObject(&window),
      window_(window),
      env_(std::move(environment)),
      openers_(std::move(openers)),
      queries_(journalEnvironment(), env_.limitSetting),
      declarations_(journalEnvironment(), queries_.state()),
      sendBox_(journal::SendEnvironment{
          .prompts = env_.prompts,
          .clipboard = env_.clipboard,
          .client = env_.client,
          .countdown = env_.countdown,
          .baseUrl = env_.baseUrl,
          .deleteSourceAfterSend = env_.deleteSourceAfterSend,
          .commandLineMode = false,
          .sign = env_.sign,
          .refreshJournal = [this] { refresh(); },
          .currentRow = [this] { return currentRow(); },
          .archive = env_.sendArchive,
      }) {
    // The window starts with an empty table of its own. The queries' table is attached before the
    // controls are wired and the journal is shown, because both treat a grid row number as an
    // index into queries_.journal().
    window_.attachJournal(queries_.journal());
    // The box shows the limit that queries_ actually holds, not the setting it was built from.
    window_.pageSizeBox()->setCurrentText(QString::number(queries_.state().pageLimit));
    connectControls();
    openersChanged();
    showJournal();
    showSendBox();
}

MainWindowController::~MainWindowController() = default;

// Read from env_ at the time of the call, once for each of the two query objects. A base address
// that changes later reaches them through setBaseUrl(), not through here.
journal::JournalEnvironment MainWindowController::journalEnvironment() {
    return journal::JournalEnvironment{
        .prompts = env_.prompts,
        .clock = env_.clock,
        .client = env_.client,
        .countdown = env_.countdown,
        .baseUrl = env_.baseUrl,
        .cancellation = env_.cancellation,
        .archive = env_.archive,
    };
}

// Null when the journal has no current record; callers have to check before they use it.
const journal::JournalRecord* MainWindowController::currentRow() const {
    return queries_.journal().current();
}

void MainWindowController::connectControls() {
    SendBoxPanel* box = window_.sendBox();
    // textEdited is emitted for typing only, not for setText(). Text that the program puts into
    // the box therefore does not come through this handler.
    connect(box->edFile(), &QLineEdit::textEdited, this, [this](const QString& file) {
        takeSendBoxFields();
        sendBox_.setFile(utf8Text(file));
        showSendBox();
    });
    connect(box->edPto(), &QLineEdit::textEdited, this,
            [this](const QString& post) { sendBox_.state().customsPost = utf8Text(post); });
    connect(box->edDtGuid(), &QLineEdit::textEdited, this,
            [this](const QString& guid) { sendBox_.state().linkedDeclaration = utf8Text(guid); });
    // The core's flag and the control's read-only state are opposites and change together: button
    // down means editable, so read-only is off.
    connect(box->btEditDt(), &QPushButton::toggled, this, [this](bool on) {
        sendBox_.state().linkedDeclarationEditable = on;
        window_.sendBox()->edDtGuid()->setReadOnly(!on);
    });
    connect(box->btChooseFile(), &QPushButton::clicked, this, &MainWindowController::chooseFile);
    connect(box->btClear(), &QPushButton::clicked, this, &MainWindowController::clearSendBox);
    connect(box->btChoosePto(), &QPushButton::clicked, this,
            &MainWindowController::chooseCustomsPost);
    connect(box, &SendBoxPanel::customsPostPickerRequested, this,
            &MainWindowController::chooseCustomsPost);
    connect(box->btChooseDt(), &QPushButton::clicked, this,
            &MainWindowController::chooseDeclaration);
    connect(box->btDtFromJournal(), &QPushButton::clicked, this,
            &MainWindowController::chooseDeclarationFromJournal);
    connect(box->btSend(), &QPushButton::clicked, this, &MainWindowController::post);
    // setMenu() does not take ownership, so the button is made the menu's parent. With a menu set,
    // a click opens it instead of sending; the two items differ only in the flag for
    // chooseBatch(), false for files and true for a folder.
    auto* batchMenu = new QMenu(box->btSendBatch());
    QAction* batchFiles = batchMenu->addAction(qtText("Несколько файлов…"));
    batchFiles->setObjectName("miSendBatchFiles");
    connect(batchFiles, &QAction::triggered, this, [this] { chooseBatch(false); });
    QAction* batchFolder = batchMenu->addAction(qtText("Папка…"));
    batchFolder->setObjectName("miSendBatchFolder");
    connect(batchFolder, &QAction::triggered, this, [this] { chooseBatch(true); });
    box->btSendBatch()->setMenu(batchMenu);
    // Without the signing window's batch there is nothing to sign a batch with.
    box->btSendBatch()->setEnabled(static_cast<bool>(env_.batchSigner));

    connect(window_.btRevoke(), &QPushButton::clicked, this, &MainWindowController::revoke);
    connect(window_.btRefresh(), &QPushButton::clicked, this, &MainWindowController::refresh);
    connect(window_.btMessages(), &QPushButton::clicked, this,
            &MainWindowController::openMessageList);
    connect(window_.btCopyRegNo(), &QPushButton::clicked, this, &MainWindowController::copyRegNo);
    connect(window_.btCopyAppNo(), &QPushButton::clicked, this, &MainWindowController::copyAppNo);
    connect(window_.btFirst(), &QPushButton::clicked, this, &MainWindowController::first);
    connect(window_.btBack(), &QPushButton::clicked, this, &MainWindowController::back);
    connect(window_.btNext(), &QPushButton::clicked, this, &MainWindowController::next);
    QComboBox* pageSize = window_.pageSizeBox();
    // activated comes from the user's choice only. When choosePageSize() writes the accepted size
    // back with setCurrentText(), no second query starts.
    connect(pageSize, &QComboBox::activated, this, &MainWindowController::choosePageSize);
    // Enter on a size the list does not offer (one it offers is "activated").
    connect(pageSize->lineEdit(), &QLineEdit::returnPressed, this, [this, pageSize] {
        // The text is trimmed before the lookup, so a listed size typed with blanks around it
        // still counts as offered.
        if (pageSize->findText(pageSize->currentText().trimmed()) < 0)
            choosePageSize();
    });
    connect(window_.btApplyDateFilter(), &QPushButton::clicked, this,
            &MainWindowController::applyDateFilter);
    connect(window_.btResetDateFilter(), &QPushButton::clicked, this,
            &MainWindowController::resetDateFilter);
    connect(window_.btCloseDateFilter(), &QPushButton::clicked, this,
            &MainWindowController::closeDateFilter);
    connect(window_.btApplyNumberFilter(), &QPushButton::clicked, this,
            &MainWindowController::applyNumberFilter);
    connect(window_.btCloseNumberFilter(), &QPushButton::clicked, this,
            &MainWindowController::returnToSendingDateList);
    connect(window_.btBackToList(), &QPushButton::clicked, this,
            &MainWindowController::returnToSendingDateList);
    connect(window_.numberBox(), &QLineEdit::returnPressed, this,
            &MainWindowController::enterNumber);
    // The boxes are the core's: what the user changes goes there at once, so
    // a refresh in between shows it unchanged.
    connect(window_.dateFromBox(), &QDateEdit::dateChanged, this,
            [this] { queries_.dateFromBox = boxDate(window_.dateFromBox()); });
    connect(window_.dateToBox(), &QDateEdit::dateChanged, this,
            [this] { queries_.dateToBox = boxDate(window_.dateToBox()); });
    connect(window_.numberBox(), &QLineEdit::textEdited, this,
            [this](const QString& number) { queries_.numberBox = utf8Text(number); });
    // Changing the type toggles two buttons, the old one off and the new one on, so this runs
    // twice. Each run reads all three buttons afresh, and the last one leaves the right type in
    // queries_.
    for (QRadioButton* type : {window_.rbRegNo(), window_.rbFileGuid(), window_.rbAppNo()})
        connect(type, &QRadioButton::toggled, this, [this] { takeFilterFields(); });
    // textChanged, unlike textEdited, also reports text set or cleared by the program, so the
    // hidden rows keep matching the box.
    connect(window_.searchBox(), &QLineEdit::textChanged, this, &MainWindowController::applySearch);
    connect(&window_, &MainWindow::rowOpened, this, &MainWindowController::openMessageList);
    // Carries the grid's current row over to the journal, after which the row commands are set for
    // the new record. An invalid index or a row beyond the table leaves the journal's current
    // record as it was. The connection belongs to this selection model; giving the grid another
    // model would replace it and cut the link.
    connect(
        window_.grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) {
            if (current.isValid() && current.row() < static_cast<int>(queries_.journal().size()))
                queries_.journal().setCurrent(static_cast<std::size_t>(current.row()));
            followCurrentRow();
        });

    // Binds a menu command to any callable. The window must already have an action for each
    // command named below.
    auto on = [this](Command command, auto&& slot) {
        connect(window_.action(command), &QAction::triggered, this, slot);
    };
    // The callback is looked up when the command runs, not when it is wired. An opener set or
    // removed later therefore takes effect without connecting again; the same holds for the other
    // openers below.
    on(Command::Parameters, [this] {
        if (openers_.openSettingsDialog)
            openers_.openSettingsDialog();
    });
    on(Command::SigningSettings, [this] {
        if (openers_.openSigningWindow)
            openers_.openSigningWindow();
    });
    on(Command::Proxy, [this] {
        if (openers_.openProxyDialog)
            openers_.openProxyDialog();
    });
    on(Command::ListBySendingDate, [this] {
        queries_.listBySendingDateMenu();
        showJournal();
    });
    on(Command::SearchRegNo, [this] { runQuery(journal::QueryKind::RegistrationNumber); });
    on(Command::SearchAppNo, [this] { runQuery(journal::QueryKind::ReleaseNumber); });
    on(Command::SearchFileGuid, [this] { runQuery(journal::QueryKind::FileGuid); });
    on(Command::SearchRequestId, [this] { runQuery(journal::QueryKind::RequestId); });
    on(Command::Refresh, [this] { refresh(); });
    on(Command::SaveLayout, [this] { saveLayout(); });
    on(Command::DefaultLayout, [this] { restoreDefaultLayout(); });
    on(Command::ChooseColumns, [this] {
        QTableView* grid = window_.grid();
        window_.columnChooser()->popup(grid->mapToGlobal(QPoint(0, 0)));
    });
    on(Command::MessageList, [this] { openMessageList(); });
    on(Command::Archive, [this] {
        if (openers_.openArchive)
            openers_.openArchive();
    });
    on(Command::ExportJournal, [this] { exportJournal(); });
    on(Command::StatusInformation, [this] { showStatusInformation(); });
    on(Command::DocumentInformation, [this] { showDocumentInformation(); });
    on(Command::Copy, [this] { copyCell(); });
    on(Command::Send, [this] { post(); });
    on(Command::Revoke, [this] { revoke(); });
    on(Command::NewEpdFromDeclaration, [this] {
        if (const journal::JournalRecord* row = currentRow(); row && openers_.newEpdFromDeclaration)
            openers_.newEpdFromDeclaration(*row);
    });
    on(Command::NewEpd, [this] {
        if (openers_.newEpd)
            openers_.newEpd();
    });
    on(Command::NewEpdFromFile, [this] {
        if (openers_.newEpdFromFile)
            openers_.newEpdFromFile();
    });
    on(Command::ViewEpd, [this] {
        if (const journal::JournalRecord* row = currentRow(); row && openers_.viewEpd)
            openers_.viewEpd(*row, false);
    });
    // Extraction opens the same viewer as ViewEpd, with true as the second argument, but asks for
    // the access right first. A missing sourceDocumentAccess callback counts as a refusal: the
    // user gets the message and the viewer stays closed.
    on(Command::ExtractEpd, [this] {
        const journal::JournalRecord* row = currentRow();
        if (!row || !openers_.viewEpd)
            return;
        if (!openers_.sourceDocumentAccess || !openers_.sourceDocumentAccess()) {
            env_.prompts.inform(std::string(kNoExtractionRightMessage), "Сообщение",
                                PromptIcon::Error, true);
            return;
        }
        openers_.viewEpd(*row, true);
    });
    on(Command::Exit, [this] { window_.close(); });
}

// Must be called whenever a callback in openers_ is set or removed. Commands that depend on the
// opener alone are handled here; those that also need a suitable row are left to
// followCurrentRow().
void MainWindowController::openersChanged() {
    window_.action(Command::Parameters)->setEnabled(bool(openers_.openSettingsDialog));
    window_.action(Command::SigningSettings)->setEnabled(bool(openers_.openSigningWindow));
    window_.action(Command::Proxy)->setEnabled(bool(openers_.openProxyDialog));
    window_.sendBox()->btChoosePto()->setEnabled(bool(openers_.chooseCustomsPost));
    window_.sendBox()->btChooseDt()->setEnabled(bool(openers_.chooseDeclaration));
    window_.action(Command::NewEpd)->setEnabled(bool(openers_.newEpd));
    window_.action(Command::NewEpdFromFile)->setEnabled(bool(openers_.newEpdFromFile));
    window_.action(Command::Archive)->setEnabled(bool(openers_.openArchive));
    followCurrentRow();
}

// The address is held in several places: env_ serves the document information lookup, and the two
// query objects and the send box are told separately. Leaving one out would keep that part on the
// old address.
void MainWindowController::setBaseUrl(const std::string& baseUrl) {
    env_.baseUrl = baseUrl;
    queries_.setBaseUrl(baseUrl);
    declarations_.setBaseUrl(baseUrl);
    sendBox_.setBaseUrl(baseUrl);
}

// As with the base address, env_ and the send box are both told, so that they agree.
void MainWindowController::setDeleteSourceAfterSend(bool on) {
    env_.deleteSourceAfterSend = on;
    sendBox_.setDeleteSourceAfterSend(on);
}

// Passes the setting through initialPageLimit() and shows the resulting limit. No query runs here,
// so the rows on screen stay until the next one.
void MainWindowController::setPageSize(int pageSize) {
    queries_.state().pageLimit = journal::initialPageLimit(pageSize);
    window_.pageSizeBox()->setCurrentText(QString::number(queries_.state().pageLimit));
}

// The journal.

void MainWindowController::runQuery(journal::QueryKind kind) {
    // showJournal() reads everything back from queries_, so this method needs no result from
    // run(). The paging and filter methods below follow the same pattern.
    queries_.run(kind);
    showJournal();
}

// Reached from the button, the menu, the send box's refreshJournal callback and
// restoreDefaultLayout().
void MainWindowController::refresh() {
    queries_.refresh();
    showJournal();
}

void MainWindowController::next() {
    queries_.next();
    showJournal();
}

void MainWindowController::back() {
    queries_.back();
    showJournal();
}

void MainWindowController::first() {
    queries_.first();
    showJournal();
}

// The text goes to the core as typed, and the box is then rewritten from pageLimit. Whatever the
// core made of the entry, the box ends up showing the limit in force.
void MainWindowController::choosePageSize() {
    queries_.choosePageSize(utf8Text(window_.pageSizeBox()->currentText()));
    window_.pageSizeBox()->setCurrentText(QString::number(queries_.state().pageLimit));
    showJournal();
}

// Copies all the filter controls into queries_ in one go. The filter actions call it first,
// because the number box reports only typing through textEdited; text set by the program would
// otherwise be missed.
void MainWindowController::takeFilterFields() {
    queries_.dateFromBox = boxDate(window_.dateFromBox());
    queries_.dateToBox = boxDate(window_.dateToBox());
    queries_.numberBox = utf8Text(window_.numberBox()->text());
    using journal::NumberType;
    // With no button checked the chain falls through to None, which showFilters() turns back into
    // three unchecked buttons.
    queries_.numberType = window_.rbRegNo()->isChecked()      ? NumberType::RegistrationNumber
                          : window_.rbFileGuid()->isChecked() ? NumberType::FileGuid
                          : window_.rbAppNo()->isChecked()    ? NumberType::ReleaseNumber
                                                              : NumberType::None;
}

void MainWindowController::applyDateFilter() {
    takeFilterFields();
    queries_.applyDateFilter();
    showJournal();
}

void MainWindowController::resetDateFilter() {
    takeFilterFields();
    queries_.resetDateFilter();
    showJournal();
}

void MainWindowController::closeDateFilter() {
    takeFilterFields();
    queries_.closeDateFilter();
    showJournal();
}

void MainWindowController::applyNumberFilter() {
    takeFilterFields();
    queries_.applyNumberFilter();
    showJournal();
}

// Three blanks in the box trim to nothing and lead back to the sending date list, while "123"
// applies the number filter.
void MainWindowController::enterNumber() {
    takeFilterFields();
    // Enter on a blank number closes the number filter.
    if (trimBlanks(queries_.numberBox).empty())
        queries_.returnToSendingDateList();
    else
        queries_.applyNumberFilter();
    showJournal();
}

void MainWindowController::returnToSendingDateList() {
    takeFilterFields();
    queries_.returnToSendingDateList();
    showJournal();
}

// The reverse of takeFilterFields(): queries_ is the source and the controls follow. An operation
// that changes or clears a filter becomes visible here.
void MainWindowController::showFilters() {
    showBoxDate(window_.dateFromBox(), queries_.dateFromBox);
    showBoxDate(window_.dateToBox(), queries_.dateToBox);
    QLineEdit* number = window_.numberBox();
    // setText() moves the cursor to the end and drops the undo history, so text that already
    // matches is left alone. A refresh while the user is typing then does not disturb the box.
    if (utf8Text(number->text()) != queries_.numberBox)
        number->setText(qtText(queries_.numberBox));
    using journal::NumberType;
    // Stays null for NumberType::None; no button equals it in the loop below, so all three are
    // unchecked.
    QRadioButton* chosen = nullptr;
    switch (queries_.numberType) {
        case NumberType::None:
            break;
        case NumberType::RegistrationNumber:
            chosen = window_.rbRegNo();
            break;
        case NumberType::FileGuid:
            chosen = window_.rbFileGuid();
            break;
        case NumberType::ReleaseNumber:
            chosen = window_.rbAppNo();
            break;
    }
    for (QRadioButton* type : {window_.rbRegNo(), window_.rbFileGuid(), window_.rbAppNo()}) {
        // Without the block, toggled would call takeFilterFields() in the middle of the loop.
        // Going from rbRegNo to rbAppNo, the first pass unchecks rbRegNo while nothing else is
        // checked yet, and None would be written into queries_.
        const QSignalBlocker quiet(type);
        // An exclusive group keeps one button checked; it lets go of it only
        // while it is not exclusive.
        QButtonGroup* group = type->group();
        if (group)
            group->setExclusive(false);
        type->setChecked(type == chosen);
        if (group)
            group->setExclusive(true);
    }
    // Depends on the filter state in queries_, so it is set again with every redraw.
    window_.btBackToList()->setEnabled(queries_.backToListEnabled());
}

// The common last step of the journal operations. The order matters: reload() settles the sorted
// rows first, then the current row is placed in the grid, then applySearch() hides rows by their
// number, and followCurrentRow() comes last because the search may have moved the current row.
void MainWindowController::showJournal() {
    JournalGridModel& model = window_.gridModel();
    model.setFromArchive(queries_.fromArchive());
    model.reload();  // sorted by the marked column, the current row kept
    QTableView* grid = window_.grid();
    // Only the row comes from the journal. The column stays where the cursor was; if the grid has
    // no current cell, it is the leftmost column as the user has arranged them, hence
    // logicalIndex(0) and not plain 0.
    if (std::optional<std::size_t> current = queries_.journal().currentIndex()) {
        const int column = grid->currentIndex().isValid()
                               ? grid->currentIndex().column()
                               : grid->horizontalHeader()->logicalIndex(0);
        grid->setCurrentIndex(model.index(static_cast<int>(*current), column));
    }
    window_.journalTitle()->setText(qtText(queries_.title()));
    // The archive's rows: the moment the journal last answered.
    window_.archiveLine()->setText(qtText(queries_.archiveLine()));
    window_.archiveLine()->setVisible(queries_.fromArchive());
    window_.navigator()->setVisible(queries_.navigatorVisible());
    window_.btNext()->setText(qtText(queries_.nextCaption()));
    window_.btNext()->setEnabled(queries_.nextEnabled());
    window_.statusPanel(1)->setText(qtText(env_.countdown.panelText()));
    showFilters();
    applySearch();
    followCurrentRow();
}

// Sets the buttons, menu commands and status text that depend on the current record. It runs after
// a row change, a redraw and a change of openers. The row may be null, and it is passed on like
// that, so revocationAllowed() and newEpdFromDeclarationAllowed() have to accept null.
void MainWindowController::followCurrentRow() {
    const journal::JournalRecord* row = currentRow();
    const bool revocable = journal::revocationAllowed(row);
    window_.btRevoke()->setEnabled(revocable);
    window_.action(Command::Revoke)->setEnabled(revocable);
    window_.action(Command::NewEpdFromDeclaration)
        ->setEnabled(newEpdFromDeclarationAllowed(row) && openers_.newEpdFromDeclaration);
    // The package commands are for ЭПД records only.
    const bool package = row && row->tipdoc == "БД44" && openers_.viewEpd;
    window_.action(Command::ViewEpd)->setEnabled(package);
    window_.action(Command::ExtractEpd)->setEnabled(package);
    // Needs both a record and an opener; the button and the menu command share the result and
    // cannot drift apart.
    const bool messages = row && openers_.openMessageList;
    window_.btMessages()->setEnabled(messages);
    window_.action(Command::MessageList)->setEnabled(messages);
    window_.statusText()->setText(row ? qtText(row->status_name) : QString());
}

// Hides the rows that do not match instead of removing them, so the journal and its row numbers
// stay unchanged. With four rows and matches 1 and 3, shown becomes false, true, false, true, and
// rows 0 and 2 are hidden.
void MainWindowController::applySearch() {
    QTableView* grid = window_.grid();
    const std::string text = utf8Text(window_.searchBox()->text());
    const std::vector<std::size_t> found = searchRows(queries_.journal(), text);
    const int rows = window_.gridModel().rowCount();
    std::vector<bool> shown(static_cast<std::size_t>(rows), false);
    for (std::size_t row : found)
        if (row < shown.size())
            shown[row] = true;
    // Every row is set, the shown ones too, because the view keeps the hidden flags of the
    // previous search.
    for (int row = 0; row < rows; ++row)
        grid->setRowHidden(row, !shown[static_cast<std::size_t>(row)]);
    // Text of blanks only is no search: the count is cleared and the current row is not moved.
    const bool searching = !trimBlanks(text).empty();
    window_.searchCount()->setText(searching ? QString::fromUtf8("Найдено: %1").arg(found.size())
                                             : QString());
    // The current row follows the search to its first match.
    std::optional<std::size_t> current = queries_.journal().currentIndex();
    // A current row that matches is kept. With matches 1 and 3, a current row 3 stays, while a
    // current row 0 is hidden and the cursor goes to 1. setCurrentIndex() then triggers the
    // currentRowChanged handler, which moves the journal's current record along.
    if (searching && !found.empty() && (!current || !shown[*current])) {
        const int column = grid->horizontalHeader()->logicalIndex(0);
        grid->setCurrentIndex(window_.gridModel().index(static_cast<int>(found.front()), column));
    }
}

// The row commands.

void MainWindowController::copyCell() {
    // Copies the text as the cell displays it, whatever the column. copyRegNo() and copyAppNo()
    // read the record's own fields instead and do not depend on the grid's column.
    const QModelIndex cell = window_.grid()->currentIndex();
    if (!cell.isValid())
        return;
    env_.clipboard.setText(utf8Text(cell.data().toString()));
}

void MainWindowController::copyRegNo() {
    // Without a current row the clipboard keeps its content and no "OK!" appears.
    if (const journal::JournalRecord* row = currentRow()) {
        env_.clipboard.setText(row->reg_no);
        window_.flashCopied();
    }
}

void MainWindowController::copyAppNo() {
    if (const journal::JournalRecord* row = currentRow()) {
        env_.clipboard.setText(row->app_no);
        window_.flashCopied();
    }
}

void MainWindowController::showStatusInformation() {
    if (const journal::JournalRecord* row = currentRow())
        env_.prompts.inform(statusExplanation(*row), std::string(kStatusExplanationCaption),
                            PromptIcon::Information);
}

void MainWindowController::showDocumentInformation() {
    // Built anew for each call, so it works with the base address now in env_.
    messages::MessageFetch fetch(env_.client, env_.baseUrl, env_.prompts);
    // The ui:: prefix is needed because this method hides the free function of the same name. The
    // row may be null here; that case is left to the function.
    ui::showDocumentInformation(currentRow(), fetch, env_.prompts, env_.countdown);
    // The function was handed the countdown, so the panel is brought up to date at once instead of
    // at the next tick.
    window_.statusPanel(1)->setText(qtText(env_.countdown.panelText()));
}

void MainWindowController::openMessageList() {
    // The button and the menu command are disabled without a row or an opener, but a double click
    // or Enter in the grid arrives here regardless, so both are checked again.
    if (const journal::JournalRecord* row = currentRow(); row && openers_.openMessageList)
        openers_.openMessageList(*row);
}

// Lists the export's columns as the user sees them: order from the header's visual positions,
// captions from the grid model. If the user drags logical column 2 to the front, visual position 0
// gives logical 2 and that field is exported first.
std::vector<ExportColumn> MainWindowController::visibleColumns() const {
    std::vector<ExportColumn> columns;
    const QHeaderView* header = window_.grid()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // Hidden columns are left out, and the range check keeps the index into kJournalColumns
        // valid.
        if (logical < 0 || header->isSectionHidden(logical) ||
            logical >= static_cast<int>(kJournalColumns.size()))
            continue;
        columns.push_back({std::string(kJournalColumns[static_cast<std::size_t>(logical)].field),
                           utf8Text(window_.gridModel()
                                        .headerData(logical, Qt::Horizontal, Qt::DisplayRole)
                                        .toString())});
    }
    return columns;
}

void MainWindowController::exportJournal() {
    // The whole journal table is passed, not the grid's visible rows, so the text search does not
    // narrow what is handed over. Hidden columns, by contrast, are already gone from the list.
    ui::exportJournal(queries_.journal(), visibleColumns(), queries_.title(), env_.exportFolder,
                      env_.prompts);
}

void MainWindowController::saveLayout() {
    // The path is asked for at each save. No callback or an empty path means that there is nowhere
    // to save, and nothing happens.
    const std::filesystem::path file =
        env_.layoutFile ? env_.layoutFile() : std::filesystem::path();
    if (!file.empty())
        window_.saveLayout(file.string());
}

// Each step prepares the next. The user's file goes first, since restoreLayout() would otherwise
// read the old layout back. Clearing the markers lets restoreLayout(), finding no file and no
// marker, put the descending marker on the first column. The refresh at the end then sorts by it.
void MainWindowController::restoreDefaultLayout() {
    // Selects the remove() overload that reports through an error code, so a failed removal does
    // not throw out of the menu command.
    std::error_code ignored;
    const std::filesystem::path file =
        env_.layoutFile ? env_.layoutFile() : std::filesystem::path();
    if (!file.empty())
        std::filesystem::remove(file, ignored);
    // The default comes back at once: order, widths, visibility, and the
    // sending date descending.
    window_.applyDefaultLayout();
    window_.gridModel().clearMarkers();
    window_.restoreLayout(file.string());
    refresh();
}

// The countdown.

void MainWindowController::startCountdownTimer() {
    // The timer is created on the first call and belongs to the controller. Further calls only
    // restart its one-second interval and add no second connection to tick().
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &MainWindowController::tick);
    }
    timer_->start(1000);
}

void MainWindowController::tick() {
    // Worked out before queries_.tick(), which may move the counter; read afterwards, the
    // comparison could miss the moment. The full redraw is done only on the tick that starts with
    // a running countdown at kRefreshPeriodSeconds.
    const bool due =
        env_.countdown.running() && env_.countdown.counter() == journal::kRefreshPeriodSeconds;
    queries_.tick();
    if (due)
        showJournal();
    // Written on each tick, due or not, so the panel keeps counting between the redraws.
    window_.statusPanel(1)->setText(qtText(env_.countdown.panelText()));
}

}  // namespace kordon::ui

/*
 * Runs the dialog that fills a list of documents, builds an XML package from it, or takes files
 * out of a loaded package. list_ holds the data and the grid is a copy of it: handlers change
 * list_ and then call showList, while ticks travel the other way, from the grid into list_. The
 * start methods call prepare for folders and document kinds and then fill, which clears earlier
 * results and returns to building mode, so a loaded package and extraction mode have to be set
 * after it. Controls are enabled by kindChanged, from the package kind and the mode, and by
 * updateButtons, from the rows and packages at hand.
 */
#include "ui/epd/EpdBuilderWindow.h"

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
#include "ui/epd/EpdListColumns.h"
#include "ui/epd/RecordNavigator.h"

namespace kordon::ui {

namespace fs = std::filesystem;

namespace {

// Pairs of a caption and its patterns, split by a vertical bar, with semicolons between the
// patterns of one pair. There are four pairs, and both file choosers for scans use them.
constexpr const char* kScanFilter =
    "ЭПД files(*.pdf,*.tiff)|*.pdf;*.tiff;*.tif|pdf|*.pdf|tiff|*.tiff;*.tif|All file|*.*";

}  // namespace

// Builds the widgets without loading any data; that is left to the start methods. The header goes
// into the layout first so that it stands above the pages.
EpdBuilderWindow::EpdBuilderWindow(EpdWindowEnvironment environment, QWidget* parent)
    : QDialog(parent), env_(std::move(environment)) {
    setObjectName("fmEPD_document_transfer");
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* layout = new QVBoxLayout(this);
    buildHeader(layout);
    pages_ = new QStackedWidget(this);
    listPage_ = buildListPage();
    documentPage_ = buildDocumentPage();
    settingsPage_ = buildSettingsPage();
    pages_->addWidget(listPage_);
    pages_->addWidget(documentPage_);
    pages_->addWidget(settingsPage_);
    layout->addWidget(pages_, 1);
    resize(1180, 720);
    // Has to come last, as it hides grid columns and enables fields on the document page, which
    // exist only from here on.
    kindChanged();
}

// ---- start ----

void EpdBuilderWindow::loadFolders() {
    // When loading throws, this default value is what reaches the two fields after the message, so
    // paths shown before do not stay.
    epd::EpdFolders folders;
    try {
        folders = epd::loadEpdFolders(env_.settingsFile);
    } catch (const std::exception& failure) {
        env_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
    }
    edScanFolder_->setText(qtText(folders.scan));
    edOutputFolder_->setText(qtText(folders.in));
}

void EpdBuilderWindow::startNew() {
    startFilled(epd::EpdHeader{}, {});
}

void EpdBuilderWindow::prepare() {
    loadFolders();
    // A fresh lookup drops kinds read by an earlier start, so a failed load cannot leave old names
    // behind. The failure is reported as a warning and the dialog carries on.
    kinds_ = epd::DocumentKindsLookup();
    try {
        kinds_.load(env_.programFolder, env_.prompts);
    } catch (const std::exception& failure) {
        env_.prompts.inform(failure.what(), "Предупреждение", PromptIcon::Warning);
    }
}

void EpdBuilderWindow::startFilled(const epd::EpdHeader& header,
                                   const std::vector<epd::EpdRow>& rows) {
    // Comes before fill because fill ends by showing the name of the current document kind, which
    // is looked up in kinds_.
    prepare();
    fill(header, rows);
}

// Puts the dialog into a clean building state with the given data. The list is assigned and the
// mode set before showList, which reads both.
void EpdBuilderWindow::fill(const epd::EpdHeader& header, const std::vector<epd::EpdRow>& rows) {
    // Results of an earlier use must go first: a remaining builtPackage_ would keep the hand-over
    // button enabled for a file that has nothing to do with the new list.
    package_.reset();
    builtPackage_.clear();
    handedOver_.reset();
    edPackageFile_->clear();
    lbPackageSize_->clear();
    protocol_->clear();
    edDocDate_->setDate(QDate::currentDate());
    list_.assign(rows);
    setHeader(header);
    // With no rows the kind returns to primary whatever the header says: for a header on
    // requirement, setHeader selects index 1 and this line puts it back to 0.
    if (list_.empty())
        cbKind_->setCurrentIndex(0);
    setExtractionLayout(false);
    pages_->setCurrentWidget(listPage_);
    showList();
    // A fresh grid has no current row and showList keeps it that way, so the first row is selected
    // here. For an empty list, -1 selects nothing.
    setCurrentRow(list_.empty() ? -1 : 0);
    edOutNumber_->setFocus();
}

// Opens the dialog on a package that is already loaded. loadPackage calls showPackage directly
// instead, and so keeps the folders and kinds now in use.
void EpdBuilderWindow::startWithPackage(epd::LoadedPackage package, bool extraction) {
    prepare();
    showPackage(std::move(package), extraction);
}

void EpdBuilderWindow::showPackage(epd::LoadedPackage package, bool extraction) {
    fill(package.header, package.rows);
    // Set after fill, which resets package_ and turns extraction off. The second showList is
    // needed so that the check boxes match the mode and updateButtons sees the loaded document.
    package_ = package.document;
    setExtractionLayout(extraction);
    showList();
}

void EpdBuilderWindow::setHeader(const epd::EpdHeader& header) {
    cbKind_->setCurrentIndex(header.kind == epd::EpdKind::OnRequirement ? 1 : 0);
    edOutNumber_->setText(qtText(header.outgoingNumber));
    edUnp_->setText(qtText(header.senderUnp));
    edSenderName_->setText(qtText(header.senderName));
    edRegNumber_->setText(qtText(header.regNumber));
    cbDocType_->setCurrentText(qtText(header.declarationType));
    // Called directly because the combo box emits its signal only when the index really changes,
    // and the header may have the kind that is already selected.
    kindChanged();
}

// Reads the controls as they stand, disabled ones included, so sender data left from the primary
// kind is still returned after a switch to the other kind.
epd::EpdHeader EpdBuilderWindow::header() const {
    epd::EpdHeader header;
    header.kind = epd::kindFromCaption(utf8Text(cbKind_->currentText()));
    header.outgoingNumber = utf8Text(edOutNumber_->text());
    header.senderUnp = utf8Text(edUnp_->text());
    header.senderName = utf8Text(edSenderName_->text());
    header.regNumber = utf8Text(edRegNumber_->text());
    header.declarationType = utf8Text(cbDocType_->currentText());
    return header;
}

// ---- the list ----

void EpdBuilderWindow::showList() {
    // Taken before the row count changes, because shrinking the table can move its current cell.
    const int current = currentRow();
    // Without this, each item set below would emit itemChanged and be written back into list_ as
    // if the user had ticked it. The block lasts to the end of the method, which is why the
    // navigator and the kind name are updated by direct calls.
    const QSignalBlocker blocker(grid_);
    grid_->setRowCount(static_cast<int>(list_.size()));
    for (std::size_t i = 0; i < list_.size(); ++i) {
        const epd::EpdRow& row = list_.row(i);
        // The codes 1 and 2 are shown as words; any other value, an empty one included, is shown
        // as it is.
        const std::string indicated = row.Document_DocType == "1"   ? "Да"
                                      : row.Document_DocType == "2" ? "Нет"
                                                                    : row.Document_DocType;
        // A size of zero is shown as a blank cell.
        const std::string size =
            row.Document_FileSizeMb == 0 ? "" : epd::formatSize(row.Document_FileSizeMb);
        // The position in this array is the column number, so the order has to match the column
        // constants and the titles. A new column needs a change in all three places.
        const std::string cells[ColumnCount] = {row.N,
                                                row.Document_Column,
                                                row.Document_DocCode,
                                                row.Document_DocNumber,
                                                row.Document_DocDate,
                                                row.Document_ItemNumb,
                                                indicated,
                                                row.Document_Requirement,
                                                row.Document_FileName,
                                                size};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(qtText(cells[c]));
            // Replaces the default flags, which drops in-place editing. The check box is then
            // added to the first column, and only outside extraction.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c == ColN && !extraction_) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(row.marked ? Qt::Checked : Qt::Unchecked);
            }
            if (c == ColSize)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            grid_->setItem(static_cast<int>(i), c, item);
        }
    }
    // If row 1 of five was deleted, current is 1 and the last index is 3, so min(1, 3) gives 1 and
    // the row that followed the deleted one becomes current. An empty list gives -1, which selects
    // nothing.
    setCurrentRow(std::min(current, static_cast<int>(list_.size()) - 1));
    navigator_->follow();
    showFooter();
    showKindName();
    updateButtons();
}

void EpdBuilderWindow::showFooter() {
    lbFooter_->setText(QString::fromUtf8("Итого (Мб): ") +
                       qtText(epd::formatSizeSum(list_.sizeSum())));
    // The list decides whether the sum is over the limit. Bold is repeated in both strings because
    // a new style sheet replaces the former one completely.
    lbFooter_->setStyleSheet(list_.sizeSumOverLimit() ? "color: red; font-weight: bold;"
                                                      : "color: navy; font-weight: bold;");
}

void EpdBuilderWindow::showKindName() {
    const int row = currentRow();
    // With no current row the label is emptied, and list_ is not asked for a row that does not
    // exist.
    lbKindName_->setText(
        row < 0 ? QString()
                : qtText(kinds_.nameOf(list_.row(static_cast<std::size_t>(row)).Document_DocCode)));
}

// Returns the current row as an index that is valid in list_, or -1. The check is against list_
// and not the grid, since between a change and the redraw the grid can still have more rows.
int EpdBuilderWindow::currentRow() const {
    const int row = grid_->currentRow();
    return row >= 0 && row < static_cast<int>(list_.size()) ? row : -1;
}

void EpdBuilderWindow::setCurrentRow(int row) {
    // Keeps the current column, because Enter acts differently on the file name column. Column 0
    // is used when there is none yet, and a row outside the grid is ignored.
    if (row >= 0 && row < grid_->rowCount())
        grid_->setCurrentCell(row, grid_->currentColumn() < 0 ? 0 : grid_->currentColumn());
    showKindName();
}

// Brings columns, page fields and header fields into line with the kind and the mode. It sets
// every state outright, so it can be called again at any time, as setHeader and
// setExtractionLayout do.
void EpdBuilderWindow::kindChanged() {
    const bool primary = cbKind_->currentIndex() == 0;
    // These six columns describe a document of the primary kind and the requirement column
    // replaces them for the other; number, file name and size stay visible for both.
    for (int c : {ColColumn, ColDocCode, ColDocNumber, ColDocDate, ColItems, ColIndicated})
        grid_->setColumnHidden(c, !primary);
    grid_->setColumnHidden(ColRequirement, primary);
    for (QWidget* w : {static_cast<QWidget*>(edColumn_), static_cast<QWidget*>(edDocCode_),
                       static_cast<QWidget*>(btDocCode_), static_cast<QWidget*>(edDocNumber_),
                       static_cast<QWidget*>(edDocDate_), static_cast<QWidget*>(edItems_),
                       static_cast<QWidget*>(rbIndicated_), static_cast<QWidget*>(rbNotIndicated_)})
        w->setEnabled(primary);
    edRequirement_->setEnabled(!primary);
    lbRequirementNote_->setVisible(!primary);
    // Sender and declaration fields need both conditions, the primary kind and building mode, so
    // that data of a package under extraction cannot be edited.
    for (QWidget* w : {static_cast<QWidget*>(edUnp_), static_cast<QWidget*>(edSenderName_),
                       static_cast<QWidget*>(edRegNumber_), static_cast<QWidget*>(cbDocType_),
                       static_cast<QWidget*>(btDocType_)})
        w->setEnabled(primary && !extraction_);
}

void EpdBuilderWindow::updateButtons() {
    const bool rows = !list_.empty();
    btChange_->setEnabled(rows);
    btDelete_->setEnabled(rows);
    btClear_->setEnabled(rows);
    btChooseFile_->setEnabled(rows);
    btBuild_->setEnabled(rows);
    // Depends on a finished build and not on the rows, unlike the buttons above.
    btHandOver_->setEnabled(!builtPackage_.empty());
    // Extraction needs a row to name the file and a loaded document to take it from.
    btExtract_->setEnabled(rows && package_.has_value());
}

void EpdBuilderWindow::setExtractionLayout(bool extraction) {
    // Set before anything else, as kindChanged at the end reads it. The grid is not redrawn here,
    // so callers follow with showList to add or remove the check boxes.
    extraction_ = extraction;
    for (QWidget* w :
         {static_cast<QWidget*>(btBuild_), static_cast<QWidget*>(btHandOver_),
          static_cast<QWidget*>(btAdd_), static_cast<QWidget*>(btChange_),
          static_cast<QWidget*>(btDelete_), static_cast<QWidget*>(btClear_),
          static_cast<QWidget*>(btChooseFile_), static_cast<QWidget*>(btMarkAll_),
          static_cast<QWidget*>(cbProtocol_), static_cast<QWidget*>(lbPackageFile_),
          static_cast<QWidget*>(edPackageFile_), static_cast<QWidget*>(lbPackageSize_)})
        w->setVisible(!extraction);
    // Clearing the box also hides the log and its close button, through the toggled handler.
    if (extraction)
        cbProtocol_->setChecked(false);
    btExtract_->setVisible(extraction);
    navigator_->setEditing(!extraction);
    for (QWidget* w : {static_cast<QWidget*>(edOutNumber_), static_cast<QWidget*>(cbKind_)})
        w->setEnabled(!extraction);
    lbListTitle_->setText(extraction ? QString::fromUtf8("СПИСОК ПЕРЕДАННЫХ ДОКУМЕНТОВ")
                                     : QString::fromUtf8("СПИСОК ДОКУМЕНТОВ"));
    grid_->setStyleSheet(extraction ? "QTableWidget { background-color: rgb(233, 243, 243); }"
                                    : QString());
    grid_->setContextMenuPolicy(extraction ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    kindChanged();
}

// Handles the grid's keys in building mode; buildListPage installs it. Returning true stops the
// table from acting on the same key, and during extraction the keys pass through unchanged.
bool EpdBuilderWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress && !extraction_) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Insert:
                addDocument();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter on the file name cell opens the file chooser at once, and on other cells
                // the document page. Return is the main key and Enter the one on the keypad.
                if (grid_->currentColumn() == ColFileName)
                    chooseRowFile();
                else
                    changeDocument();
                return true;
            case Qt::Key_Delete:
                deleteCurrent();
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the document page ----

epd::EpdRow EpdBuilderWindow::pageRow() const {
    epd::EpdRow row;
    const bool primary = cbKind_->currentIndex() == 0;
    // Takes the fields of the current kind alone: the others are disabled but may still hold text
    // from before a switch, and that must not get into the row.
    if (primary) {
        row.Document_Column = utf8Text(edColumn_->text());
        row.Document_DocCode = utf8Text(edDocCode_->text());
        row.Document_DocNumber = utf8Text(edDocNumber_->text());
        row.Document_DocDate = utf8Text(edDocDate_->date().toString("yyyy-MM-dd"));
        row.Document_ItemNumb = utf8Text(edItems_->text());
        // With neither button checked the value is empty, which showList shows as a blank cell.
        const char* indicated = rbIndicated_->isChecked()      ? "1"
                                : rbNotIndicated_->isChecked() ? "2"
                                                               : "";
        row.Document_DocType = std::string(indicated);
    } else {
        row.Document_Requirement = utf8Text(edRequirement_->text());
    }
    row.Document_FileName = utf8Text(edFileName_->text());
    std::error_code error;
    // The size is set only for a path that is an existing file; otherwise it keeps the row's
    // default.
    if (!row.Document_FileName.empty() && fs::is_regular_file(row.Document_FileName, error))
        row.Document_FileSizeMb = epd::transferSizeMb(row.Document_FileName);
    return row;
}

void EpdBuilderWindow::showPage(const epd::EpdRow& row) {
    edColumn_->setText(qtText(row.Document_Column));
    edDocCode_->setText(qtText(row.Document_DocCode));
    edDocNumber_->setText(qtText(row.Document_DocNumber));
    const QDate date = QDate::fromString(qtText(row.Document_DocDate), "yyyy-MM-dd");
    // An empty or unreadable date becomes today, because the control has to hold a valid one.
    edDocDate_->setDate(date.isValid() ? date : QDate::currentDate());
    edItems_->setText(qtText(row.Document_ItemNumb));
    // An exclusive group refuses to uncheck its checked button, so for a row with neither code the
    // answer of the row shown before would stay. The rule is lifted for the two calls and then
    // restored.
    indicated_->setExclusive(false);
    rbIndicated_->setChecked(row.Document_DocType == "1");
    rbNotIndicated_->setChecked(row.Document_DocType == "2");
    indicated_->setExclusive(true);
    edRequirement_->setText(qtText(row.Document_Requirement));
    edFileName_->setText(qtText(row.Document_FileName));
    edFileSize_->setText(row.Document_FileSizeMb == 0
                             ? QString()
                             : qtText(epd::formatSize(row.Document_FileSizeMb)));
    pages_->setCurrentWidget(documentPage_);
}

void EpdBuilderWindow::addDocument() {
    if (extraction_)
        return;
    // Marks that no row is being edited; replaceDocument refuses to act on a negative index.
    editedRow_ = -1;
    // An empty row clears what the page held before and sets the date to today.
    showPage(epd::EpdRow{});
    lbDocumentHeading_->setText(QString::fromUtf8("Добавить новый документ"));
    btAppendDocument_->setEnabled(true);
    btReplaceDocument_->setEnabled(false);
    edColumn_->setFocus();
}

void EpdBuilderWindow::changeDocument() {
    const int row = currentRow();
    if (extraction_ || row < 0)
        return;
    // Remembers the row for replaceDocument, so the replacement does not depend on the grid's
    // current row at that later moment.
    editedRow_ = row;
    const epd::EpdRow& current = list_.row(static_cast<std::size_t>(row));
    showPage(current);
    lbDocumentHeading_->setText(QString::fromUtf8("Порядковый номер документа ") +
                                qtText(current.N));
    btAppendDocument_->setEnabled(false);
    btReplaceDocument_->setEnabled(true);
}

void EpdBuilderWindow::appendDocument() {
    // pageRow does not fill in N; the heading below reads it from the appended row. The page stays
    // open with its fields filled, ready for another document.
    list_.append(pageRow());
    lbDocumentHeading_->setText(QString::fromUtf8("№п/п документа ") +
                                qtText(list_.rows().back().N));
    showList();
    setCurrentRow(static_cast<int>(list_.size()) - 1);
}

void EpdBuilderWindow::replaceDocument() {
    // Covers the -1 left by addDocument as well as an index past the end of the list.
    if (editedRow_ < 0 || editedRow_ >= static_cast<int>(list_.size()))
        return;
    list_.replace(static_cast<std::size_t>(editedRow_), pageRow());
    showList();
    setCurrentRow(editedRow_);
}

void EpdBuilderWindow::deleteCurrent() {
    const int row = currentRow();
    // Without a current row there is nothing to delete, so no question is asked.
    if (row < 0)
        return;
    if (!env_.prompts.confirm(Question::DeleteEpdDocument, "Удалить запись?", "Внимание"))
        return;
    list_.remove(static_cast<std::size_t>(row));
    showList();
}

void EpdBuilderWindow::deleteDocuments() {
    // Two or more marks make this a deletion of the marked rows. With none or one the current row
    // is meant: if row 3 is marked and row 0 is current, row 0 goes.
    if (list_.markedCount() >= 2) {
        if (env_.prompts.confirm(Question::DeleteMarkedEpdDocuments, "УДАЛИТЬ ОТМЕЧЕННЫЕ ЗАПИСИ?",
                                 "Внимание")) {
            list_.removeMarked();
            showList();
        }
        // Refusing the question ends here and does not fall through to deleting the current row.
        return;
    }
    deleteCurrent();
}

void EpdBuilderWindow::clearDocuments() {
    // The empty check stands first, so the question is not asked for an empty list.
    if (list_.empty() ||
        !env_.prompts.confirm(Question::DeleteAllEpdDocuments, "Удалить ВСЕ записи?", "Внимание"))
        return;
    list_.clear();
    showList();
}

void EpdBuilderWindow::chooseRowFile() {
    const int row = currentRow();
    if (row < 0)
        return;
    auto file = env_.prompts.chooseOpenFile({"", utf8Text(edScanFolder_->text()), kScanFilter, ""});
    if (!file)
        return;
    // A file measured as zero is refused before list_ is touched, so the row keeps its former
    // file.
    if (epd::fileSizeMb(*file) == 0) {
        env_.prompts.inform("Размер файла 0 Mb!\r\n" + *file, "Сообщение", PromptIcon::Warning);
        return;
    }
    // Records the file and its transfer size in the row directly, without going through the
    // document page.
    list_.setFile(static_cast<std::size_t>(row), *file, epd::transferSizeMb(*file));
    showList();
}

void EpdBuilderWindow::choosePageFile() {
    auto file = env_.prompts.chooseOpenFile({"", utf8Text(edScanFolder_->text()), kScanFilter, ""});
    if (!file)
        return;
    if (epd::fileSizeMb(*file) == 0) {
        env_.prompts.inform("Размер файла 0 Mb\r\n" + *file, "Сообщение", PromptIcon::Warning);
        return;
    }
    // Changes the page alone; the row gets the file when the document is appended or replaced.
    edFileName_->setText(qtText(*file));
    edFileSize_->setText(qtText(epd::formatSize(epd::transferSizeMb(*file))));
}

// ---- building, loading, extracting ----

void EpdBuilderWindow::say(const std::string& line) {
    // Lines are added even while the log is hidden, so showing it after a build still gives the
    // full text.
    protocol_->appendPlainText(qtText(line));
}

void EpdBuilderWindow::build() {
    protocol_->clear();
    progress_->setValue(0);
    progress_->show();
    epd::BuildEnvironment environment{
        env_.prompts, [this](const std::string& line) { say(line); },
        utf8Text(edOutputFolder_->text()), env_.workFolder,
        [this](std::size_t done, std::size_t total, double current) {
            // Each document counts for 100 steps, so progress within one is visible: with total 3,
            // done 1 and current 0.5 the maximum is 300 and the value 150.
            progress_->setMaximum(static_cast<int>(total * 100));
            progress_->setValue(static_cast<int>(done * 100 + current * 100));
            // The build runs on the interface thread, so events are processed here to repaint the
            // bar. User input is held back, otherwise a click could change the list or start a
            // second build midway.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<epd::BuiltPackage> built;
    // Exceptions are caught here so that the cursor is restored and the bar hidden after a failure
    // too.
    try {
        built = epd::buildPackage(header(), list_.rows(), environment);
    } catch (const std::exception& failure) {
        env_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
    }
    QApplication::restoreOverrideCursor();
    progress_->hide();
    // Reached with no value after an exception or when buildPackage returns none; the result
    // fields are then not touched.
    if (!built)
        return;
    builtPackage_ = built->file;
    // An optional callback that learns of the new file at once, before the user decides on handing
    // it over.
    if (env_.packageBuilt)
        env_.packageBuilt(built->file);
    edPackageFile_->setText(qtText(built->file.string()));
    lbPackageSize_->setText(qtText(built->sizeText));
    updateButtons();
}

void EpdBuilderWindow::loadPackage() {
    // The chooser starts in the output folder, or in the work folder when that field is blank.
    const std::string folder = edOutputFolder_->text().isEmpty()
                                   ? env_.workFolder.string()
                                   : utf8Text(edOutputFolder_->text());
    auto file = env_.prompts.chooseOpenFile({"", folder, "XML files (*.xml)|*.xml", "*.xml"});
    if (!file)
        return;
    auto loaded = epd::loadPackageFile(*file, env_.prompts);
    // When nothing was loaded, the present list and package stay as they are.
    if (!loaded)
        return;
    // Carries the present mode over to the new package, since fill turns extraction off on the way
    // and showPackage sets it again.
    const bool extraction = extraction_;
    showPackage(std::move(*loaded), extraction);
}

void EpdBuilderWindow::extractCurrent() {
    const int row = currentRow();
    if (row < 0 || !package_)
        return;
    // The scan is found in the loaded document by the row's file name, and the target folder comes
    // from the scan folder field.
    epd::extractScanShown(*package_, list_.row(static_cast<std::size_t>(row)).Document_FileName,
                          epd::scanFolderOf(utf8Text(edScanFolder_->text())), env_.prompts);
}

}  // namespace kordon::ui

// The ЭПД builder as the user drives it: filled from the demo declaration,
// scans chosen per row, the footer's colour, the document page, building the
// package, and the viewer's extraction layout over the package it built.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "WindowShot.h"
#include "archive/Archive.h"
#include "base/TextCodec.h"
#include "epd/EpdFromDeclaration.h"
#include "epd/GeneratedScans.h"
#include "journal/ArchiveRecorder.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/epd/EpdBuilderWindow.h"
#include "ui/epd/RecordNavigator.h"

namespace kordon::ui {

namespace {

namespace fs = std::filesystem;

// One kind per line, code and name split by a semicolon. The text is UTF-8 here and is converted
// to Windows-1251 when Bench writes it to disk.
const char* const kKinds =
    "01191;Сертификат соответствия\r\n"
    "02015;Международная товарно-транспортная накладная (CMR)\r\n"
    "03011;Договор (контракт)\r\n"
    "04021;Счет-фактура (инвойс) к договору\r\n";

// Takes the first .xml the iterator meets, in no fixed order, so the values expected below need
// the demo folder to hold just the one declaration. An empty path comes back when there is none.
fs::path demoDeclaration() {
    for (const auto& entry : fs::directory_iterator(kordon::testing::sourceDir() / "data/demo"))
        if (entry.path().extension() == ".xml")
            return entry.path();
    return {};
}

// A cell that was never filled has no item; it reads as an empty string instead of crashing the
// test.
QString cell(const QTableWidget* grid, int row, int column) {
    return grid->item(row, column) ? grid->item(row, column)->text() : QString();
}

// A builder over a temporary installation: the kinds list beside the program,
// the settings file with the scan and output folders.
struct Bench {
    // Member order matters. The folder is built first because the archive opens a file in it, and
    // destroyed last. The window comes last and so goes first, while the prompts and the archive
    // its callbacks use still exist.
    testing::TemporaryFolder folder;
    testing::ScriptedPrompts prompts;
    std::vector<epd::ReferenceList> picked;
    testing::ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16}};
    archive::Archive kept = archive::Archive::open(folder.file("KordonArchive.sqlite"), clock);
    // Holds the outcome of the latest archiving. Empty means success, but it is empty before a
    // build as well, so a test has to check separately that the package exists.
    std::optional<std::string> failure;
    std::unique_ptr<EpdBuilderWindow> window;

    // The kinds list, the folders and the settings file are written before the window is made, so
    // that it finds them from the start. The callbacks capture this, so a Bench has to stay where
    // it was built.
    Bench() {
        folder.write("NSI_TS_DOC_TAM_OFR.csv", utf8ToWindows1251(kKinds));
        fs::create_directories(folder.path() / "scans");
        fs::create_directories(folder.path() / "in");
        folder.write("Shlagbaum.ini", "[FILE]\r\nSCAN=" + scans().string() +
                                          "\r\nIN=" + (folder.path() / "in").string() + "\r\n");
        window = std::make_unique<EpdBuilderWindow>(EpdWindowEnvironment{
            prompts, folder.path(), folder.path(), folder.file("Shlagbaum.ini"),
            [this](epd::ReferenceList list) -> std::optional<std::string> {
                // Stands in for the reference picker: notes which list was asked for, then answers
                // at once with a fixed code, 09031 for document kinds and ТД for anything else.
                picked.push_back(list);
                return list == epd::ReferenceList::DocumentKinds ? "09031" : "ТД";
            },
            // The program keeps each package built in its archive.
            [this](const fs::path& package) {
                failure = journal::archiveBuiltPackage(kept, package);
            }});
    }
    fs::path scans() const { return folder.path() / "scans"; }
    // Writes a generated scan into the configured scan folder and returns its full path, ready to
    // be given as the answer to a file prompt.
    fs::path scan(const std::string& name, testing::ScanShape shape, std::size_t size,
                  std::uint32_t seed) const {
        return folder.write("scans/" + name, testing::generatedScan(shape, size, seed));
    }
};

}  // namespace

// Every test builds its own Bench, so no window, folder or scripted answer carries over from one
// to the next.
class EpdBuilderWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The grid's title menu marks every row or none, also by Shift+F1 and
    // Shift+F2 while the grid has the focus.
    void gridMarksAllRowsAndClearsTheMarks() {
        Bench b;
        auto fill = epd::fillFromFile(demoDeclaration(), b.prompts);
        b.window->startFilled(fill.header, fill.rows);
        b.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.window.get()));
        EpdBuilderWindow& w = *b.window;
        // With the ActionsContextMenu policy checked below, the header's own actions are its
        // context menu, so the menu can be read without opening it.
        const QList<QAction*> titleMenu = w.grid()->horizontalHeader()->actions();
        QCOMPARE(titleMenu.size(), 2);
        QCOMPARE(titleMenu[0]->text(), QString::fromUtf8("Отметить все"));
        QCOMPARE(titleMenu[1]->text(), QString::fromUtf8("Снять отметки"));
        QCOMPARE(w.grid()->horizontalHeader()->contextMenuPolicy(), Qt::ActionsContextMenu);

        w.grid()->setFocus();
        // Qt delivers shortcuts only in the active window, so the key presses have to wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(b.window.get()));
        QTest::keyClick(w.grid(), Qt::Key_F1, Qt::ShiftModifier);
        QCOMPARE(w.list().markedCount(), std::size_t(5));
        // The count comes from the list and the check box from the grid; looking at the last of
        // the five rows shows that both were updated.
        QCOMPARE(w.grid()->item(4, 0)->checkState(), Qt::Checked);
        // Marking all again keeps them marked: it is not the button's toggle.
        w.acMarkAll()->trigger();
        // A toggle would have brought the count to 0 here.
        QCOMPARE(w.list().markedCount(), std::size_t(5));
        QTest::keyClick(w.grid(), Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(w.list().markedCount(), std::size_t(0));
        QCOMPARE(w.grid()->item(4, 0)->checkState(), Qt::Unchecked);
    }

    void fillsFromTheDemoDeclarationAndBuildsThePackage() {
        Bench b;
        auto fill = epd::fillFromFile(demoDeclaration(), b.prompts);
        // A known registration number is put in so that it can be recognised later, when the
        // viewer reads the built package.
        fill.header.regNumber = "06536/030724/0012345";
        b.window->startFilled(fill.header, fill.rows);
        b.window->show();
        EpdBuilderWindow& w = *b.window;
        QCOMPARE(w.windowTitle(), QString::fromUtf8(EpdBuilderWindow::kCaption));
        QCOMPARE(w.cbKind()->currentText(), QString::fromUtf8("ПЕРВИЧНЫЙ"));
        QCOMPARE(w.edOutNumber()->text(), QString::fromUtf8("ЭПД_2407-0153"));
        QCOMPARE(w.edUnp()->text(), QString("291456789"));
        QCOMPARE(w.cbDocType()->currentText(), QString("DT"));
        QCOMPARE(w.grid()->rowCount(), 5);
        QCOMPARE(cell(w.grid(), 0, 2), QString("03011"));
        // Item numbers are shown as the range 1-2,4 here; after the trip through the package the
        // viewer shows them written out as 1,2,4.
        QCOMPARE(cell(w.grid(), 0, 5), QString("1-2,4"));
        QCOMPARE(cell(w.grid(), 0, 6), QString::fromUtf8("Да"));
        // Column 7 is for the requirement, which a primary package does not have. The last part of
        // the next test switches the kind and sees it appear.
        QVERIFY(w.grid()->isColumnHidden(7));
        QVERIFY(!w.grid()->isColumnHidden(1));
        // The name is looked up by the row's code, 03011, in the kinds list that Bench wrote.
        QCOMPARE(w.lbKindName()->text(), QString::fromUtf8("Договор (контракт)"));
        QVERIFY(w.btBuild()->isEnabled());
        // Handing over needs a built package, so this button opens only after build().
        QVERIFY(!w.btHandOver()->isEnabled());

        // "Выбор файла" on every row; a 0 MB scan is refused.
        const fs::path tiny = b.scan("empty.pdf", testing::ScanShape::Pdf, 4000, 1);
        // 4000 bytes are about 0.004 MB, which rounds to 0 at two decimals.
        w.setCurrentRow(0);
        // Answers are queued ahead of the call that asks, since the prompt is answered from the
        // script at that moment.
        b.prompts.answerNextText(tiny.string());
        w.chooseRowFile();
        QCOMPARE(
            QString::fromStdString(b.prompts.lastMessage().text),
            QString::fromUtf8("Размер файла 0 Mb!\r\n") + QString::fromStdString(tiny.string()));
        // A refused file leaves the row without a file name, so the row can be chosen for again in
        // the loop below.
        QVERIFY(w.list().row(0).Document_FileName.empty());
        // The names cover Cyrillic letters and an upper-case extension. They are used again at the
        // end to find the extracted files.
        const char* names[] = {"Контракт.pdf", "invoice-0715.pdf", "cmr.tiff", "cert.pdf",
                               "invoice-0716.PDF"};
        for (int row = 0; row < 5; ++row) {
            w.setCurrentRow(row);
            // Sizes grow from 200000 to 400000 bytes and the seeds run from 10 to 14, so the five
            // files differ and a mix-up between rows would show in the byte comparison after
            // extraction.
            b.prompts.answerNextText(
                b.scan(names[row], row == 2 ? testing::ScanShape::Jpeg : testing::ScanShape::Pdf,
                       200000 + 50000 * static_cast<std::size_t>(row), 10 + row)
                    .string());
            w.chooseRowFile();
        }
        QCOMPARE(cell(w.grid(), 0, 9), QString("0.25"));  // 0.19 MB times 1.33
        // The five scans make 1500000 bytes, about 1.9 MB after the factor of 1.33, and the footer
        // keeps its normal colour.
        QVERIFY(w.lbFooter()->styleSheet().contains("navy"));
        // An answer left over would mean that some row never asked for its file.
        QVERIFY(b.prompts.scriptUsedUp());

        // The date of the document page, the picker of the kind code.
        w.setCurrentRow(3);
        w.changeDocument();
        QCOMPARE(w.pages()->currentIndex(), 1);
        QCOMPARE(w.lbDocumentHeading()->text(), QString::fromUtf8("Порядковый номер документа 4"));
        QCOMPARE(w.edDocDate()->date(), QDate(2024, 3, 12));
        // The click goes through the Bench callback, which answers 09031. Only the field on the
        // page changes; leaving the page without replacing the document drops the edit.
        QTest::mouseClick(w.btDocCode(), Qt::LeftButton);
        QCOMPARE(w.edDocCode()->text(), QString("09031"));
        w.btBackToList()->click();
        QCOMPARE(w.list().row(3).Document_DocCode, std::string("01191"));  // not replaced
        QCOMPARE(w.pages()->currentIndex(), 0);

        w.cbProtocol()->setChecked(true);
        testing::saveWindowShot(w, "epd-builder");

        // build() asks a question first, and this is the answer it will take.
        b.prompts.answerNext(PromptAnswer::Yes);
        w.build();
        const std::string built = w.edPackageFile()->text().toStdString();
        // On failure the last message the builder showed is printed, which usually tells why no
        // file was made.
        QVERIFY2(fs::exists(built), b.prompts.lastMessage().text.c_str());
        // The package goes to the IN folder named in the settings file.
        QCOMPARE(fs::path(built).parent_path(), b.folder.path() / "in");
        QCOMPARE(QString::fromStdString(b.prompts.lastMessage().text),
                 QString::fromUtf8("Создан файл ") + QString::fromStdString(built));
        QVERIFY(w.lbPackageSize()->text().startsWith(QString::fromUtf8("Размер: ")));
        QVERIFY(w.protocol()->toPlainText().contains(QString::fromUtf8("Контроль - OK")));
        QVERIFY(w.btHandOver()->isEnabled());
        // Kept in the archive as built, byte for byte, under the package's GUID.
        QVERIFY(!b.failure);
        // The file name starts with the package's GUID: 32 digits and 4 hyphens make the 36
        // characters taken.
        const std::string guid = fs::path(built).filename().string().substr(0, 36);
        // The package was archived when it was built, before any sending was recorded. Recording
        // one under the same GUID gives an id through which the stored package can be read back.
        const std::int64_t sent = b.kept.recordSending(
            {.guid = guid, .kind = "ЭПД", .fileName = fs::path(built).filename().string()});
        const archive::DocumentFile file = b.kept.documentFile(sent);
        QCOMPARE(file.packages.size(), std::size_t{1});
        QCOMPARE(file.packages[0].event, archive::PackageEvent::Built);
        QVERIFY(file.packages[0].bytes == testing::readFileBytes(built));
        testing::saveWindowShot(w, "epd-builder-built");
        w.btHandOver()->click();
        QCOMPARE(w.handedOver().value(), fs::path(built));

        // The viewer over the package just built, in the extraction layout.
        Bench viewerBench;
        // The viewer has a Bench of its own, so extracted files land in its scan folder and do not
        // overwrite the sources they are compared with.
        auto loaded = epd::readPackageFile(built);
        viewerBench.window->startWithPackage(std::move(loaded), true);
        viewerBench.window->show();
        EpdBuilderWindow& v = *viewerBench.window;
        QVERIFY(v.extractionLayout());
        QCOMPARE(v.lbListTitle()->text(), QString::fromUtf8("СПИСОК ПЕРЕДАННЫХ ДОКУМЕНТОВ"));
        // Seeing one button visible proves the window is shown. In a window that is not shown
        // every child counts as invisible, and the checks on the hidden ones would prove nothing.
        QVERIFY(v.btExtract()->isVisible());
        for (QWidget* hidden :
             {static_cast<QWidget*>(v.btBuild()), static_cast<QWidget*>(v.btHandOver()),
              static_cast<QWidget*>(v.btAdd()), static_cast<QWidget*>(v.btDelete()),
              static_cast<QWidget*>(v.btChooseFile()), static_cast<QWidget*>(v.cbProtocol()),
              static_cast<QWidget*>(v.edPackageFile())})
            QVERIFY(!hidden->isVisible());
        QVERIFY(!v.edRegNumber()->isEnabled());
        QCOMPARE(v.edRegNumber()->text(), QString("06536/030724/0012345"));
        QCOMPARE(v.grid()->rowCount(), 5);
        QCOMPARE(cell(v.grid(), 0, 8), QString::fromUtf8("Контракт.pdf"));
        QCOMPARE(cell(v.grid(), 0, 5), QString("1,2,4"));
        testing::saveWindowShot(v, "epd-builder-extraction");
        for (int row = 0; row < 5; ++row) {
            v.setCurrentRow(row);
            v.btExtract()->click();
            // Extraction writes to the viewer's scan folder under the file name stored in the
            // package.
            const fs::path out = viewerBench.scans() / names[row];
            QCOMPARE(
                QString::fromStdString(viewerBench.prompts.lastMessage().text),
                QString::fromUtf8("OK. Имя файла :\r\n") + QString::fromStdString(out.string()));
            // Whole files are compared, so the scans must come through building, reading and
            // extracting unchanged.
            QCOMPARE(testing::readFileBytes(out), testing::readFileBytes(b.scans() / names[row]));
        }
        // The record navigator keeps only its walking buttons, and walks.
        RecordNavigator* nav = v.navigator();
        for (auto editing :
             {RecordNavigator::Insert, RecordNavigator::Delete, RecordNavigator::Edit})
            QVERIFY(!nav->button(editing)->isVisible());
        nav->button(RecordNavigator::First)->click();
        QCOMPARE(v.grid()->currentRow(), 0);
        // A button that has nowhere to go is disabled: Prior on the first row, Next and Last on
        // the final one.
        QVERIFY(!nav->button(RecordNavigator::Prior)->isEnabled());
        nav->button(RecordNavigator::Next)->click();
        nav->button(RecordNavigator::Next)->click();
        QCOMPARE(v.grid()->currentRow(), 2);
        nav->button(RecordNavigator::Prior)->click();
        QCOMPARE(v.grid()->currentRow(), 1);
        nav->button(RecordNavigator::Last)->click();
        QCOMPARE(v.grid()->currentRow(), 4);
        QVERIFY(!nav->button(RecordNavigator::Next)->isEnabled());
        QVERIFY(!nav->button(RecordNavigator::Last)->isEnabled());
        QVERIFY(nav->button(RecordNavigator::First)->isEnabled());
        // Keys and double clicks edit nothing in the extraction layout.
        QTest::keyClick(v.grid(), Qt::Key_Insert);
        QTest::keyClick(v.grid(), Qt::Key_Delete);
        // In the editing layout Insert would have opened page 1, as the next test shows.
        QCOMPARE(v.pages()->currentIndex(), 0);
        QCOMPARE(v.grid()->rowCount(), 5);
    }

    void documentPageAddsChangesAndDeletesRows() {
        Bench b;
        b.window->startNew();
        b.window->show();
        EpdBuilderWindow& w = *b.window;
        QCOMPARE(w.grid()->rowCount(), 0);
        QVERIFY(!w.btBuild()->isEnabled());
        QVERIFY(!w.btChange()->isEnabled());
        QVERIFY(!w.lbRequirementNote()->isVisible());

        QTest::keyClick(w.grid(), Qt::Key_Insert);
        QCOMPARE(w.pages()->currentIndex(), 1);
        QCOMPARE(w.lbDocumentHeading()->text(), QString::fromUtf8("Добавить новый документ"));
        QCOMPARE(w.edDocDate()->date(), QDate::currentDate());
        // Exactly 1 MB, so each row made from this scan adds 1.33 to the footer total.
        const fs::path scan = b.scan("a.pdf", testing::ScanShape::Pdf, 1048576, 3);
        w.edColumn()->setText("44");
        w.edDocCode()->setText("04021");
        w.edDocNumber()->setText("RE-1");
        w.edDocDate()->setDate(QDate(2024, 7, 1));
        w.edItems()->setText("1-3");
        w.rbIndicated()->setChecked(true);
        b.prompts.answerNextText(scan.string());
        w.btPickFile()->click();
        QCOMPARE(w.edFileSize()->text(), QString("1.33"));
        w.btAppendDocument()->click();
        QCOMPARE(w.lbDocumentHeading()->text(), QString::fromUtf8("№п/п документа 1"));
        // The page keeps its fields after a document is appended. Only the number and the
        // indicated mark are changed here, and the second row still has the date and the file of
        // the first.
        w.edDocNumber()->setText("RE-2");
        w.rbNotIndicated()->setChecked(true);
        w.btAppendDocument()->click();
        w.btBackToList()->click();
        QCOMPARE(w.grid()->rowCount(), 2);
        QCOMPARE(cell(w.grid(), 1, 0), QString("2"));
        QCOMPARE(cell(w.grid(), 1, 4), QString("2024-07-01"));
        QCOMPARE(cell(w.grid(), 1, 6), QString::fromUtf8("Нет"));
        // The indicated choice is stored in the row as "1", while the grid shows it as a word.
        QCOMPARE(w.list().row(0).Document_DocType, std::string("1"));

        // Twelve more MB turn the footer red.
        for (int i = 0; i < 11; ++i)
            w.appendDocument();
        // Eleven copies on top of the two rows make 13, and 13 times 1.33 is the 17.29 in the
        // footer.
        w.btBackToList()->click();
        QCOMPARE(w.grid()->rowCount(), 13);
        QVERIFY(w.lbFooter()->styleSheet().contains("red"));
        QCOMPARE(w.lbFooter()->text(), QString::fromUtf8("Итого (Мб): 17.29"));

        // Enter changes the current row.
        w.setCurrentRow(1);
        w.grid()->setCurrentCell(1, 3);
        QTest::keyClick(w.grid(), Qt::Key_Return);
        QCOMPARE(w.lbDocumentHeading()->text(), QString::fromUtf8("Порядковый номер документа 2"));
        w.edDocNumber()->setText("RE-2a");
        w.btReplaceDocument()->click();
        QCOMPARE(w.list().row(1).Document_DocNumber, std::string("RE-2a"));
        // Replacing a document changes its data but keeps its place and its number in the list.
        QCOMPARE(w.list().row(1).N, std::string("2"));
        w.btBackToList()->click();

        // Delete asks; No keeps the row, Yes removes it and renumbers.
        w.setCurrentRow(0);
        b.prompts.answerNext(PromptAnswer::No);
        QTest::keyClick(w.grid(), Qt::Key_Delete);
        QCOMPARE(w.grid()->rowCount(), 13);
        b.prompts.answerNext(PromptAnswer::Yes);
        w.btDelete()->click();
        QCOMPARE(QString::fromStdString(b.prompts.lastMessage().text),
                 QString::fromUtf8("Удалить запись?"));
        QCOMPARE(w.grid()->rowCount(), 12);
        // The former second row has moved up and taken the number 1.
        QCOMPARE(w.list().row(0).Document_DocNumber, std::string("RE-2a"));
        QCOMPARE(cell(w.grid(), 0, 0), QString("1"));
        // Marked rows go together.
        w.grid()->item(0, 0)->setCheckState(Qt::Checked);
        w.grid()->item(5, 0)->setCheckState(Qt::Checked);
        b.prompts.answerNext(PromptAnswer::Yes);
        w.btDelete()->click();
        QCOMPARE(QString::fromStdString(b.prompts.lastMessage().text),
                 QString::fromUtf8("УДАЛИТЬ ОТМЕЧЕННЫЕ ЗАПИСИ?"));
        // Twelve rows less the two marked ones. Ten times 1.33 is 13.30, and at that total the
        // footer is back to its normal colour, so the limit lies between 13.30 and 17.29.
        QCOMPARE(w.grid()->rowCount(), 10);
        QVERIFY(w.lbFooter()->styleSheet().contains("navy"));
        // The navigator edits, deletes (asking first) and inserts too.
        RecordNavigator* nav = w.navigator();
        QVERIFY(nav->button(RecordNavigator::Insert)->isVisible());
        nav->button(RecordNavigator::Last)->click();
        nav->button(RecordNavigator::Edit)->click();
        // Headings count from 1, so the last of ten rows, index 9, is document 10.
        QCOMPARE(w.lbDocumentHeading()->text(), QString::fromUtf8("Порядковый номер документа 10"));
        w.btBackToList()->click();
        // The navigator's Delete goes through the same question as the button and needs its own
        // answer.
        b.prompts.answerNext(PromptAnswer::Yes);
        nav->button(RecordNavigator::Delete)->click();
        QCOMPARE(QString::fromStdString(b.prompts.lastMessage().text),
                 QString::fromUtf8("Удалить запись?"));
        QCOMPARE(w.grid()->rowCount(), 9);
        nav->button(RecordNavigator::Insert)->click();
        QCOMPARE(w.lbDocumentHeading()->text(), QString::fromUtf8("Добавить новый документ"));
        w.btBackToList()->click();
        b.prompts.answerNext(PromptAnswer::Yes);
        w.btClear()->click();
        QCOMPARE(w.grid()->rowCount(), 0);

        // The on-requirement kind shows the requirement column and the note.
        w.cbKind()->setCurrentIndex(1);
        QVERIFY(w.lbRequirementNote()->isVisible());
        QVERIFY(!w.grid()->isColumnHidden(7));
        // This kind of package swaps columns: the document code is hidden and the requirement
        // number takes its part. The input fields follow in the same way.
        QVERIFY(w.grid()->isColumnHidden(2));
        QVERIFY(!w.edUnp()->isEnabled());
        QVERIFY(!w.edColumn()->isEnabled());
        QVERIFY(w.edRequirement()->isEnabled());

        // "Тип ТД" from its picker.
        w.cbKind()->setCurrentIndex(0);
        w.btDocType()->click();
        QCOMPARE(w.cbDocType()->currentText(), QString::fromUtf8("ТД"));
        // Checks the latest request only, so that the right reference list was opened and not just
        // any that yields ТД.
        QCOMPARE(b.picked.back(), epd::ReferenceList::CustomsDocumentTypes);
    }

    void loadsAPackageFileAndKeepsTheFoldersSetting() {
        Bench b;
        b.window->startNew();
        EpdBuilderWindow& w = *b.window;
        // The path answers the file prompt that the Load button brings up.
        b.prompts.answerNextText(
            (testing::testDataDir() / "documents/epd-archive-requirement.xml").string());
        w.btLoad()->click();
        QCOMPARE(QString::fromStdString(b.prompts.lastMessage().text),
                 QString::fromUtf8("Загрузка завершена!"));
        QCOMPARE(w.cbKind()->currentText(), QString::fromUtf8("ПО ТРЕБОВАНИЮ"));
        QCOMPARE(w.grid()->rowCount(), 2);
        QVERIFY(!w.grid()->isColumnHidden(7));
        QVERIFY(w.edSenderName()->text().isEmpty());
        QVERIFY(w.btBuild()->isEnabled());

        // The settings file exists but is no package, so reading it has to fail.
        b.prompts.answerNextText(b.folder.file("Shlagbaum.ini").string());
        w.btLoad()->click();
        // Only the first ten characters are compared; the rest of the message is left open.
        QCOMPARE(QString::fromStdString(b.prompts.lastMessage().text).left(10),
                 QString::fromUtf8("Ошибка чте"));
        QCOMPARE(w.grid()->rowCount(), 2);  // a refused file leaves the builder as it was

        w.btSettings()->click();
        QCOMPARE(w.pages()->currentIndex(), 2);
        w.edScanFolder()->setText(QString::fromStdString((b.folder.path() / "other").string()));
        w.btSaveFolders()->click();
        // The folders are read back from the file on disk, which shows that they were saved and
        // not merely kept in the window.
        QCOMPARE(epd::loadEpdFolders(b.folder.file("Shlagbaum.ini")).scan,
                 (b.folder.path() / "other").string());
        // Saving a new scan folder must leave the other setting in the file as it was.
        QCOMPARE(epd::loadEpdFolders(b.folder.file("Shlagbaum.ini")).in,
                 (b.folder.path() / "in").string());
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // As in the picker's test, the formats are set before a window exists, because dates and
    // numbers are compared as displayed text.
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::EpdBuilderWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EpdBuilderWindowTest.moc"

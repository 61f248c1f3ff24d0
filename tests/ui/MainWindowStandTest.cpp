// The main window wired to the journal's core against the gateway stand: the
// send box from the file box to the journal refresh, the page navigator, the
// search box, the filters of the search panel, the column chooser and the row
// commands.
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>

#include "SigningTestFixture.h"
#include "StandFixture.h"
#include "WindowShot.h"
#include "base/Guid.h"
#include "journal/JournalQueries.h"
#include "journal/Sending.h"
#include "signature/BatchSigning.h"
#include "signature/SignedFiles.h"
#include "ui/app/Application.h"
#include "ui/app/QtText.h"
#include "ui/main/JournalGridModel.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowController.h"
#include "ui/main/SendBoxPanel.h"
#include "ui/main/core/JournalView.h"
#include "ui/signing/BatchDialogs.h"

namespace kordon::ui {

namespace fs = std::filesystem;
using testing::SharedStand;

namespace {

int columnOf(std::string_view field) {
    for (size_t i = 0; i < kJournalColumns.size(); ++i)
        if (kJournalColumns[i].field == field)
            return static_cast<int>(i);
    return -1;
}

int visibleRows(const MainWindow& window) {
    int shown = 0;
    for (int row = 0; row < window.grid()->model()->rowCount(); ++row)
        shown += window.grid()->isRowHidden(row) ? 0 : 1;
    return shown;
}

bool gridHoldsId(const MainWindow& window, const std::string& id) {
    const auto* model = window.grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, columnOf("id")).data().toString() == qtText(id))
            return true;
    return false;
}

// The main window with its controller over the shared stand, signing with
// the test authority.
struct Rig {
    testing::GatewayRig gateway;
    testing::SigningFixture signing;
    testing::TemporaryFolder work;
    // The user id as the settings hold it; the layout file follows it.
    std::string userId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    MainWindow window;
    MainWindowController controller;

    explicit Rig(int limit = 20)
        : controller(window, MainWindowEnvironment{
                                 gateway.prompts,
                                 signing.clipboard,
                                 gateway.clock,
                                 gateway.client,
                                 gateway.countdown,
                                 SharedStand::get().baseUrl(),
                                 limit,
                                 true,
                                 work.path().string(),
                                 std::string(journal::kDefaultRevocationNamespace),
                                 [this](const std::string& file) {
                                     return signature::signFromMainWindow(file, signing.settings,
                                                                          signing.environment());
                                 },
                                 [this] { return journalLayoutFile(work.file("temp"), userId); },
                                 {},
                                 work.path() / "Excel",
                                 [this] {
                                     auto batch = std::make_shared<signature::SigningBatch>(
                                         signing.settings, signing.environment());
                                     return [batch](const fs::path& source) {
                                         return batch->openAndSign(source, true);
                                     };
                                 }}) {
        window.resize(1280, 760);
        window.show();
    }

    // A shared sample copied into the work folder under a new GUID name.
    fs::path copy(const std::string& sample, std::string* guid = nullptr) {
        const std::string name = newGuid();
        if (guid)
            *guid = name;
        fs::path target = work.file(name + ".xml");
        fs::copy_file(testing::sharedDocument(sample), target);
        return target;
    }
    QStringList messages() const {
        QStringList texts;
        for (const auto& text : gateway.prompts.messageTexts())
            texts << QString::fromStdString(text);
        return texts;
    }
};

void seed(int count) {
    for (int i = 0; i < count; ++i)
        SharedStand::get().seedDocument(testing::sharedDocument("goods-declaration-r055.xml"),
                                        newGuid(), "pto_id=06650");
}

}  // namespace

class MainWindowStandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SharedStand::trustProviderRoot(testing::TestSigner::shared().root.path());
        seed(3);
        // The customs life moves on: numbers, dates and statuses get filled.
        QCOMPARE(SharedStand::get().advance(600), 200);
    }

    // "Пакет…" of the send box: one confirmation for the batch, a ДТС after
    // its declaration, the results at the end and the journal refreshed.
    void sendsABatchFromTheSendBoxAndShowsItsResults() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.window.sendBox()->edPto()->setText("06650");
        QTest::keyClick(rig.window.sendBox()->edPto(), Qt::Key_End);
        rig.controller.sendBox().state().customsPost = "06650";
        const std::vector<fs::path> files = {rig.copy("customs-value-declaration-r038-form1.xml"),
                                             rig.copy("goods-declaration-r055.xml"),
                                             rig.copy("transit-declaration-r048.xml")};
        rig.gateway.prompts.answerNext(PromptAnswer::Yes);
        const documents::BatchReport report = rig.controller.postBatch(files);
        QCOMPARE(report.count(documents::BatchOutcome::Sent), 3);
        QCOMPARE(report.rows.back().kind, documents::DocumentKind::CustomsValueForm1);
        QCOMPARE(rig.gateway.prompts.records().front().message.text,
                 std::string("Отправить 3 документов в НАСТД?"));
        BatchResultsDialog* results = rig.controller.batchResults();
        QVERIFY(results != nullptr);
        QCOMPARE(results->tvResults()->rowCount(), 3);
        QCOMPARE(results->tvResults()->item(0, 3)->text(), QString::fromUtf8("отправлен"));
        QVERIFY(!testing::saveWindowShot(*results, "main-window-batch-results").isEmpty());
        for (const auto& row : report.rows)
            QVERIFY(gridHoldsId(rig.window, row.output));
        results->close();
    }

    // The user types the file and the customs post, presses "Отправить в
    // НАСТД", confirms, and the journal shows the new request.
    void sendsFromTheSendBoxThroughConfirmationToTheRefreshedJournal() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        const int before = rig.window.grid()->model()->rowCount();
        QVERIFY(before > 0);
        QCOMPARE(rig.window.journalTitle()->text(),
                 QString::fromUtf8("Список ЭТД по  дате отправления"));

        std::string guid;
        const fs::path source = rig.copy("goods-declaration-r055.xml", &guid);
        SendBoxPanel* box = rig.window.sendBox();
        QTest::keyClicks(box->edPto(), "06650");
        QTest::keyClicks(box->edFile(), QString::fromStdString(source.string()));
        QVERIFY(box->lbKind()->text().startsWith(QString::fromUtf8("Тип документа : DT  (Исх.№ ")));
        QCOMPARE(box->lbUrlPreview()->text(),
                 qtText(SharedStand::get().baseUrl() + "request/" + guid + "?pto_id=06650"));
        QVERIFY(!box->declarationPanel()->isVisible());

        rig.gateway.prompts.answerNext(PromptAnswer::Yes);
        QTest::mouseClick(box->btSend(), Qt::LeftButton);

        const auto& records = rig.gateway.prompts.records();
        QVERIFY(!records.empty());
        const QStringList shown = rig.messages();
        QVERIFY2(shown.contains(QString::fromUtf8("Отправить документ\r\nв НАСТД?")),
                 qPrintable(shown.join(" | ")));
        QString done;
        for (const QString& text : shown)
            if (text.startsWith(QString::fromUtf8("ВЫПОЛНЕНО!\r\nID запроса - ")))
                done = text;
        QVERIFY2(!done.isEmpty(), qPrintable(shown.join(" | ")));
        const std::string requestId =
            done.mid(QString::fromUtf8("ВЫПОЛНЕНО!\r\nID запроса - ").size()).toStdString();
        QCOMPARE(box->lbSignature()->text(), QString::fromUtf8("Документ подписан ЭЦП."));
        QVERIFY(!fs::exists(source));
        // The journal was fetched again and shows the new request.
        QCOMPARE(rig.window.grid()->model()->rowCount(), before + 1);
        QVERIFY(gridHoldsId(rig.window, requestId));
        QVERIFY(rig.gateway.countdown.running());
    }

    // A ДТС opens the ДТС panel; the declaration comes from the journal row.
    void valueDeclarationShowsTheDeclarationPanel() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        SendBoxPanel* box = rig.window.sendBox();
        const fs::path source = rig.copy("customs-value-declaration-r038-form1.xml");
        QTest::keyClicks(box->edPto(), "06650");
        QTest::keyClicks(box->edFile(), QString::fromStdString(source.string()));
        QVERIFY(box->declarationPanel()->isVisible());
        QVERIFY(box->btDtFromJournal()->isVisible());
        QVERIFY(box->edDtGuid()->isReadOnly());
        QCOMPARE(box->btChooseDt()->toolTip(), QString::fromUtf8("Выбор ДТ "));
        QCOMPARE(rig.window.findChild<QLabel*>("lbManualDtHint")->text(),
                 qtText(journal::kManualDeclarationHint));

        // F8 in the customs post field opens the picker; its choice lands in the field.
        int pickerOpened = 0;
        rig.controller.openers().chooseCustomsPost = [&]() -> std::optional<std::string> {
            ++pickerOpened;
            return std::string("06611");
        };
        rig.controller.openersChanged();
        QVERIFY(box->btChoosePto()->isEnabled());
        box->edPto()->setFocus();
        QTest::keyClick(box->edPto(), Qt::Key_F8);
        QCOMPARE(pickerOpened, 1);
        QCOMPARE(box->edPto()->text(), QString("06611"));
        QCOMPARE(rig.controller.sendBox().state().customsPost, std::string("06611"));

        // Sending without the declaration is refused before signing.
        QTest::mouseClick(box->btSend(), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(rig.gateway.prompts.lastMessage().text),
                 qtText(journal::kNoDeclarationMessage));
        QVERIFY(!fs::exists(signature::signedOutputFolder(source)));

        // A goods declaration row of the journal becomes the linked declaration.
        const auto& journal = rig.controller.queries().journal();
        std::optional<std::size_t> declaration;
        for (std::size_t i = 0; i < journal.size() && !declaration; ++i)
            if (journal.row(i).tipdoc.find("ГТД") != std::string::npos &&
                !journal.row(i).doc_guid.empty())
                declaration = i;
        QVERIFY(declaration.has_value());
        rig.window.grid()->selectRow(static_cast<int>(*declaration));
        QTest::mouseClick(box->btDtFromJournal(), Qt::LeftButton);
        QVERIFY(!journal.row(*declaration).doc_guid.empty());
        QCOMPARE(box->edDtGuid()->text(), qtText(journal.row(*declaration).doc_guid));
        QCOMPARE(box->edDtFile()->text(), qtText(journal.row(*declaration).file_guid));
        // "Редактирование" unlocks the identifier.
        QTest::mouseClick(box->btEditDt(), Qt::LeftButton);
        QVERIFY(!box->edDtGuid()->isReadOnly());

        rig.window.statusPanel(4)->setText(QString::fromUtf8("Иванов Иван Иванович  № 4A0F12"));
        rig.window.statusPanel(5)->setText("Подпись: Norim (v.0.1.0)");
        rig.window.baseAddressLabel()->setText(qtText("URL : " + SharedStand::get().baseUrl()));
        QVERIFY(!testing::saveWindowShot(rig.window, "main-window").isEmpty());
    }

    // "-> ..." shows the next page's first and last numbers; a short page
    // disables it; "<<- В начало" starts again.
    void pageNavigatorCaptionsFollowThePages() {
        seed(2);  // at least five requests
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        QCOMPARE(rig.window.btNext()->text(), QString("-> 21-40"));
        QCOMPARE(rig.window.btFirst()->text(), QString::fromUtf8("<<- В начало"));
        QCOMPARE(rig.window.btBack()->text(), QString::fromUtf8(" <- Назад"));
        QVERIFY(rig.window.navigator()->isVisible());

        // A page size typed into the box and Enter restart at the first page.
        QComboBox* size = rig.window.pageSizeBox();
        size->lineEdit()->selectAll();
        QTest::keyClicks(size->lineEdit(), "2");
        QTest::keyClick(size->lineEdit(), Qt::Key_Return);
        QCOMPARE(rig.controller.queries().state().pageLimit, 2);
        QCOMPARE(rig.window.grid()->model()->rowCount(), 2);
        QCOMPARE(rig.window.btNext()->text(), QString("-> 3-4"));
        QTest::mouseClick(rig.window.btNext(), Qt::LeftButton);
        QCOMPARE(rig.window.btNext()->text(), QString("-> 5-6"));
        QTest::mouseClick(rig.window.btBack(), Qt::LeftButton);
        QCOMPARE(rig.window.btNext()->text(), QString("-> 3-4"));
        QTest::mouseClick(rig.window.btFirst(), Qt::LeftButton);
        QCOMPARE(rig.window.btNext()->text(), QString("-> 3-4"));

        // A choice from the list works the same way.
        size->setCurrentIndex(size->findText("10"));
        emit size->activated(size->currentIndex());
        QCOMPARE(rig.controller.queries().state().pageLimit, 10);
        QCOMPARE(rig.window.btNext()->text(), QString("-> 11-20"));

        // Page size 100: the page is short, so "-> ..." is disabled on the next press.
        size->setCurrentIndex(size->findText("100"));
        emit size->activated(size->currentIndex());
        const int requests = rig.gateway.requests;
        QTest::mouseClick(rig.window.btNext(), Qt::LeftButton);
        QVERIFY(!rig.window.btNext()->isEnabled());
        QCOMPARE(rig.gateway.requests, requests);
        QTest::mouseClick(rig.window.btFirst(), Qt::LeftButton);
        QVERIFY(rig.window.btNext()->isEnabled());
    }

    // The search box hides the loaded rows that do not hold the text; the
    // column chooser shows and hides columns; the row commands.
    void searchColumnChooserAndRowCommands() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        const auto& journal = rig.controller.queries().journal();
        const int rows = static_cast<int>(journal.size());
        QVERIFY(rows >= 3);

        const std::string id = journal.row(1).id;
        QTest::keyClicks(rig.window.searchBox(), QString::fromStdString(id));
        int expected = 0;
        for (std::size_t i = 0; i < journal.size(); ++i)
            for (const JournalColumn& column : kJournalColumns)
                if (cellText(journal.row(i), column.field).find(id) != std::string::npos) {
                    ++expected;
                    break;
                }
        QCOMPARE(visibleRows(rig.window), expected);
        QVERIFY(expected < rows);
        QCOMPARE(rig.window.searchCount()->text(), QString::fromUtf8("Найдено: %1").arg(expected));
        // The current row moved to a match.
        QVERIFY(!rig.window.grid()->isRowHidden(rig.window.grid()->currentIndex().row()));
        // Letter case does not matter: the status text in lower case finds its rows.
        rig.window.searchBox()->setText(qtText(journal.row(0).status_name).toLower());
        QVERIFY(visibleRows(rig.window) >= 1);
        rig.window.searchBox()->clear();
        QCOMPARE(visibleRows(rig.window), rows);
        QVERIFY(rig.window.searchCount()->text().isEmpty());

        // The column chooser: a hidden column is shown and hidden again.
        QMenu* chooser = rig.window.columnChooser();
        QAction* revoke = chooser->findChild<QAction*>("revoke");
        if (!revoke)
            for (QAction* item : chooser->actions())
                if (item->objectName() == "revoke")
                    revoke = item;
        QVERIFY(revoke != nullptr);
        QCOMPARE(revoke->text(), QString::fromUtf8("Отзыв док-та"));
        QVERIFY(!revoke->isChecked());
        QVERIFY(rig.window.grid()->isColumnHidden(columnOf("revoke")));
        revoke->trigger();
        QVERIFY(!rig.window.grid()->isColumnHidden(columnOf("revoke")));
        for (QAction* item : rig.window.columnChooser()->actions())
            if (item->objectName() == "status_name")
                item->trigger();
        QVERIFY(rig.window.grid()->isColumnHidden(columnOf("status_name")));
        QVERIFY(rig.window.columnChooser()->actions().size() ==
                static_cast<int>(kJournalColumnCount));

        // Copying: the cell as shown, the numbers with "OK!".
        rig.window.grid()->setCurrentIndex(
            rig.window.grid()->model()->index(0, columnOf("date_of")));
        rig.window.action(MainWindow::Command::Copy)->trigger();
        QCOMPARE(QString::fromStdString(rig.signing.clipboard.text()),
                 qtText(cellText(journal.row(0), "date_of")));
        QTest::mouseClick(rig.window.btCopyRegNo(), Qt::LeftButton);
        QCOMPARE(rig.signing.clipboard.text(), journal.row(0).reg_no);
        QCOMPARE(rig.window.copiedLabel()->text(), QString("OK!"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.window.copiedLabel()->text().isEmpty(), 3000);

        // The status explanation of the current row, in upper case.
        rig.window.action(MainWindow::Command::StatusInformation)->trigger();
        QCOMPARE(rig.gateway.prompts.lastMessage().caption, std::string("Статус документа"));
        QCOMPARE(qtText(rig.gateway.prompts.lastMessage().text),
                 qtText(journal.row(0).status_name).toUpper());
        QCOMPARE(rig.window.statusText()->text(), qtText(journal.row(0).status_name));

        // The document information reads the source document from the gateway.
        rig.window.action(MainWindow::Command::DocumentInformation)->trigger();
        QCOMPARE(rig.gateway.prompts.lastMessage().caption, std::string("Информация документа"));
        QVERIFY2(qtText(rig.gateway.prompts.lastMessage().text)
                     .contains(QString::fromUtf8("КОЛ-ВО ТОВАРОВ:   ")),
                 rig.gateway.prompts.lastMessage().text.c_str());
        QVERIFY(rig.gateway.countdown.running());
    }

    // The number filter: "Рег№" with a released declaration's registration
    // number finds that declaration; "К списку по дате отправления" goes back.
    void numberFilterFindsTheReleasedDeclarationAndGoesBack() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        QVERIFY(!rig.window.btBackToList()->isEnabled());
        const auto& journal = rig.controller.queries().journal();
        const journal::JournalRecord* released = nullptr;
        for (std::size_t i = 0; i < journal.size() && !released; ++i)
            if (!journal.row(i).reg_no.empty() && !journal.row(i).app_no.empty())
                released = &journal.row(i);
        QVERIFY(released != nullptr);
        const std::string regNo = released->reg_no;
        const std::string id = released->id;
        const int listed = rig.window.grid()->model()->rowCount();
        QVERIFY(listed > 1);

        // Without a type the user is asked to choose one; nothing is sent.
        QTest::keyClicks(rig.window.numberBox(), qtText(regNo));
        int requests = rig.gateway.requests;
        QTest::mouseClick(rig.window.btApplyNumberFilter(), Qt::LeftButton);
        QCOMPARE(qtText(rig.gateway.prompts.lastMessage().text),
                 QString::fromUtf8("ВЫБЕРИТЕ ТИП НОМЕРА ДЛЯ ПОИСКА !."));
        QCOMPARE(rig.gateway.requests, requests);

        // "Рег№" and Enter in the number box, the number typed with blanks around it.
        QTest::mouseClick(rig.window.rbRegNo(), Qt::LeftButton);
        QVERIFY(rig.window.rbRegNo()->isChecked());
        rig.window.numberBox()->clear();
        QTest::keyClicks(rig.window.numberBox(), "  " + qtText(regNo) + " ");
        QTest::keyClick(rig.window.numberBox(), Qt::Key_Return);
        QCOMPARE(rig.controller.queries().state().searchRegNo, regNo);
        QCOMPARE(rig.window.journalTitle()->text(), QString::fromUtf8("Список ЭТД по рег.номеру"));
        QCOMPARE(rig.window.grid()->model()->rowCount(), 1);
        QVERIFY(gridHoldsId(rig.window, id));
        QCOMPARE(rig.window.grid()->model()->index(0, columnOf("reg_no")).data().toString(),
                 qtText(regNo));
        QVERIFY(!rig.window.navigator()->isVisible());
        QVERIFY(rig.window.btBackToList()->isEnabled());
        QCOMPARE(rig.window.numberBox()->text(), qtText(regNo));  // trimmed
        QVERIFY(rig.window.rbRegNo()->isChecked());
        // A refresh keeps the filter and what its boxes show.
        QTest::mouseClick(rig.window.btRefresh(), Qt::LeftButton);
        QCOMPARE(rig.window.grid()->model()->rowCount(), 1);
        QCOMPARE(rig.window.numberBox()->text(), qtText(regNo));

        QTest::mouseClick(rig.window.btBackToList(), Qt::LeftButton);
        QCOMPARE(rig.window.journalTitle()->text(),
                 QString::fromUtf8("Список ЭТД по  дате отправления"));
        QCOMPARE(rig.window.grid()->model()->rowCount(), listed);
        QVERIFY(rig.window.navigator()->isVisible());
        QVERIFY(rig.window.numberBox()->text().isEmpty());
        QVERIFY(!rig.window.rbRegNo()->isChecked() && !rig.window.rbFileGuid()->isChecked() &&
                !rig.window.rbAppNo()->isChecked());
        QVERIFY(rig.controller.queries().state().searchRegNo.empty());

        // Enter on a blank number acts like "X": the list by sending date again.
        QTest::mouseClick(rig.window.rbAppNo(), Qt::LeftButton);
        QTest::keyClicks(rig.window.numberBox(), "   ");
        requests = rig.gateway.requests;
        QTest::keyClick(rig.window.numberBox(), Qt::Key_Return);
        QCOMPARE(rig.gateway.requests, requests + 1);
        QCOMPARE(rig.controller.queries().state().queryKind, journal::QueryKind::BySendingDate);
        QVERIFY(!rig.window.rbAppNo()->isChecked());
    }

    // The date filter: "Применить" with both boxes empty lists the documents
    // changed in the last month and shows the dates it used; "Сбросить"
    // empties the boxes without a query; "X" goes back to the list.
    void dateFilterListsChangedDocumentsAndResets() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        QCOMPARE(rig.window.dateFilter()->title(), QString::fromUtf8("Поиск по дате обновления"));
        QCOMPARE(rig.window.numberFilter()->title(), QString::fromUtf8("Поиск по номеру :"));
        QCOMPARE(rig.window.btBackToList()->text(),
                 QString::fromUtf8("К списку по дате отправления"));
        QVERIFY(MainWindow::dateBoxEmpty(rig.window.dateFromBox()));
        QVERIFY(MainWindow::dateBoxEmpty(rig.window.dateToBox()));
        QVERIFY(rig.window.dateFromBox()->text().trimmed().isEmpty());
        // A number typed but not applied is cleared by the date filter.
        QTest::mouseClick(rig.window.rbFileGuid(), Qt::LeftButton);
        QTest::keyClicks(rig.window.numberBox(), "6F1C2D3E");

        // The clock follows the stand's day: the last month up to it.
        const testing::StandDay day = testing::standDay();
        rig.gateway.clock.set(day.moment);
        QTest::mouseClick(rig.window.btApplyDateFilter(), Qt::LeftButton);
        QVERIFY2(rig.controller.queries().lastUrl().find("date_from=" + day.monthBefore +
                                                         "T00:00:00&date_to=" + day.today +
                                                         "T23:59:59") != std::string::npos,
                 rig.controller.queries().lastUrl().c_str());
        QCOMPARE(rig.window.journalTitle()->text(),
                 QString::fromUtf8("Список ЭТД по диапазону дат обновления"));
        const auto& journal = rig.controller.queries().journal();
        QVERIFY(journal.size() > 0);
        QCOMPARE(rig.window.grid()->model()->rowCount(), static_cast<int>(journal.size()));
        // Every row listed was changed within the dates the filter used.
        for (std::size_t i = 0; i < journal.size(); ++i) {
            const std::string changed = journal.row(i).date_update.substr(0, 10);
            QVERIFY2(changed >= day.monthBefore && changed <= day.today,
                     journal.row(i).date_update.c_str());
        }
        const QDate from = QDate::fromString(QString::fromStdString(day.monthBefore), Qt::ISODate);
        QCOMPARE(rig.window.dateFromBox()->date(), from);
        QCOMPARE(rig.window.dateToBox()->date(),
                 QDate::fromString(QString::fromStdString(day.today), Qt::ISODate));
        QCOMPARE(rig.window.dateFromBox()->text(), from.toString("dd.MM.yyyy"));
        QVERIFY(!rig.window.navigator()->isVisible());
        QVERIFY(rig.window.btBackToList()->isEnabled());
        QVERIFY(rig.window.numberBox()->text().isEmpty());
        QVERIFY(!rig.window.rbFileGuid()->isChecked());

        rig.window.statusPanel(4)->setText(QString::fromUtf8("Иванов Иван Иванович  № 4A0F12"));
        rig.window.baseAddressLabel()->setText(qtText("URL : " + SharedStand::get().baseUrl()));
        QVERIFY(!testing::saveWindowShot(rig.window, "main-window-filters").isEmpty());

        // Only a from-date: the documents changed since that day.
        rig.window.dateToBox()->setDate(QDate(2000, 1, 1));
        rig.window.dateFromBox()->setDate(QDate(2026, 12, 1));
        QTest::mouseClick(rig.window.btApplyDateFilter(), Qt::LeftButton);
        QVERIFY2(rig.controller.queries().lastUrl().find("date_update=2026-12-01T00:00:00") !=
                     std::string::npos,
                 rig.controller.queries().lastUrl().c_str());
        QCOMPARE(rig.window.journalTitle()->text(),
                 QString::fromUtf8("Список ЭТД по дате обновления"));
        QVERIFY(MainWindow::dateBoxEmpty(rig.window.dateToBox()));

        // "Сбросить" empties the boxes and sends nothing.
        const int requests = rig.gateway.requests;
        const int rows = rig.window.grid()->model()->rowCount();
        QTest::mouseClick(rig.window.btResetDateFilter(), Qt::LeftButton);
        QCOMPARE(rig.gateway.requests, requests);
        QVERIFY(MainWindow::dateBoxEmpty(rig.window.dateFromBox()));
        QVERIFY(MainWindow::dateBoxEmpty(rig.window.dateToBox()));
        QVERIFY(!rig.controller.queries().dateFromBox.has_value());
        QVERIFY(rig.controller.queries().state().searchDateUpdate.empty());
        QCOMPARE(rig.window.grid()->model()->rowCount(), rows);
        // The calendar of an empty box opens at this month.
        QCalendarWidget* calendar = rig.window.dateFromBox()->calendarWidget();
        QShowEvent shown;
        QApplication::sendEvent(calendar, &shown);
        QCOMPARE(calendar->yearShown(), QDate::currentDate().year());
        QCOMPARE(calendar->monthShown(), QDate::currentDate().month());

        // "X" of the date group: the list by sending date.
        QTest::mouseClick(rig.window.btCloseDateFilter(), Qt::LeftButton);
        QCOMPARE(rig.gateway.requests, requests + 1);
        QCOMPARE(rig.window.journalTitle()->text(),
                 QString::fromUtf8("Список ЭТД по  дате отправления"));
        QVERIFY(rig.window.navigator()->isVisible());
    }

    // The journal layout is saved to the file of the user id the settings
    // hold at that moment: a first run without one, then a user id typed in
    // the settings dialog, each get their own file, and "Восстановить макет"
    // deletes only the current user's.
    void layoutFileFollowsTheCurrentUserId() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const fs::path temp = rig.work.file("temp");
        rig.userId.clear();
        rig.controller.saveLayout();
        QVERIFY(fs::exists(temp / "_grid.ini"));
        rig.userId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
        rig.controller.saveLayout();
        QVERIFY(fs::exists(temp / "0305e82c3301_grid.ini"));
        rig.userId = "7a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9";
        rig.controller.saveLayout();
        QVERIFY(fs::exists(temp / "94a5b6c7d8e9_grid.ini"));
        rig.controller.restoreDefaultLayout();
        QVERIFY(!fs::exists(temp / "94a5b6c7d8e9_grid.ini"));
        QVERIFY(fs::exists(temp / "0305e82c3301_grid.ini"));
        QVERIFY(fs::exists(temp / "_grid.ini"));
    }

    // "Отзыв ЭТД" writes the request for the current row into the send box.
    void revocationFillsTheSendBox() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        const auto* row = rig.controller.queries().journal().current();
        QVERIFY(row != nullptr);
        QVERIFY(rig.window.btRevoke()->isEnabled());
        rig.gateway.prompts.answerNextText("Ошибка в графе 31");
        QTest::mouseClick(rig.window.btRevoke(), Qt::LeftButton);
        SendBoxPanel* box = rig.window.sendBox();
        QVERIFY(box->edFile()->text().endsWith("_RV.xml"));
        QVERIFY(fs::exists(box->edFile()->text().toStdString()));
        QCOMPARE(box->lbUrlPreview()->text(),
                 qtText(SharedStand::get().baseUrl() + "revoke/" + row->id));
        QVERIFY(box->lbKind()->text().startsWith(QString::fromUtf8("Тип документа : ")));
        // "X" clears the box and refreshes the journal.
        const int requests = rig.gateway.requests;
        QTest::mouseClick(box->btClear(), Qt::LeftButton);
        QVERIFY(box->edFile()->text().isEmpty());
        QVERIFY(box->lbKind()->text().isEmpty());
        QCOMPARE(rig.gateway.requests, requests + 1);
    }

    // "Извлечение файлов ЭПД" runs the source document access check first and
    // opens nothing for a user who fails it; "Просмотр" needs no check.
    void extractionOfAPackageAsksForTheSourceDocumentAccess() {
        const std::string packageId = SharedStand::get().seedDocument(
            testing::sharedDocument("epd-archive-request.xml"), newGuid(), "pto_id=06650");
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        const auto& journal = rig.controller.queries().journal();
        std::optional<std::size_t> package;
        for (std::size_t i = 0; i < journal.size() && !package; ++i)
            if (journal.row(i).id == packageId)
                package = i;
        QVERIFY(package.has_value());
        QCOMPARE(journal.row(*package).tipdoc, std::string("БД44"));
        rig.window.grid()->selectRow(static_cast<int>(*package));

        int checks = 0;
        bool access = false;
        std::vector<std::pair<std::string, bool>> opened;
        rig.controller.openers().viewEpd = [&](const journal::JournalRecord& row, bool extraction) {
            opened.emplace_back(row.id, extraction);
        };
        rig.controller.openers().sourceDocumentAccess = [&] {
            ++checks;
            return access;
        };
        rig.controller.openersChanged();
        QAction* extract = rig.window.action(MainWindow::Command::ExtractEpd);
        QAction* view = rig.window.action(MainWindow::Command::ViewEpd);
        QVERIFY(extract->isEnabled());

        extract->trigger();
        QCOMPARE(checks, 1);
        QVERIFY(opened.empty());
        const auto& refusal = rig.gateway.prompts.lastMessage();
        QCOMPARE(refusal.text, std::string("Нет прав на просмотр и сохранение информации."));
        QCOMPARE(refusal.caption, std::string("Сообщение"));
        QVERIFY(refusal.icon == PromptIcon::Error);
        QVERIFY(refusal.topmost);

        access = true;
        extract->trigger();
        view->trigger();
        QCOMPARE(checks, 2);
        const std::vector<std::pair<std::string, bool>> expected = {{packageId, true},
                                                                    {packageId, false}};
        QVERIFY(opened == expected);
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::MainWindowStandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowStandTest.moc"

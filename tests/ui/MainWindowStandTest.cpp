// The main window wired to the journal's core against the gateway stand: the
// send box from the file box to the journal refresh, the page navigator, the
// search box, the column chooser and the row commands.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <filesystem>

#include "SigningTestFixture.h"
#include "StandFixture.h"
#include "WindowShot.h"
#include "base/Guid.h"
#include "journal/JournalQueries.h"
#include "journal/Sending.h"
#include "ui/Application.h"
#include "ui/JournalGridModel.h"
#include "ui/MainWindowController.h"
#include "ui/SendBoxPanel.h"
#include "ui/TfmKordon.h"

namespace kordon::ui {

namespace fs = std::filesystem;
using testing::SharedStand;

namespace {

QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

int columnOf(std::string_view field) {
    for (size_t i = 0; i < kJournalColumns.size(); ++i)
        if (kJournalColumns[i].field == field)
            return static_cast<int>(i);
    return -1;
}

int visibleRows(const TfmKordon& window) {
    int shown = 0;
    for (int row = 0; row < window.grid()->model()->rowCount(); ++row)
        shown += window.grid()->isRowHidden(row) ? 0 : 1;
    return shown;
}

bool gridHoldsId(const TfmKordon& window, const std::string& id) {
    const auto* model = window.grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, columnOf("id")).data().toString() == qt(id))
            return true;
    return false;
}

// The main window with its controller over the shared stand, signing with
// the test authority.
struct Rig {
    testing::GatewayRig gateway;
    testing::SigningFixture signing;
    testing::TemporaryFolder work;
    TfmKordon window;
    MainWindowController controller;

    explicit Rig(int limit = 20)
        : controller(window,
                     MainWindowEnvironment{gateway.prompts,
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
                                               return signFromMainWindow(file, signing.settings,
                                                                         signing.environment());
                                           },
                                           work.file("temp/0305e82c3301_grid.ini"),
                                           {}}) {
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
                 qt(SharedStand::get().baseUrl() + "request/" + guid + "?pto_id=06650"));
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
                 qt(journal::kManualDeclarationHint));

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
                 qt(journal::kNoDeclarationMessage));
        QVERIFY(!fs::exists(signedOutputFolder(source)));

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
        QCOMPARE(box->edDtGuid()->text(), qt(journal.row(*declaration).doc_guid));
        QCOMPARE(box->edDtFile()->text(), qt(journal.row(*declaration).file_guid));
        // "Редактирование" unlocks the identifier.
        QTest::mouseClick(box->btEditDt(), Qt::LeftButton);
        QVERIFY(!box->edDtGuid()->isReadOnly());

        rig.window.statusPanel(4)->setText(QString::fromUtf8("Иванов Иван Иванович  № 4A0F12"));
        rig.window.statusPanel(5)->setText("Подпись: Norim (v.0.1.0)");
        rig.window.baseAddressLabel()->setText(qt("URL : " + SharedStand::get().baseUrl()));
        QVERIFY(!testing::saveWindowShot(rig.window, "TfmKordon").isEmpty());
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
        rig.window.searchBox()->setText(qt(journal.row(0).status_name).toLower());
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
        rig.window.action(TfmKordon::Command::Copy)->trigger();
        QCOMPARE(QString::fromStdString(rig.signing.clipboard.text()),
                 qt(cellText(journal.row(0), "date_of")));
        QTest::mouseClick(rig.window.btCopyRegNo(), Qt::LeftButton);
        QCOMPARE(rig.signing.clipboard.text(), journal.row(0).reg_no);
        QCOMPARE(rig.window.copiedLabel()->text(), QString("OK!"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.window.copiedLabel()->text().isEmpty(), 3000);

        // The status explanation of the current row, in upper case.
        rig.window.action(TfmKordon::Command::StatusInformation)->trigger();
        QCOMPARE(rig.gateway.prompts.lastMessage().caption, std::string("Статус документа"));
        QCOMPARE(qt(rig.gateway.prompts.lastMessage().text),
                 qt(journal.row(0).status_name).toUpper());
        QCOMPARE(rig.window.statusText()->text(), qt(journal.row(0).status_name));

        // The document information reads the source document from the gateway.
        rig.window.action(TfmKordon::Command::DocumentInformation)->trigger();
        QCOMPARE(rig.gateway.prompts.lastMessage().caption, std::string("Информация документа"));
        QVERIFY2(qt(rig.gateway.prompts.lastMessage().text)
                     .contains(QString::fromUtf8("КОЛ-ВО ТОВАРОВ:   ")),
                 rig.gateway.prompts.lastMessage().text.c_str());
        QVERIFY(rig.gateway.countdown.running());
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
                 qt(SharedStand::get().baseUrl() + "revoke/" + row->id));
        QVERIFY(box->lbKind()->text().startsWith(QString::fromUtf8("Тип документа : ")));
        // "X" clears the box and refreshes the journal.
        const int requests = rig.gateway.requests;
        QTest::mouseClick(box->btClear(), Qt::LeftButton);
        QVERIFY(box->edFile()->text().isEmpty());
        QVERIFY(box->lbKind()->text().isEmpty());
        QCOMPARE(rig.gateway.requests, requests + 1);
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

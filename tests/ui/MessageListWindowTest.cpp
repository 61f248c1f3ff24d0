// The message list window against the gateway stand: the messages of the
// demo declaration once released, each page of the window (text in colour,
// the protocol of a rejected document, the XML of the source document),
// Enter, a double click and the "Подробнее ..." link.
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "StandFixture.h"
#include "WindowShot.h"
#include "base/Guid.h"
#include "journal/JournalQueries.h"
#include "messages/MessageList.h"
#include "ui/app/Application.h"
#include "ui/app/QtText.h"
#include "ui/messages/MessageListWindow.h"

namespace kordon::ui {

namespace fs = std::filesystem;
using testing::SharedStand;

namespace {

// Compares the text of column 0 and returns the topmost match, or -1 when the list has no message
// of that type.
int rowOfType(const MessageListWindow& window, const char* type) {
    for (int row = 0; row < window.listModel()->rowCount(); ++row)
        if (window.listModel()->item(row, 0)->text() == type)
            return row;
    return -1;
}

// The block of the text view that starts with `prefix`.
QTextBlock blockStarting(const QTextEdit* view, const QString& prefix) {
    // Without a match the result is a default block, which is invalid; callers test isValid()
    // before they read colours or positions from it.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        if (block.text().startsWith(prefix))
            return block;
    return {};
}

// charFormat() describes the character before the cursor, hence the extra 1: offset 0 puts the
// cursor after the first character and reads that one's colour. The offset must lie within the
// block's text.
QColor colourAt(const QTextBlock& block, int offset) {
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + offset + 1);
    return cursor.charFormat().foreground().color();
}

// Document ids filled once by initTestCase() and only read by the tests after that.
struct Requests {
    std::string released;
    std::string rejected;
};

}  // namespace

// QtTest calls initTestCase() once, then init() and cleanup() around each test. The documents on
// the shared stand therefore serve the whole run, while the rig, the message list and the access
// flag are new for each test.
class MessageListWindowTest : public QObject {
    Q_OBJECT

    Requests requests_;
    // Owned by this class: created in init() and deleted in cleanup(), so both are valid only
    // while a test runs.
    testing::GatewayRig* rig_ = nullptr;
    messages::MessageList* list_ = nullptr;
    // Read by the callback given to the message list each time it is called, so a test can change
    // the access while its window is open.
    bool accessGranted_ = true;

private slots:
    void initTestCase() {
        // The demo declaration, released by customs.
        const fs::path demo = kordon::testing::sourceDir() / "data" / "demo" /
                              "AAD54F9F-5751-44E1-9CEE-3D36B729E1DD.xml";
        requests_.released = SharedStand::get().seedDocument(demo, newGuid(), "pto_id=06611");
        // A declaration sent without its signature is rejected with a protocol.
        testing::GatewayRig rig;
        // Works with a local rig because init() has not run yet and rig_ is still null.
        transport::GatewayUrls urls(SharedStand::get().baseUrl());
        rig.client.sendGatewayRequest(urls.sendDocument(newGuid(), "06611"),
                                      transport::GatewayRequestKind::Post, demo);
        // Moves the stand's clock by ten minutes and then by an hour, so both documents have gone
        // through their processing before the journal is queried. The 200 is the HTTP status of a
        // successful answer.
        QCOMPARE(SharedStand::get().advance(600), 200);
        QCOMPARE(SharedStand::get().advance(3600), 200);
        journal::JournalQueries queries(rig.environment(), 20);
        QVERIFY(queries.run(journal::QueryKind::BySendingDate));
        // There is no break, so if several rows have status 2 the last one is kept.
        for (const auto& row : queries.journal().rows())
            if (row.status_id == 2)
                requests_.rejected = row.id;
        // A failure here makes QtTest skip all the tests, which keeps them from running with an
        // empty id.
        QVERIFY(!requests_.rejected.empty());
    }

    void init() {
        // A new rig gives each test its own prompts and request counter. The flag is set again
        // because a test that fails midway may leave it false.
        rig_ = new testing::GatewayRig;
        accessGranted_ = true;
        list_ =
            new messages::MessageList({rig_->prompts, rig_->client, SharedStand::get().baseUrl(),
                                       "", [this] { return accessGranted_; }});
    }
    void cleanup() {
        // The list was built from the rig's prompts and client, so it is deleted before the rig.
        delete list_;
        delete rig_;
    }

    void listsTheDemoDeclarationsMessages() {
        MessageListWindow window(*list_);
        QVERIFY(window.load(requests_.released));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(),
                 qtText("СПИСОК СООБЩЕНИЙ по документу " + requests_.released));
        QStandardItemModel* model = window.listModel();
        // The comparison is exact, and the blanks at the end of three of these captions are part
        // of the expected text.
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), qtText("Тип "));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), qtText("Название"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), qtText("Дата создания "));
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), qtText("Идентификатор "));
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->item(0, 0)->text(), QString("8"));
        QCOMPARE(model->item(3, 1)->text(), qtText("Исходный документ"));
        QCOMPARE(model->item(1, 1)->text(), qtText("Извещение о номере регистрации документа"));
        QCOMPARE(model->item(0, 2)->textAlignment(), Qt::AlignCenter);
        // Nothing is shown until a message is viewed; the list has the focus.
        QVERIFY(!window.pages()->isVisible());
        // Loading alone makes the first row current; no test code has chosen it.
        QCOMPARE(window.currentRow(), 0);
        QVERIFY(window.list()->hasFocus());
    }

    void enterShowsTheNoticeInColour() {
        MessageListWindow window(*list_);
        QVERIFY(window.load(requests_.released));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setCurrentRow(rowOfType(window, "8"));
        // The key goes to the list itself, which is where Enter opens the current message.
        QTest::keyClick(window.list(), Qt::Key_Return);
        QVERIFY(window.pages()->isVisible());
        QCOMPARE(window.pages()->currentIndex(), int(MessageListWindow::TextPage));
        QCOMPARE(window.pages()->tabText(MessageListWindow::TextPage), qtText("Текст сообщения"));
        QCOMPARE(window.pages()->tabText(MessageListWindow::XmlPage),
                 qtText("XML текст сообщения"));
        QCOMPARE(window.heading()->text(), qtText("Извещение о выдаче разрешения/свидетельства"));
        // This notice has no protocol, so both the protocol tab and the panel with its button stay
        // hidden. The rejection test checks the opposite.
        QVERIFY(!window.pages()->isTabVisible(MessageListWindow::ProtocolPage));
        QVERIFY(!window.footPanel()->isVisible());
        // The label navy up to and including "=", the number in the normal colour.
        const QTextBlock number = blockStarting(window.textView(), qtText("Номер разрешения = "));
        QVERIFY(number.isValid());
        QCOMPARE(colourAt(number, 0), QColor(0x00, 0x00, 0x80));
        // In "Номер разрешения = " the sign is at index 17 and a blank at 18, so equals + 2 is
        // index 19, the first character of the number.
        const int equals = number.text().indexOf('=');
        QCOMPARE(colourAt(number, equals), QColor(0x00, 0x00, 0x80));
        QVERIFY(colourAt(number, equals + 2) != QColor(0x00, 0x00, 0x80));
        // The XML view is filled together with the text, even though its page is not the current
        // one.
        QVERIFY(window.xmlView()->toPlainText().contains("DocumentPermissionNotice"));
        QVERIFY(window.xmlView()->isReadOnly());
        // An empty result means no picture was saved, so the test also fails when the shot cannot
        // be written.
        QVERIFY(!testing::saveWindowShot(window, "message-list-text").isEmpty());

        // Another row hides the message again.
        window.setCurrentRow(rowOfType(window, "5"));
        QVERIFY(!window.pages()->isVisible());
    }

    void doubleClickOnARejectionOpensItsProtocol() {
        MessageListWindow window(*list_);
        QVERIFY(window.load(requests_.rejected));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int row = rowOfType(window, "2");
        // Stops here if the list has no rejection, since a row of -1 would give an empty rectangle
        // and clicks in the wrong place.
        QVERIFY(row >= 0);
        // visualRect() answers in viewport coordinates, so the clicks below are sent to the
        // viewport and not to the list.
        const QRect cell = window.list()->visualRect(window.listModel()->index(row, 1));
        // The first click of a double click chooses the row, the second opens it.
        QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window.list()->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(window.pages()->isVisible());
        QCOMPARE(window.heading()->text(),
                 qtText("Извещение об отказе в принятии документа в ИСТО"));
        QVERIFY(window.pages()->isTabVisible(MessageListWindow::ProtocolPage));
        QVERIFY(window.footPanel()->isVisible());
        const QString caption = window.protocolCaption()->text();
        // Only the start is compared, up to the opening bracket. The whole caption is then used to
        // check that the tab and the button carry the same text.
        QVERIFY(caption.startsWith(qtText("Протокол форматно-логического контроля (")));
        QCOMPARE(window.pages()->tabText(MessageListWindow::ProtocolPage), caption);
        QCOMPARE(window.btProtocol()->text(), caption);

        QTableWidget* grid = window.protocolGrid();
        QCOMPARE(grid->columnCount(), 8);
        QVERIFY(grid->rowCount() > 0);
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), qtText("Тип сообщения"));
        QCOMPARE(grid->horizontalHeaderItem(7)->text(), qtText("Описание ошибки"));
        QCOMPARE(grid->item(0, 0)->text(), QString("1"));
        QCOMPARE(grid->item(0, 1)->text(), qtText("Ошибка"));
        // Ties the grid to the parsed protocol: one grid row for each protocol row, with none
        // dropped or added.
        QCOMPARE(grid->rowCount(), int(window.protocol().rows.size()));

        // A click on "Подробнее ..." opens the protocol page.
        const QTextBlock link = blockStarting(window.textView(), qtText("Подробнее ..."));
        QVERIFY(link.isValid());
        QCOMPARE(colourAt(link, 0), QColor(0x80, 0x00, 0x00));
        QTextCursor cursor(link);
        // The cursor rectangle at the start of the block is a thin line at the left edge of the
        // first letter. Four pixels to the right put the click on the link's text.
        const QPoint at = window.textView()->cursorRect(cursor).center() + QPoint(4, 0);
        QTest::mouseClick(window.textView()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(window.pages()->currentIndex(), int(MessageListWindow::ProtocolPage));
        QVERIFY(!testing::saveWindowShot(window, "message-list-protocol").isEmpty());

        // The button at the foot of the text page does the same.
        window.pages()->setCurrentIndex(MessageListWindow::TextPage);
        // The text page was made current again just before; otherwise the protocol page would
        // still be open from the link and the check would prove nothing about the button.
        window.btProtocol()->click();
        QCOMPARE(window.pages()->currentIndex(), int(MessageListWindow::ProtocolPage));
    }

    void sourceDocumentShowsItsXmlOnlyWithAccess() {
        MessageListWindow window(*list_);
        QVERIFY(window.load(requests_.released));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setCurrentRow(rowOfType(window, "0"));

        accessGranted_ = false;
        // Taken after load(), which makes requests of its own. An unchanged count after the click
        // shows that the refusal came before anything was asked of the gateway.
        const int before = rig_->requests;
        window.btView()->click();
        QCOMPARE(rig_->requests, before);
        QCOMPARE(window.xmlView()->toPlainText(),
                 qtText("Нет права на просмотр и сохранение информации."));
        QCOMPARE(window.pages()->currentIndex(), int(MessageListWindow::XmlPage));

        accessGranted_ = true;
        // The row is still the same one, so granting access and viewing again is enough to replace
        // the refusal text with the document.
        window.btView()->click();
        QCOMPARE(window.heading()->text(), qtText("Исходный документ"));
        QCOMPARE(window.pages()->currentIndex(), int(MessageListWindow::XmlPage));
        QVERIFY(window.xmlView()->toPlainText().contains("804E25C1-B594-4365-8C7B-436AAFA5C21F"));
        // A source document has no message text, so the XML page is opened directly and the text
        // view stays empty.
        QVERIFY(window.textView()->toPlainText().isEmpty());
        QVERIFY(!testing::saveWindowShot(window, "message-list-xml").isEmpty());
    }

    void modalListPausesTheRefreshAndClosesWithExit() {
        MessageListWindow window(*list_);
        journal::RefreshCountdown countdown;
        countdown.restart();
        messages::ModalPause pause;
        // These two callbacks are the pause's link to the countdown, which must outlive the
        // runPaused() call because they hold it by reference.
        pause.stopRefresh = [&] { countdown.pause(); };
        pause.restartRefresh = [&] { countdown.restart(); };
        // Both flags start at the value that fails, so the test cannot pass if the callback is
        // never run.
        bool runningWhileOpen = true;
        bool shown = false;
        messages::runPaused(pause, [&](const std::function<void()>& onShown) {
            // The window is closed from inside its own callback, as the call returns only after
            // the list is closed. The countdown is read before onShown(), which shows that the
            // refresh was already stopped when the window appeared. A failed check in a lambda
            // leaves only that lambda.
            QVERIFY(window.showMessages(requests_.released, [&] {
                shown = true;
                runningWhileOpen = countdown.running();
                onShown();
                window.btExit()->click();
            }));
        });
        QVERIFY(shown);
        QVERIFY(!runningWhileOpen);
        // After the list closes the countdown runs again and starts from 0 instead of resuming an
        // earlier count.
        QVERIFY(countdown.running());
        QCOMPARE(countdown.counter(), 0);
        QVERIFY(!window.isVisible());
    }
};

}  // namespace kordon::ui

// Written out instead of QTEST_MAIN because setUpProcessFormats() needs the application object and
// must run before the first test. The result of qExec() becomes the exit code, so a failed test
// gives a non-zero one.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::MessageListWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MessageListWindowTest.moc"

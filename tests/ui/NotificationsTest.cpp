// The update watcher in the main window against the gateway stand: the
// new-data window, the tray icon and its menu, the switches "Уведомления" and
// "Звук", the sound and the flashing, and the items of "Инструменты".
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest>
#include <ctime>

#include "StandFixture.h"
#include "WindowShot.h"
#include "base/Guid.h"
#include "ui/app/Application.h"
#include "ui/app/QtText.h"
#include "ui/app/core/StartupSequence.h"
#include "ui/main/MainWindow.h"
#include "ui/messages/NewDataPopup.h"
#include "ui/messages/NotificationController.h"
#include "ui/settings/DownloadWindow.h"

namespace kordon::ui {

using namespace std::chrono;
using testing::localMoment;
using testing::SharedStand;

namespace {

// A user's document changes on the stand ten minutes on, and the stand's
// clock goes past every step of its customs life.
void changeOnStand() {
    QCOMPARE(SharedStand::get().advance(600), 200);
    SharedStand::get().seedDocument(testing::sharedDocument("goods-declaration-r055.xml"),
                                    newGuid(), "pto_id=06650");
    QCOMPARE(SharedStand::get().advance(600), 200);
}

// The main window with its notifications over the stand; the sound is counted.
struct Rig {
    testing::GatewayRig gateway;
    MainWindow window;
    int sounds = 0;
    NotificationController controller{
        window,
        NotificationEnvironment{gateway.clock, gateway.client, gateway.countdown,
                                [] { return SharedStand::get().baseUrl(); }, gateway.prompts,
                                [this] { ++sounds; }, [] { return false; }}};

    // The watch switched on at the stand's present moment and news at the
    // first tick of the watch timer (made short for the test).
    void notified() {
        gateway.clock.set(localMoment(SharedStand::get().now()));
        window.notificationsBox()->setChecked(true);
        QVERIFY(controller.watchTimer()->isActive());
        QCOMPARE(controller.watchTimer()->interval(), 180000);
        changeOnStand();
        controller.watchTimer()->setInterval(1);
        controller.watchTimer()->start();
        QTRY_VERIFY(controller.trayIconShown());
    }
};

}  // namespace

class NotificationsTest : public QObject {
    Q_OBJECT

private slots:
    void newDataWindowShowsItsTextInTheCornerAndClosesOnAnyClick() {
        NewDataPopup window;
        QSignalSpy closed(&window, &NewDataPopup::closedByUser);
        window.showText("Обновились данные после 16.12.2026 09:00:00");
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), qtText("Внимание!"));
        QCOMPARE(window.text(), qtText("Обновились данные после 16.12.2026 09:00:00"));
        QCOMPARE(window.nameLabel()->text(), QString("Kordon"));
        QVERIFY(window.nameLabel()->font().bold());
        QVERIFY(window.textLabel()->font().bold());
        QCOMPARE(window.closeButton()->text(), QString("X"));
        QVERIFY(window.closeButton()->isFlat());
        QCOMPARE(window.size(), QSize(304, 32));
        QCOMPARE(window.height(), window.closeButton()->height() + 12);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(window.palette().color(QPalette::Window), QColor(255, 255, 217));
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window.frameGeometry().bottomRight(), work.bottomRight());
        // The name at the top left, the text below it, the button at the top right.
        QVERIFY(window.nameLabel()->geometry().bottom() < window.textLabel()->geometry().top());
        QVERIFY(window.closeButton()->geometry().left() > window.textLabel()->geometry().left());
        QVERIFY(!testing::saveWindowShot(window, "new-data-popup").isEmpty());

        // "X" closes it, empties its text and reports the confirmation once.
        QTest::mouseClick(window.closeButton(), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(window.text(), QString("..."));

        // A click on its text closes it as well.
        window.showText("Обновились данные");
        QTest::mouseClick(&window, Qt::LeftButton, {}, window.textLabel()->geometry().center());
        QVERIFY(!window.isVisible());
        QCOMPARE(closed.count(), 2);

        // Without a text it shows "..."; closed by the watcher it reports nothing.
        window.showText("");
        QCOMPARE(window.text(), QString("..."));
        window.closeSilently();
        QVERIFY(!window.isVisible());
        QCOMPARE(closed.count(), 2);
    }

    void trayMenuAndToolsMenuHoldTheirItems() {
        Rig rig;
        QMenu* tray = rig.controller.trayMenu();
        QCOMPARE(tray->actions().size(), 1);
        QCOMPARE(tray->actions().at(0)->text(), qtText("Kordon. Имеются новые сообщения"));
        QCOMPARE(tray->defaultAction(), rig.controller.confirmAction());
        QCOMPARE(rig.controller.trayIcon()->contextMenu(), tray);
        QCOMPARE(rig.controller.trayIcon()->toolTip(), qtText("Kordon. Обновились данные"));
        QVERIFY(!rig.controller.trayIconShown());

        // The switches in the status bar: the watch off, the sound on.
        QCheckBox* watch = rig.window.notificationsBox();
        QCheckBox* sound = rig.window.soundBox();
        QCOMPARE(watch->text(), qtText("Уведомления"));
        QCOMPARE(watch->toolTip(), qtText("Получение уведомлений"));
        QVERIFY(!watch->isChecked());
        QCOMPARE(sound->toolTip(), qtText("Звук при уведомлении"));
        QVERIFY(sound->isChecked());
        QCOMPARE(watch->parentWidget(), rig.window.statusBar());

        // "Инструменты": the check mark mirrors "Звук" and choosing it changes nothing.
        QMenu* tools = nullptr;
        for (QAction* item : rig.window.menuBar()->actions())
            if (item->text() == qtText("Инструменты"))
                tools = item->menu();
        QVERIFY(tools);
        QStringList captions;
        for (QAction* item : tools->actions())
            captions << item->text();
        QCOMPARE(captions, QStringList({qtText("Экспорт журнала в Excel "), qtText("xlsx"),
                                        QString(), qtText("Звуковой сигнал при обновлении"),
                                        qtText("Проверка звукового сигнала"),
                                        qtText("Получить дату последнего обновления")}));
        QAction* mark = rig.window.soundMarkAction();
        QVERIFY(mark->isChecked());
        sound->setChecked(false);
        QVERIFY(!mark->isChecked());
        mark->trigger();
        QVERIFY(!mark->isChecked());
        QVERIFY(!sound->isChecked());
        // The sound test plays even with "Звук" cleared.
        rig.window.soundTestAction()->trigger();
        QCOMPARE(rig.sounds, 1);
    }

    void newsPutsUpIconWindowSoundAndFlashingUntilATrayClick() {
        Rig rig;
        rig.window.show();
        // Activated before the news, so that only a later return stops the flashing.
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        rig.notified();
        const auto& watcher = rig.controller.watcher();
        QVERIFY(watcher.notified());
        QVERIFY(!rig.controller.watchTimer()->isActive());
        const QString since =
            QString::fromStdString(notifications::shownMomentText(watcher.sinceMoment()));
        QCOMPARE(rig.controller.trayIcon()->toolTip(),
                 qtText("Kordon. Обновились данные после ") + since);
        QCOMPARE(rig.controller.newDataWindow()->text(),
                 qtText("Обновились данные после ") + since);
        QVERIFY(rig.controller.newDataWindow()->isVisible());
        QCOMPARE(rig.sounds, 1);
        QVERIFY(rig.controller.flashing());
        // This desktop has no notification area: said once in the status bar.
        QCOMPARE(rig.window.statusBar()->currentMessage(), qtText(kNoTrayMessage));
        rig.window.statusBar()->clearMessage();
        rig.controller.addTrayIcon("again");
        QVERIFY(rig.window.statusBar()->currentMessage().isEmpty());
        rig.controller.addTrayIcon(notifications::kTrayNewsTip.data() + since.toStdString());

        const auto since0 = watcher.sinceMoment();
        rig.window.hide();
        rig.controller.trayLeftClick();
        QVERIFY(!rig.controller.newDataWindow()->isVisible());
        QVERIFY(!rig.controller.trayIconShown());
        QVERIFY(!rig.controller.flashing());
        QVERIFY(rig.controller.watchTimer()->isActive());
        QCOMPARE(watcher.sinceMoment(), since0 + hours(24));
        QCOMPARE(watcher.iconIndex(), 0);
        // The main window comes back.
        QVERIFY(rig.window.isVisible());
    }

    void closingTheNewDataWindowConfirmsAndSwitchingOffKeepsIt() {
        {
            Rig rig;
            rig.notified();
            const auto since = rig.controller.watcher().sinceMoment();
            QTest::mouseClick(rig.controller.newDataWindow()->closeButton(), Qt::LeftButton);
            QVERIFY(!rig.controller.trayIconShown());
            QVERIFY(!rig.controller.flashing());
            QVERIFY(rig.controller.watchTimer()->isActive());
            QCOMPARE(rig.controller.watcher().sinceMoment(), since + hours(24));
        }
        {
            Rig rig;
            rig.notified();
            rig.window.notificationsBox()->setChecked(false);
            QVERIFY(!rig.controller.trayIconShown());
            QVERIFY(!rig.controller.watchTimer()->isActive());
            QVERIFY(rig.controller.newDataWindow()->isVisible());
            QVERIFY(rig.controller.flashing());
            // The tray menu's item confirms and leaves the window open.
            rig.controller.confirmAction()->trigger();
            QVERIFY(rig.controller.newDataWindow()->isVisible());
            QVERIFY(!rig.controller.flashing());
            QVERIFY(!rig.controller.watchTimer()->isActive());
        }
    }

    void soundSwitchClearedPlaysNothing() {
        Rig rig;
        rig.window.soundBox()->setChecked(false);
        rig.notified();
        QCOMPARE(rig.sounds, 0);
        QVERIFY(rig.controller.newDataWindow()->isVisible());
    }

    void downloadWindowShowsTheBytesReadAndItsLog() {
        SharedStand::get().updateSiteRequests("version=3.1.4&notice=Notice&failures=1");
        testing::ScriptedPrompts prompts;
        testing::ManualClock clock{system_clock::now()};
        testing::TemporaryFolder folder;
        DownloadWindow window(clock, prompts, {});
        std::optional<std::string> text;
        bool shownWhileRunning = false;
        window.runShown(
            [&](transport::DownloadTransport& download) {
                shownWhileRunning = window.isVisible();
                text = fetchVersionFile(download, SharedStand::get().versionFileUrl(), {},
                                        folder.path() / "hist.txt");
            },
            false);
        QVERIFY(shownWhileRunning);
        QVERIFY(!window.isVisible());
        QVERIFY(text.has_value());
        QCOMPARE(QString::fromStdString(*text), QString("3.1.4,Notice\r\n"));
        // 503 first, then the file: two attempts in the log, the bytes of the last.
        const QString log = window.logView()->toPlainText();
        QVERIFY(log.startsWith(qtText("Вызов HTTPS_GetPage(URL, Proxy);")));
        QCOMPARE(log.count("HTTP.HTTPMethod(Method,URL)"), 2);
        QVERIFY(log.contains("THookSocketReason = HR_ReadCount"));
        QVERIFY(window.bytesLabel()->text().endsWith(" bytes"));
        QVERIFY(window.bytesLabel()->text() != QString("0 bytes"));
        QVERIFY(prompts.records().empty());
        QVERIFY(!testing::saveWindowShot(window, "download-window").isEmpty());
    }

    void lastUpdateDateIsReportedInABox() {
        Rig rig;
        const auto now = localMoment(SharedStand::get().now());
        changeOnStand();
        // Two days and an hour after the change: found at the third day back.
        rig.gateway.clock.set(now + hours(49));
        rig.window.lastUpdateAction()->trigger();
        QVERIFY(rig.window.isEnabled());
        const PromptMessage& shown = rig.gateway.prompts.lastMessage();
        QCOMPARE(QString::fromStdString(shown.caption), qtText("Сообщение"));
        QCOMPARE(
            QString::fromStdString(shown.text),
            QString::fromStdString(notifications::shownMomentText(now + hours(49) - hours(72))));
        QVERIFY(shown.topmost);
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::NotificationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NotificationsTest.moc"

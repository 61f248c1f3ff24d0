/*
 * Joins the update watcher to the desktop and to the main window's controls. The timer drives the
 * watcher's tick, and the watcher answers through the WatcherView methods implemented here: tray
 * icon, new-data window, sound and flashing. User actions run the other way: a tray click, the
 * tray menu item and closing the new-data window each call confirmRead with their own reason. The
 * flags trayShown_, flashing_ and noTraySaid_ record what was asked for, which can differ from
 * what the desktop really shows. playWaveFile stands apart and blocks its caller in a local event
 * loop.
 */
#include "ui/messages/NotificationController.h"

#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMenu>
#include <QPainter>
#include <QSoundEffect>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "ui/app/QtText.h"
#include "ui/main/MainWindow.h"
#include "ui/messages/NewDataPopup.h"

namespace kordon::ui {

namespace {}  // namespace

// Draws the icon in code, so no image file is needed: index 0 gives a blue square with "K", any
// other index a red one with "!".
QIcon NotificationController::trayImage(int index) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(index == 0 ? QColor(40, 90, 160) : QColor(200, 60, 30));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, index == 0 ? "K" : "!");
    // Painting has to be finished before the pixmap is copied into the icon.
    painter.end();
    return QIcon(picture);
}

NotificationController::NotificationController(MainWindow& window,
                                               NotificationEnvironment environment)
    : QObject(&window), window_(window), env_(std::move(environment)) {
    setObjectName("notifications");
    // The watcher receives this object as its view while timer_, tray_ and newData_ are still
    // null, so it must not call the view methods until the constructor has created them below.
    watcher_ = std::make_unique<notifications::UpdateWatcher>(notifications::WatcherEnvironment{
        env_.clock, env_.client, env_.countdown, env_.baseUrl, *this});

    timer_ = new QTimer(this);
    timer_->setObjectName("tmWatch");
    timer_->setInterval(static_cast<int>(notifications::kWatchInterval.count()));
    connect(timer_, &QTimer::timeout, this, [this] { watcher_->tick(); });

    // Prepared once with image 0 and its tip; put up only when news is found.
    tray_ = new QSystemTrayIcon(trayImage(0), this);
    tray_->setObjectName("TrayIcon");
    tray_->setToolTip(qtText(notifications::kTrayTip));
    // The tray icon does not take ownership of its context menu; the main window is the parent
    // that deletes it.
    trayMenu_ = new QMenu(&window_);
    trayMenu_->setObjectName("pmTray");
    confirm_ = trayMenu_->addAction(qtText(kTrayMenuItem));
    confirm_->setObjectName("miConfirm");
    QFont bold = confirm_->font();
    bold.setBold(true);
    confirm_->setFont(bold);
    trayMenu_->setDefaultAction(confirm_);
    connect(confirm_, &QAction::triggered, this,
            [this] { watcher_->confirmRead(notifications::Confirmation::TrayMenu); });
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as a double or middle click, are ignored here.
                if (reason == QSystemTrayIcon::Trigger)
                    trayLeftClick();
                else if (reason == QSystemTrayIcon::Context)
                    trayRightClick();
            });

    newData_ = new NewDataPopup(&window_);
    connect(newData_, &NewDataPopup::closedByUser, this,
            [this] { watcher_->confirmRead(notifications::Confirmation::NewDataWindow); });

    connect(window_.notificationsBox(), &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            watcher_->switchOn();
        else
            watcher_->switchOff();
    });
    // toggled reports changes only, so the box's present state is handed over once by hand.
    watcher_->setSoundOn(window_.soundBox()->isChecked());
    connect(window_.soundBox(), &QCheckBox::toggled, this,
            [this](bool on) { watcher_->setSoundOn(on); });
    // The test goes straight to playSound, past the watcher, so it does not depend on the sound
    // switch.
    connect(window_.soundTestAction(), &QAction::triggered, this, [this] { playSound(); });
    connect(window_.lastUpdateAction(), &QAction::triggered, this, [this] {
        // Up to 100 requests one after another; the window waits meanwhile.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        window_.setEnabled(false);
        const std::string report = watcher_->reportLastUpdateQuietly();
        // The window and the cursor are restored before the report appears, so the user does not
        // read it under a wait cursor. Override cursors are stacked, so each set needs its own
        // restore.
        window_.setEnabled(true);
        QApplication::restoreOverrideCursor();
        notifications::showLastUpdateReport(env_.prompts, report);
    });
    window_.installEventFilter(this);
}

NotificationController::~NotificationController() {
    window_.removeEventFilter(this);
}

// Confirms the news first, then brings back a hidden or minimized window; a window already on the
// screen is left as it is.
void NotificationController::trayLeftClick() {
    watcher_->confirmRead(notifications::Confirmation::TrayClick);
    if (window_.isHidden() || window_.isMinimized())
        window_.showNormal();
}

void NotificationController::trayRightClick() {
    window_.raise();
    window_.activateWindow();
    if (!tray_->isVisible()) {
        // Without a notification area Qt opens no menu of its own.
        trayMenu_->popup(QCursor::pos() - QPoint(20, 20));
    }
}

void NotificationController::startWatchTimer() {
    timer_->start();
}

void NotificationController::stopWatchTimer() {
    timer_->stop();
}

void NotificationController::addTrayIcon(const std::string& tip) {
    tray_->setToolTip(QString::fromStdString(tip));
    trayShown_ = true;
    // The environment's answer takes precedence; Qt is asked only when no function was given.
    // trayShown_ is already true by now, even if there is no area, and the status bar message
    // appears for 30 seconds, once in the controller's life.
    if (env_.trayAvailable ? env_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_->show();
    } else if (!noTraySaid_) {
        noTraySaid_ = true;
        window_.statusBar()->showMessage(qtText(kNoTrayMessage), 30000);
    }
}

void NotificationController::setTrayImage(int index) {
    tray_->setIcon(trayImage(index));
}

// Puts the standard tip back but leaves the image as setTrayImage last set it.
void NotificationController::removeTrayIcon() {
    trayShown_ = false;
    tray_->hide();
    tray_->setToolTip(qtText(notifications::kTrayTip));
}

void NotificationController::showNewDataWindow(const std::string& text) {
    newData_->showText(text);
}

// Closed silently because this request comes from the watcher: a closedByUser here would return to
// it as a confirmation the user never gave.
void NotificationController::closeNewDataWindow() {
    if (newData_->isVisible())
        newData_->closeSilently();
}

void NotificationController::playSound() {
    if (env_.playSound)
        env_.playSound();
}

void NotificationController::startFlashing() {
    flashing_ = true;
    // Until the user comes back to the program.
    QApplication::alert(&window_, 0);
}

void NotificationController::stopFlashing() {
    if (!flashing_)
        return;
    flashing_ = false;
    // A short alert replaces the endless one and ends at once.
    if (!window_.isActiveWindow())
        QApplication::alert(&window_, 1);
}

// Only clears the flag, so a later stopFlashing returns early and sends no further alert. The
// event is passed on, and the window handles its activation as usual.
bool NotificationController::eventFilter(QObject* watched, QEvent* event) {
    // The program restored from the taskbar: the flashing stops.
    if (watched == &window_ && event->type() == QEvent::WindowActivate)
        flashing_ = false;
    return QObject::eventFilter(watched, event);
}

// Runs a local event loop until playback stops, loading fails or the limit expires. The limit
// includes loading time, and the effect is a local object, so with the default 3000 a five-second
// file is cut off after about three seconds.
void playWaveFile(const QString& file, int limitMilliseconds) {
    // Without the file or a sound device nothing plays and nothing is said.
    if (!QFileInfo::exists(file) || QMediaDevices::audioOutputs().isEmpty())
        return;
    QSoundEffect sound;
    sound.setSource(QUrl::fromLocalFile(file));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&sound, &QSoundEffect::playingChanged, &loop, [&] {
        // The signal also comes when playback starts; only the change to "not playing" may end the
        // wait.
        if (!sound.isPlaying())
            loop.quit();
    });
    QObject::connect(&sound, &QSoundEffect::statusChanged, &loop, [&] {
        if (sound.status() == QSoundEffect::Ready)
            sound.play();
        else if (sound.status() == QSoundEffect::Error)
            loop.quit();
    });
    limit.start(limitMilliseconds);
    // The source was set before the handlers were connected, so a sound that is ready by now must
    // be started here.
    if (sound.status() == QSoundEffect::Ready)
        sound.play();
    // An error that came before the connections would never quit the loop, and the caller would
    // wait out the whole limit. User input is held back during the wait, while timers and sound
    // events still run.
    if (sound.status() != QSoundEffect::Error)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace kordon::ui

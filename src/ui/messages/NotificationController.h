#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "notifications/UpdateWatcher.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace kordon::ui {

class MainWindow;
class NewDataPopup;

inline constexpr std::string_view kTrayMenuItem = "Kordon. Имеются новые сообщения";
inline constexpr std::string_view kNoTrayMessage =
    "Область уведомлений рабочего стола недоступна: о новых данных скажут окно "
    "уведомления и мигающая кнопка программы";

// What the notifications need from the program around them.
struct NotificationEnvironment {
    const Clock& clock;
    transport::GatewayClient& client;
    journal::RefreshCountdown& countdown;
    std::function<std::string()> baseUrl;
    Prompts& prompts;
    // Plays the notification sound once and returns when it has played.
    std::function<void()> playSound;
    // Whether the desktop has a notification area.
    std::function<bool()> trayAvailable;
};

// The update watcher in the main window: the watch timer, the tray icon with
// its two images, tip and menu, the new-data window, the sound, the flashing
// taskbar button, the switches "Уведомления" and "Звук" and the items of the
// menu "Инструменты".
class NotificationController final : public QObject, public notifications::WatcherView {
    Q_OBJECT

public:
    NotificationController(MainWindow& window, NotificationEnvironment environment);
    ~NotificationController() override;

    notifications::UpdateWatcher& watcher() { return *watcher_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    QAction* confirmAction() const { return confirm_; }
    NewDataPopup* newDataWindow() const { return newData_; }
    QTimer* watchTimer() const { return timer_; }
    // The tray icon is in the notification area (or would be, on a desktop
    // without one).
    bool trayIconShown() const { return trayShown_; }
    bool flashing() const { return flashing_; }
    // The two images of the tray: 0 normally, 1 while news waits.
    static QIcon trayImage(int index);

    // The tray icon's clicks.
    void trayLeftClick();
    void trayRightClick();

    // notifications::WatcherView
    void startWatchTimer() override;
    void stopWatchTimer() override;
    void addTrayIcon(const std::string& tip) override;
    void setTrayImage(int index) override;
    void removeTrayIcon() override;
    void showNewDataWindow(const std::string& text) override;
    void closeNewDataWindow() override;
    void playSound() override;
    void startFlashing() override;
    void stopFlashing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow& window_;
    NotificationEnvironment env_;
    std::unique_ptr<notifications::UpdateWatcher> watcher_;
    QTimer* timer_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* confirm_ = nullptr;
    NewDataPopup* newData_ = nullptr;
    bool trayShown_ = false;
    bool flashing_ = false;
    bool noTraySaid_ = false;
};

// Plays a WAV file once and waits until it has played (at most the limit);
// a missing file, or a computer without a sound device, plays nothing.
void playWaveFile(const QString& file, int limitMilliseconds = 3000);

}  // namespace kordon::ui

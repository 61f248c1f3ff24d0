#pragma once
// The update watcher: every three minutes it asks the gateway whether any of
// the user's requests changed since a remembered moment; news puts the tray
// icon up, shows the new-data window, plays the sound and flashes the taskbar
// button, and no further query is made until the user confirms the news. The
// window layer owns the timer, the icon, the window, the sound and the
// flashing; this class decides when each of them acts.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "base/Prompts.h"
#include "journal/RefreshCountdown.h"
#include "transport/GatewayClient.h"

namespace kordon::notifications {

using Moment = std::chrono::system_clock::time_point;

inline constexpr std::chrono::milliseconds kWatchInterval{180'000};
inline constexpr int kUpdateQueryLimit = 10;
inline constexpr int kLastUpdateSearchDays = 100;

inline constexpr std::string_view kTrayTip = "Kordon. Обновились данные";
inline constexpr std::string_view kTrayNewsTip = "Kordon. Обновились данные после ";
inline constexpr std::string_view kNewDataText = "Обновились данные после ";
inline constexpr std::string_view kNoUpdatesReport =
    "Обновлений информации не было более 100 дней ";
inline constexpr std::string_view kReportCaption = "Сообщение";

// "yyyy-mm-ddThh:mm:ss" in local time, as the update query sends a moment.
std::string queryMomentText(Moment moment);
// "dd.mm.yyyy hh:mm:ss" in local time, as the user reads a moment.
std::string shownMomentText(Moment moment);

// The notification side of the main window.
class WatcherView {
public:
    virtual ~WatcherView() = default;

    virtual void startWatchTimer() = 0;
    virtual void stopWatchTimer() = 0;
    // Puts the tray icon into the notification area with this tip.
    virtual void addTrayIcon(const std::string& tip) = 0;
    // Image 0 normally, 1 while news waits for confirmation.
    virtual void setTrayImage(int index) = 0;
    virtual void removeTrayIcon() = 0;
    virtual void showNewDataWindow(const std::string& text) = 0;
    // Closes the new-data window without running the read confirmation again.
    virtual void closeNewDataWindow() = 0;
    virtual void playSound() = 0;
    virtual void startFlashing() = 0;
    virtual void stopFlashing() = 0;
};

struct WatcherEnvironment {
    const Clock& clock;
    transport::GatewayClient& client;
    // The journal's auto-refresh, paused by every gateway request.
    journal::RefreshCountdown& countdown;
    // WEB_SERVICE_URL, read anew for every query.
    std::function<std::string()> baseUrl;
    WatcherView& view;
};

// Where a read confirmation comes from.
enum class Confirmation {
    TrayClick,      // left click on the tray icon: the new-data window closes first
    TrayMenu,       // the tray menu's default item: the new-data window stays open
    NewDataWindow,  // the new-data window was closed
};

// The report of the last-update search in its box ("Сообщение", warning, topmost).
void showLastUpdateReport(Prompts& prompts, const std::string& report);

class UpdateWatcher {
public:
    explicit UpdateWatcher(WatcherEnvironment environment);

    // The switch "Уведомления".
    void switchOn();
    void switchOff();
    bool isOn() const { return on_; }

    // The switch "Звук".
    void setSoundOn(bool on) { soundOn_ = on; }
    bool soundOn() const { return soundOn_; }

    // One tick of the watch timer.
    void tick();

    // The user saw the news.
    void confirmRead(Confirmation source);

    // Whether news waits for confirmation (the tray icon is up).
    bool notified() const { return notified_; }
    Moment sinceMoment() const { return since_; }
    Moment checkMoment() const { return check_; }
    int iconIndex() const { return iconIndex_; }

    // The update query for a moment: true exactly when the gateway answers 200.
    // The journal's auto-refresh goes on afterwards from where it stood.
    bool askForUpdates(Moment moment);

    // "Получить дату последнего обновления": from now back one day at a time,
    // at most 100 queries; the first moment with news, or the report that
    // there was none. Shows the report and returns its text.
    std::string reportLastUpdate(Prompts& prompts);
    // The same search without showing the report.
    std::string reportLastUpdateQuietly();

private:
    void notify();
    void removeIcon();

    WatcherEnvironment env_;
    bool on_ = false;
    bool soundOn_ = true;
    bool notified_ = false;
    Moment since_{};
    Moment check_{};
    int iconIndex_ = 0;
};

}  // namespace kordon::notifications

#include "notifications/UpdateWatcher.h"

#include <cstdio>
#include <ctime>

namespace kordon::notifications {

namespace {

constexpr std::chrono::hours kOneDay{24};

std::tm localTime(Moment moment) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace

std::string queryMomentText(Moment moment) {
    const std::tm t = localTime(moment);
    char buffer[64];  // room for any int the format could be given
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::string shownMomentText(Moment moment) {
    const std::tm t = localTime(moment);
    char buffer[64];  // room for any int the format could be given
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

UpdateWatcher::UpdateWatcher(WatcherEnvironment environment) : env_(std::move(environment)) {}

void UpdateWatcher::switchOn() {
    on_ = true;
    since_ = env_.clock.now();
    env_.view.startWatchTimer();
}

void UpdateWatcher::switchOff() {
    on_ = false;
    // The icon goes as on a confirmation; the new-data window and the
    // flashing stay until the user closes the one or restores the program.
    removeIcon();
    env_.view.stopWatchTimer();
}

bool UpdateWatcher::askForUpdates(Moment moment) {
    journal::RefreshCountdown& countdown = env_.countdown;
    const bool refreshRunning = countdown.running();
    const int counter = countdown.counter();
    countdown.pause();
    const transport::GatewayUrls urls(env_.baseUrl());
    const transport::HttpAnswer answer = env_.client.sendGatewayRequest(
        urls.listChangedSince(queryMomentText(moment), kUpdateQueryLimit),
        transport::GatewayRequestKind::Get);
    // The check never delays the next journal refresh.
    if (refreshRunning)
        countdown.resume(counter);
    return answer.ResultCode == 200;
}

void UpdateWatcher::tick() {
    check_ = env_.clock.now();
    if (askForUpdates(since_))
        notify();
    else if (since_ > check_)
        since_ = check_;
}

void UpdateWatcher::notify() {
    check_ = env_.clock.now();
    const std::string since = shownMomentText(since_);
    env_.view.stopWatchTimer();
    notified_ = true;
    env_.view.addTrayIcon(std::string(kTrayNewsTip) + since);
    check_ = env_.clock.now();
    iconIndex_ = 1;
    env_.view.setTrayImage(1);
    env_.view.showNewDataWindow(std::string(kNewDataText) + since);
    if (soundOn_)
        env_.view.playSound();
    env_.view.startFlashing();
}

void UpdateWatcher::removeIcon() {
    check_ = env_.clock.now();
    iconIndex_ = 0;
    env_.view.setTrayImage(0);
    env_.view.removeTrayIcon();
    notified_ = false;
    // A day ahead, so the next tick finds nothing and pulls the moment back
    // to its own: what was confirmed is not reported again.
    since_ += kOneDay;
}

void UpdateWatcher::confirmRead(Confirmation source) {
    if (source == Confirmation::TrayClick)
        env_.view.closeNewDataWindow();
    if (on_)
        env_.view.startWatchTimer();
    removeIcon();
    iconIndex_ = 0;
    env_.view.stopFlashing();
}

void showLastUpdateReport(Prompts& prompts, const std::string& report) {
    prompts.inform(report, std::string(kReportCaption), PromptIcon::Warning, true);
}

std::string UpdateWatcher::reportLastUpdateQuietly() {
    const Moment now = env_.clock.now();
    for (int day = 0; day < kLastUpdateSearchDays; ++day) {
        const Moment moment = now - day * kOneDay;
        if (askForUpdates(moment))
            return shownMomentText(moment);
    }
    return std::string(kNoUpdatesReport);
}

std::string UpdateWatcher::reportLastUpdate(Prompts& prompts) {
    std::string report = reportLastUpdateQuietly();
    showLastUpdateReport(prompts, report);
    return report;
}

}  // namespace kordon::notifications

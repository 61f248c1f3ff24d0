#pragma once
// The journal's automatic refresh: a one-second timer of the window calls
// tick(); after 180 counted seconds the journal is refreshed. Every gateway
// request pauses the countdown; a successful query restarts it.

#include <string>

namespace kordon::journal {

inline constexpr int kRefreshPeriodSeconds = 180;
inline constexpr std::string_view kCountdownCaption = "Обновление данных (сек):";

class RefreshCountdown {
public:
    // Stops the timer, zeroes the counter and shows "0".
    void pause();
    // Starts the timer with the counter at zero.
    void restart();
    // Starts the timer again from a counter remembered before a pause.
    void resume(int counter);
    // One timer tick. Returns true when the refresh is due now (the counter
    // then starts again from zero). A stopped timer does not tick.
    bool tick();

    bool running() const { return running_; }
    int counter() const { return counter_; }
    // The second panel of the status bar.
    const std::string& panelText() const { return panel_; }

private:
    bool running_ = false;
    int counter_ = 0;
    std::string panel_ = "0";
};

}  // namespace kordon::journal

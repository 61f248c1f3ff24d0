// The update watcher with a scripted clock against the gateway stand: the
// stand answers the update query with 200 only when something changed.

#include <gtest/gtest.h>

#include <ctime>

#include "StandFixture.h"
#include "base/Guid.h"
#include "notifications/UpdateWatcher.h"

namespace kordon::notifications {
namespace {

using namespace std::chrono;
using testing::GatewayRig;
using testing::localMoment;
using testing::SharedStand;

// What the watcher asked of the window, as state.
class RecordingView final : public WatcherView {
public:
    bool timerRunning = false;
    int timerStarts = 0;
    bool trayShown = false;
    std::string tip;
    int image = 0;
    bool windowOpen = false;
    bool windowClosedByWatcher = false;
    std::string windowText;
    int sounds = 0;
    bool flashing = false;

    void startWatchTimer() override {
        timerRunning = true;
        ++timerStarts;
    }
    void stopWatchTimer() override { timerRunning = false; }
    void addTrayIcon(const std::string& text) override {
        trayShown = true;
        tip = text;
    }
    void setTrayImage(int index) override { image = index; }
    void removeTrayIcon() override { trayShown = false; }
    void showNewDataWindow(const std::string& text) override {
        windowOpen = true;
        windowText = text;
    }
    void closeNewDataWindow() override {
        windowOpen = false;
        windowClosedByWatcher = true;
    }
    void playSound() override { ++sounds; }
    void startFlashing() override { flashing = true; }
    void stopFlashing() override { flashing = false; }
};

class UpdateWatcherTest : public ::testing::Test {
protected:
    UpdateWatcherTest()
        : watcher(WatcherEnvironment{rig.clock, rig.client, rig.countdown,
                                     [] { return SharedStand::get().baseUrl(); }, view}) {}

    // The stand's present moment, on the program's clock.
    system_clock::time_point standNow() { return localMoment(SharedStand::get().now()); }

    // The stand's clock moves ten minutes on, a document of the user changes
    // then, and the clock moves ten minutes more, past every step of the
    // document's customs life.
    void changeOnStand() {
        ASSERT_EQ(SharedStand::get().advance(600), 200);
        SharedStand::get().seedDocument(testing::sharedDocument("goods-declaration-r055.xml"),
                                        newGuid(), "pto_id=06650");
        ASSERT_EQ(SharedStand::get().advance(600), 200);
    }

    // Switched on at `start`, a change on the stand, and notified at the
    // tick that follows, when the stand's clock stands 20 minutes on.
    void notifiedAfterStart(system_clock::time_point start) {
        rig.clock.set(start);
        watcher.switchOn();
        changeOnStand();
        rig.clock.set(start + minutes(21));
        watcher.tick();
        ASSERT_TRUE(watcher.notified());
    }

    GatewayRig rig;
    RecordingView view;
    UpdateWatcher watcher;
};

TEST_F(UpdateWatcherTest, NewsAtTheFirstTickWaitsForConfirmation) {
    const auto start = standNow();
    rig.clock.set(start);
    watcher.switchOn();
    EXPECT_TRUE(watcher.isOn());
    EXPECT_TRUE(view.timerRunning);
    EXPECT_EQ(watcher.sinceMoment(), start);
    EXPECT_FALSE(view.trayShown);
    changeOnStand();

    // The journal's countdown stood at 40 seconds; the check does not move it.
    rig.countdown.restart();
    for (int i = 0; i < 40; ++i)
        rig.countdown.tick();
    const int before = rig.requests;
    rig.clock.set(start + minutes(3));
    watcher.tick();

    EXPECT_EQ(rig.requests, before + 1);
    const std::string since = shownMomentText(start);
    EXPECT_TRUE(watcher.notified());
    EXPECT_TRUE(view.trayShown);
    EXPECT_EQ(view.tip, "Kordon. Обновились данные после " + since);
    EXPECT_EQ(view.image, 1);
    EXPECT_EQ(watcher.iconIndex(), 1);
    EXPECT_TRUE(view.windowOpen);
    EXPECT_EQ(view.windowText, "Обновились данные после " + since);
    EXPECT_EQ(view.sounds, 1);
    EXPECT_TRUE(view.flashing);
    // No further query until the user confirms: the watch timer is stopped.
    EXPECT_FALSE(view.timerRunning);
    EXPECT_EQ(watcher.sinceMoment(), start);
    EXPECT_EQ(watcher.checkMoment(), start + minutes(3));
    EXPECT_TRUE(rig.countdown.running());
    EXPECT_EQ(rig.countdown.counter(), 40);
}

TEST_F(UpdateWatcherTest, NothingChangedIsNoNewsAndKeepsTheSinceMoment) {
    // A moment after the stand's latest change: the stand answers 404.
    const auto start = standNow() + minutes(2);
    rig.clock.set(start);
    watcher.switchOn();
    rig.clock.set(start + minutes(3));
    watcher.tick();
    EXPECT_FALSE(watcher.notified());
    EXPECT_FALSE(view.trayShown);
    EXPECT_TRUE(view.timerRunning);
    EXPECT_EQ(view.sounds, 0);
    EXPECT_EQ(watcher.sinceMoment(), start);
    EXPECT_EQ(watcher.checkMoment(), start + minutes(3));
    // A stopped journal countdown stays stopped.
    EXPECT_FALSE(rig.countdown.running());
}

TEST_F(UpdateWatcherTest, ConfirmationAdvancesOneDayAndTheNextQuietTickPullsBack) {
    const Confirmation sources[] = {Confirmation::TrayClick, Confirmation::NewDataWindow,
                                    Confirmation::TrayMenu};
    for (Confirmation source : sources) {
        SCOPED_TRACE(static_cast<int>(source));
        view = RecordingView{};
        const auto start = standNow();
        notifiedAfterStart(start);
        rig.clock.set(start + minutes(22));
        watcher.confirmRead(source);
        EXPECT_EQ(watcher.sinceMoment(), start + hours(24));
        EXPECT_EQ(watcher.checkMoment(), start + minutes(22));
        EXPECT_TRUE(view.timerRunning);
        EXPECT_FALSE(view.trayShown);
        EXPECT_EQ(view.image, 0);
        EXPECT_EQ(watcher.iconIndex(), 0);
        EXPECT_FALSE(view.flashing);
        EXPECT_FALSE(watcher.notified());
        // A click on the icon closes the new-data window; the menu item leaves it.
        EXPECT_EQ(view.windowClosedByWatcher, source == Confirmation::TrayClick);

        // The next tick asks from a day ahead, finds nothing and pulls the
        // moment back to its own.
        rig.clock.set(start + minutes(25));
        watcher.tick();
        EXPECT_FALSE(watcher.notified());
        EXPECT_EQ(watcher.sinceMoment(), start + minutes(25));
        // What was confirmed is not reported again.
        rig.clock.set(start + minutes(28));
        watcher.tick();
        EXPECT_FALSE(watcher.notified());
        EXPECT_EQ(watcher.sinceMoment(), start + minutes(25));
        // A later change is news again.
        changeOnStand();
        rig.clock.set(start + minutes(41));
        watcher.tick();
        EXPECT_TRUE(watcher.notified());
        EXPECT_EQ(view.tip,
                  "Kordon. Обновились данные после " + shownMomentText(start + minutes(25)));
        watcher.confirmRead(Confirmation::TrayMenu);
    }
}

TEST_F(UpdateWatcherTest, SwitchingOffRemovesTheIconAndStopsTheTimer) {
    notifiedAfterStart(standNow());
    watcher.switchOff();
    EXPECT_FALSE(watcher.isOn());
    EXPECT_FALSE(view.trayShown);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_EQ(view.image, 0);
    // The new-data window and the flashing stay until the user closes the window.
    EXPECT_TRUE(view.windowOpen);
    EXPECT_TRUE(view.flashing);
    const int starts = view.timerStarts;
    watcher.confirmRead(Confirmation::NewDataWindow);
    EXPECT_FALSE(view.flashing);
    EXPECT_EQ(view.timerStarts, starts);
    EXPECT_FALSE(view.timerRunning);
}

TEST_F(UpdateWatcherTest, SoundPlaysOnlyWithTheSoundSwitchOn) {
    watcher.setSoundOn(false);
    notifiedAfterStart(standNow());
    EXPECT_EQ(view.sounds, 0);
    EXPECT_TRUE(view.flashing);
}

TEST_F(UpdateWatcherTest, LastUpdateSearchStepsBackOneDayAtATime) {
    struct Case {
        const char* name;
        hours clockAhead;  // of the change
        int requests;
        int daysBack;  // of the moment reported; -1: none found
    };
    const Case cases[] = {
        // Changed five days and an hour before "now" (and 10 to 12 minutes):
        // found at the sixth day back.
        {"found", hours(5 * 24 + 1), 7, 6},
        {"none in 100 days", hours(200 * 24), 100, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto changed = standNow();
        changeOnStand();
        const auto now = changed + c.clockAhead;
        rig.clock.set(now);
        testing::ScriptedPrompts prompts;
        const int before = rig.requests;
        const std::string report = watcher.reportLastUpdate(prompts);
        EXPECT_EQ(rig.requests - before, c.requests);
        const std::string expected = c.daysBack < 0
                                         ? "Обновлений информации не было более 100 дней "
                                         : shownMomentText(now - c.daysBack * hours(24));
        EXPECT_EQ(report, expected);
        ASSERT_EQ(prompts.records().size(), 1u);
        const PromptMessage& shown = prompts.lastMessage();
        EXPECT_EQ(shown.text, expected);
        EXPECT_EQ(shown.caption, "Сообщение");
        EXPECT_EQ(shown.icon, PromptIcon::Warning);
        EXPECT_TRUE(shown.topmost);
        // The search leaves the watcher as it was.
        EXPECT_FALSE(watcher.notified());
    }
}

}  // namespace
}  // namespace kordon::notifications

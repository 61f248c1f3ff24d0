// The program-update check of start-up against the version file the gateway
// stand serves, fetched with the download transport as the program does.

#include <gtest/gtest.h>

#include <fstream>

#include "StandFixture.h"
#include "base/IniFile.h"
#include "settings/Settings.h"
#include "transport/GatewayClient.h"
#include "ui/app/core/StartupSequence.h"

namespace kordon::ui {
namespace {

using testing::ScriptedPrompts;
using testing::SharedStand;

// The windows of start-up with the real fetch; every other step does nothing.
class FetchingWindows final : public StartupWindows {
public:
    explicit FetchingWindows(const Clock& clock) : clock_(clock) {}

    int fetches = 0;
    int attempts = 0;  // sends, as the download window's log counts them

    std::optional<std::string> fetchUpdateFile(const std::string& url,
                                               const std::filesystem::path& destination) override {
        ++fetches;
        ScriptedPrompts quiet;
        transport::DownloadObserver observer;
        observer.logLine = [this](const std::string& line) {
            if (line.find("HTTP.HTTPMethod(Method,URL)") != std::string::npos)
                ++attempts;
        };
        transport::DownloadTransport download(clock_, quiet, observer);
        auto text = fetchVersionFile(download, url, {}, destination);
        // The file operation never shows a message of its own.
        EXPECT_TRUE(quiet.records().empty());
        return text;
    }
    void clearClipboard() override {}
    void showKordonSection(const settings::KordonSectionSettings&) override {}
    void prepareSigningWindow() override {}
    void copyStatusPanels() override {}
    void setPageSize(int) override {}
    void showBaseAddress(const std::string&) override {}
    void handOverAddresses(const std::string&, const std::string&) override {}
    void resetRefreshCountdown(bool) override {}
    void fetchFirstPage() override {}
    void restoreJournalLayout() override {}
    void switchUpdateWatcherOn() override {}
    void actOnCommandLine() override {}
    void focusJournalGrid() override {}

private:
    const Clock& clock_;
};

// 16 December 2026, noon UTC.
std::chrono::system_clock::time_point testNow() {
    return std::chrono::sys_days(std::chrono::year{2026} / 12 / 16) + std::chrono::hours(12);
}

class UpdateCheckTest : public ::testing::Test {
protected:
    UpdateCheckTest() : clock(testNow()) {
        options = readStartupOptions(install.installDir());
        options.updateFileUrl = SharedStand::get().versionFileUrl();
        options.programVersion = "1.4.2";
        install.folder().write("Shlagbaum.ini", "[Kordon]\r\nCHECK_lAST_UPDATE=15122026\r\n");
    }

    struct Start {
        std::optional<int> exitCode;
        std::vector<std::string> messages;
        int fetches = 0;
        int attempts = 0;
        int standRequests = 0;
    };

    // One start of the program up to the end of its show handler.
    Start start(std::optional<PromptAnswer> answer = std::nullopt) {
        ScriptedPrompts prompts;
        if (answer)
            prompts.answerNext(*answer);
        FetchingWindows windows(clock);
        // A user with credentials: start-up itself has nothing to say.
        settings::TSettings settings;
        settings.userId = "BY0001";
        settings.token = "token";
        settings.webServiceUrl = SharedStand::get().baseUrl();
        settings::SettingsForm form;
        form.serialNumber = "4A0F";
        const int before = SharedStand::get().updateSiteRequests();
        StartupContext context{prompts, clock,   install.installDir(), options, settings,
                               form,    windows, std::nullopt,         false};
        StartupOutcome outcome = runMainWindowShow(context);
        EXPECT_TRUE(prompts.scriptUsedUp());
        return {outcome.exitCode, prompts.messageTexts(), windows.fetches, windows.attempts,
                SharedStand::get().updateSiteRequests() - before};
    }

    std::string lastCheck() {
        return IniFile::load(install.installDir().settingsFile())
            .readString("Kordon", "CHECK_lAST_UPDATE", "");
    }

    testing::TemporaryInstallDir install;
    testing::ManualClock clock;
    StartupOptions options;
};

TEST_F(UpdateCheckTest, NewerVersionAsksAndNoEndsTheProgram) {
    SharedStand::get().updateSiteRequests(
        "version=1.4.10&notice=" + transport::encodeUrlComponent("Вышла версия 1.4.10.") +
        "&failures=0");
    Start run = start(PromptAnswer::No);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0],
              "Вышла версия 1.4.10.\r\nРекомендуется обновить программное обеспечение!\r\n"
              "Продолжить выполнение программы?");
    EXPECT_EQ(run.standRequests, 1);
    EXPECT_EQ(lastCheck(), "16122026");
    // The version file lies in the program's own folder beside the settings.
    std::ifstream hist(install.folder().path() / "Norim" / "hist.txt");
    std::string firstLine;
    std::getline(hist, firstLine);
    EXPECT_EQ(firstLine, "1.4.10,Вышла версия 1.4.10.\r");
}

TEST_F(UpdateCheckTest, SameVersionIsSilentAndASecondStartThatDayAsksNothing) {
    SharedStand::get().updateSiteRequests("version=1.4.2&failures=0");
    Start first = start();
    EXPECT_EQ(first.exitCode, std::nullopt);
    EXPECT_TRUE(first.messages.empty());
    EXPECT_EQ(first.standRequests, 1);
    EXPECT_EQ(lastCheck(), "16122026");

    SharedStand::get().updateSiteRequests("version=9.0");
    clock.advance(std::chrono::hours(5));
    Start second = start();
    EXPECT_EQ(second.fetches, 0);
    EXPECT_EQ(second.standRequests, 0);
    EXPECT_TRUE(second.messages.empty());

    // The next day checks again and finds the newer version.
    clock.advance(std::chrono::hours(24));
    Start nextDay = start(PromptAnswer::Yes);
    EXPECT_EQ(nextDay.standRequests, 1);
    EXPECT_EQ(nextDay.messages.size(), 1u);
    EXPECT_EQ(nextDay.exitCode, std::nullopt);
    EXPECT_EQ(lastCheck(), "17122026");
}

TEST_F(UpdateCheckTest, ServerErrorsAreTriedThreeTimes) {
    struct Case {
        const char* name;
        int failures;
        int standRequests;
        bool asks;
        const char* lastCheck;  // a check without an answer is tried again next start
    };
    const Case cases[] = {
        {"every answer 503", 5, 3, false, "15122026"},
        {"the third answer serves the file", 2, 3, true, "16122026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install.folder().write("Shlagbaum.ini", "[Kordon]\r\nCHECK_lAST_UPDATE=15122026\r\n");
        SharedStand::get().updateSiteRequests("version=2.0&notice=N&failures=" +
                                              std::to_string(c.failures));
        Start run = c.asks ? start(PromptAnswer::Yes) : start();
        EXPECT_EQ(run.standRequests, c.standRequests);
        EXPECT_EQ(run.attempts, 3);
        EXPECT_EQ(run.messages.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(lastCheck(), c.lastCheck);
    }
    SharedStand::get().updateSiteRequests("failures=0");
}

TEST_F(UpdateCheckTest, UnreachableSiteIsSilentAndTriedAgainAtTheNextStart) {
    options.updateFileUrl = "http://127.0.0.1:1/kordonvers.txt";
    Start run = start();
    EXPECT_EQ(run.exitCode, std::nullopt);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(run.fetches, 1);
    EXPECT_EQ(run.attempts, 3);
    EXPECT_EQ(lastCheck(), "15122026");

    // The site is back an hour later: the same day's next start checks.
    options.updateFileUrl = SharedStand::get().versionFileUrl();
    SharedStand::get().updateSiteRequests("version=1.4.2&failures=0");
    clock.advance(std::chrono::hours(1));
    Start again = start();
    EXPECT_EQ(again.fetches, 1);
    EXPECT_EQ(again.standRequests, 1);
    EXPECT_EQ(lastCheck(), "16122026");
}

TEST_F(UpdateCheckTest, FreshInstallationStartsWithoutAMessage) {
    // No settings file and no update folder: the defaults of a new user.
    std::filesystem::remove(install.installDir().settingsFile());
    options = readStartupOptions(install.installDir());
    options.updateFileUrl = SharedStand::get().versionFileUrl();
    options.programVersion = "1.4.2";
    SharedStand::get().updateSiteRequests("version=1.4.2&failures=0");
    Start run = start();
    EXPECT_EQ(run.fetches, 1);
    EXPECT_EQ(run.standRequests, 1);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    EXPECT_TRUE(std::filesystem::is_directory(install.folder().path() / "Norim"));
}

}  // namespace
}  // namespace kordon::ui

/*
 * Drives the start and the closing of the main window against temporary folders, a clock set by
 * hand and scripted message boxes, without opening a real window. The fixture holds inputs with
 * which a start succeeds silently; a test changes some of them, calls runMainWindowShow and
 * compares the returned outcome, the list of steps in RecordingWindows, the messages in
 * ScriptedPrompts and the settings file left on disk. That file carries state from one run to the
 * next, so tests that loop over cases write it anew for each case. The later tests call the
 * version, options, required-file and closing functions directly.
 */
#include <gtest/gtest.h>

#include "base/DateText.h"
#include "base/IniFile.h"
#include "settings/Settings.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/app/core/CertificateExpiry.h"
#include "ui/app/core/StartupSequence.h"

namespace kordon::ui {
namespace {

using testing::ScriptedPrompts;

// Records every step the show handler asks of the windows, in order.
class RecordingWindows final : public StartupWindows {
public:
    // Values are written into the step text, as in "page size 50", so comparing one vector checks
    // the order of the calls and their arguments together. Rewording a step here means rewording
    // the expected lists below.
    std::vector<std::string> steps;
    // The text a fetch hands back; left empty it plays a fetch that failed.
    std::optional<std::string> updateFile;
    std::string fetchedUrl;
    std::filesystem::path fetchedTo;

    void clearClipboard() override { steps.push_back("clipboard"); }
    void showKordonSection(const settings::KordonSectionSettings& section) override {
        steps.push_back(std::string("kordon section beep=") +
                        (section.controlMessBeep ? "1" : "0"));
    }
    // The version text reaches the handler through the return value alone: nothing is written to
    // the destination, which is only kept so that a test can check the path asked for.
    std::optional<std::string> fetchUpdateFile(const std::string& url,
                                               const std::filesystem::path& destination) override {
        steps.push_back("fetch update");
        fetchedUrl = url;
        fetchedTo = destination;
        return updateFile;
    }
    void prepareSigningWindow() override { steps.push_back("prepare signing"); }
    void copyStatusPanels() override { steps.push_back("panels 4 5"); }
    void setPageSize(int pageSize) override {
        steps.push_back("page size " + std::to_string(pageSize));
    }
    void showBaseAddress(const std::string& labelText) override { steps.push_back(labelText); }
    void handOverAddresses(const std::string& web, const std::string& local) override {
        steps.push_back("addresses " + web + " " + local);
    }
    void resetRefreshCountdown(bool timerOn) override {
        steps.push_back(std::string("countdown timer ") + (timerOn ? "on" : "off"));
    }
    void fetchFirstPage() override { steps.push_back("first page"); }
    void restoreJournalLayout() override { steps.push_back("restore layout"); }
    void switchUpdateWatcherOn() override { steps.push_back("watcher on"); }
    void actOnCommandLine() override { steps.push_back("command line"); }
    void focusJournalGrid() override { steps.push_back("focus grid"); }
    // Unlike the other overrides this one adds no step, so the expected step lists stay the same
    // whether or not a certificate is set. With no certificateEnd it returns before touching the
    // clock, which is why tests that don't deal with certificates can leave that pointer null.
    std::optional<std::string> certificateExpiryWarning() override {
        if (!certificateEnd)
            return std::nullopt;
        // The ui:: is required: inside the class the bare name finds this member, which takes no
        // arguments, and hides the free function of the same name.
        return ui::certificateExpiryWarning(*certificateEnd, clock->today());
    }

    // The signing certificate's end, read against this clock.
    std::optional<std::chrono::sys_seconds> certificateEnd;
    // Not owned. It has to be set before a run whenever certificateEnd has a value, because the
    // override above then dereferences it.
    const Clock* clock = nullptr;
};

constexpr std::string_view kTestUrl = "http://127.0.0.1:18080/ServiceISZL/ecd/v2/";
// With this address the start needs the tunnel program in the process folder. With kTestUrl the
// check passes although the fixture's process folder is empty.
constexpr std::string_view kProductionUrl = "https://ecd.customs.gov.by:10446/ServiceISZL/ecd/v2/";

// 16 December 2026, noon UTC: the same calendar day in every time zone we run in.
std::chrono::system_clock::time_point testNow() {
    return std::chrono::sys_days(std::chrono::year{2026} / 12 / 16) + std::chrono::hours(12);
}

// googletest builds a new fixture object for each test, so changes don't leak from test to test.
// They do carry over between the cases of a loop inside one test, which therefore have to set
// again whatever an earlier case changed.
class StartupFixture : public ::testing::Test {
protected:
    // Sets up a start that passes every check and shows no message: user id, token and serial
    // number are filled in, the address needs no tunnel, and CHECK_UPDATE=0 keeps the update check
    // from fetching. The body uses install and processes, which exist by then because all members
    // are constructed before it runs.
    StartupFixture() : clock(testNow()) {
        options.processFolder = processes.path();
        options.updateFolder = install.folder().path() / "Norim";
        options.programVersion = "1.0.5";
        settings.userId = "BY0001";
        settings.token = "secret-token";
        settings.webServiceUrl = kTestUrl;
        settings.localServiceUrl = "http://127.0.0.1:8084/";
        settings.pageSize = 50;
        form.serialNumber = "4A0F";
        writeKordonSection("CHECK_UPDATE=0\r\n");
    }

    // The body becomes the whole settings file, replacing the earlier one. The update cases depend
    // on that: "same version" gives an empty section and must fetch, although the case before it
    // left the clock's day in CHECK_lAST_UPDATE.
    void writeKordonSection(const std::string& body) {
        install.folder().write("Shlagbaum.ini", "[Kordon]\r\n" + body);
    }

    // The context refers to the fixture's own objects instead of copying them, so after the run a
    // test can read the changed settings, the recorded steps and the messages from the members.
    // The initialiser is positional and must follow the field order of StartupContext.
    StartupOutcome run() {
        StartupContext context{prompts, clock,   install.installDir(), options,   settings,
                               form,    windows, commandLine,          parameters};
        return runMainWindowShow(context);
    }

    testing::TemporaryInstallDir install;
    testing::TemporaryFolder processes;
    testing::ManualClock clock;
    ScriptedPrompts prompts;
    StartupOptions options;
    settings::TSettings settings;
    // The certificate's serialNumber and attributeCertificateFile are set here, while the user id,
    // the token and IdCardMode sit in settings. A credential case has to fill both objects.
    settings::SettingsForm form;
    RecordingWindows windows;
    // User id first, then token. When empty, the pair stored in settings is used.
    std::optional<std::pair<std::string, std::string>> commandLine;
    bool parameters = false;
};

// The reference order for an undisturbed start. No "fetch update" appears because the fixture
// switches the check off, and beep=1 comes out although the section doesn't mention the beep, so
// it is on by default.
TEST_F(StartupFixture, WithCredentialsRunsEveryStepInOrderAndShowsNothing) {
    StartupOutcome outcome = run();
    EXPECT_FALSE(outcome.exitCode);
    EXPECT_TRUE(outcome.tunnelCheckPassed);
    EXPECT_TRUE(outcome.credentialsPresent);
    std::vector<std::string> expected = {
        "clipboard",
        "kordon section beep=1",
        "prepare signing",
        "panels 4 5",
        "page size 50",
        "URL : " + std::string(kTestUrl),
        "addresses " + std::string(kTestUrl) + " http://127.0.0.1:8084/",
        "countdown timer on",
        "first page",
        "restore layout",
        "watcher on",
        "focus grid",
    };
    EXPECT_EQ(windows.steps, expected);
    EXPECT_TRUE(prompts.records().empty());
}

// Each case starts twice on one day and once on the next. With 30 days left the first start
// speaks, the second is silent and the next day's speaks again, two messages in all; with 31 left
// the first day is silent and only the next day's start speaks.
TEST_F(StartupFixture, TheSigningCertificatesEndIsSaidOnceADayFromThirtyDaysBefore) {
    using std::chrono::days;
    struct Case {
        int daysLeft;
        std::string said;  // empty: nothing said
    };
    const std::vector<Case> cases = {
        {31, ""},
        {30, "До окончания срока действия сертификата подписи осталось 30 дней (по 15.01.2027)."},
        {1, "До окончания срока действия сертификата подписи остался 1 день (по 17.12.2026)."},
        {0, "Срок действия сертификата подписи истекает сегодня (16.12.2026)."},
    };
    windows.clock = &clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysLeft);
        clock.set(testNow());
        // Writing the section anew drops the CERT_EXPIRY_SAID mark left by the previous case, so
        // every case begins as if nothing had been said yet.
        writeKordonSection("CHECK_UPDATE=0\r\n");
        // The prompts object is shared by all cases and keeps collecting, so the count at the
        // start of a case marks where its own messages begin.
        const std::size_t before = prompts.messageTexts().size();
        auto saidSince = [&] {
            const std::vector<std::string> all = prompts.messageTexts();
            return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before),
                                            all.end());
        };
        // The end is a whole number of days after the clock's noon, so the days left come out
        // exactly as the case says. The floor is needed because certificateEnd holds seconds and a
        // finer system_clock time doesn't convert to that implicitly.
        windows.certificateEnd =
            std::chrono::floor<std::chrono::seconds>(testNow()) + days(c.daysLeft);
        EXPECT_EQ(certificateDaysLeft(*windows.certificateEnd, clock.today()), c.daysLeft);

        // Two starts on one day: said at the first only.
        run();
        run();
        const std::vector<std::string> expected =
            c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said};
        EXPECT_EQ(saidSince(), expected);
        if (!c.said.empty()) {
            EXPECT_EQ(prompts.lastMessage().caption, "Внимание");
            // The day of the message is kept in the settings file as day, month and year without
            // separators. This mark is how the second start, a separate run, knows that the
            // warning was already given.
            EXPECT_EQ(IniFile::load(install.installDir().settingsFile())
                          .readString("Kordon", "CERT_EXPIRY_SAID", ""),
                      "16122026");
        }
        // The next day it is said (again), one day nearer the end or after it:
        // 31 days before the end is the day before the first word.
        clock.advance(days(1));
        run();
        // An ASSERT, not an EXPECT: it leaves the test when the count is wrong, before back()
        // could be called on an empty vector. The expected count is 0 + 1 for the 31-day case and
        // 1 + 1 for the others.
        ASSERT_EQ(saidSince().size(), expected.size() + 1);
        EXPECT_EQ(saidSince().back(),
                  *ui::certificateExpiryWarning(*windows.certificateEnd, clock.today()));
    }
    // Russian picks the form of the noun by the last digit, except for 11 to 14. So 21 goes with
    // the form for one and 24 with the form for a few, while 12 takes the form for many although
    // it ends in 2.
    EXPECT_EQ(daysText(21), "21 день");
    EXPECT_EQ(daysText(12), "12 дней");
    EXPECT_EQ(daysText(24), "24 дня");
    EXPECT_EQ(
        ui::certificateExpiryWarning(std::chrono::floor<std::chrono::seconds>(testNow()) - days(2),
                                     std::chrono::year{2026} / 12 / 16),
        "Срок действия сертификата подписи истёк 14.12.2026.");
}

// The messages are listed in the order they must appear. A message doesn't imply present == false:
// a missing attribute certificate is reported, yet the start goes on.
struct CredentialCase {
    const char* name;
    std::string userId;
    std::string token;
    std::string serial;
    bool idCardMode;
    std::string attributeFile;
    std::vector<std::string> messages;
    bool present;
};

// User id, token and serial number are checked in that order, and the first one missing ends the
// checks, so "nothing set" yields one message and not three. ID card mode drops the need for a
// serial number and puts its attribute certificate check in front; as that check doesn't stop
// anything, "id card, nothing set" shows two messages.
TEST_F(StartupFixture, CredentialChecksStopAtTheFirstMissingOne) {
    const std::string userIdText =
        "Укажите \"ИДЕНТИФИКАЦИОННЫЙ НОМЕР ПОЛЬЗОВАТЕЛЯ\"\r\n\r\n(раздел "
        "\"Настройка->Параметры->...";
    const std::string tokenText =
        "Укажите \"ТОКЕН АВТОРИЗАЦИИ\"\r\n\r\n(раздел \"Настройка->Параметры->...";
    const std::string serialText =
        "Укажите СЕРИЙНЫЙ НОМЕР СЕРТИФИКАТА\r\n\r\n(раздел \"Настройка->Параметры->...\")";
    const std::string idCardText = "НЕ УАЗАН АТРИБУТНЫЙ СЕРТИФИКАТ К ID-КАРТЕ !";
    const std::vector<CredentialCase> cases = {
        {"nothing set", "", "", "", false, "", {userIdText}, false},
        {"no token", "BY1", "", "", false, "", {tokenText}, false},
        {"no serial", "BY1", "t", "", false, "", {serialText}, false},
        {"id card needs no serial", "BY1", "t", "", true, "card.acr", {}, true},
        {"id card without attribute file", "BY1", "t", "", true, "", {idCardText}, true},
        {"id card, nothing set", "", "", "", true, "", {idCardText, userIdText}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New prompts and windows per case let the whole message list and the last step be
        // compared without remains of earlier cases.
        ScriptedPrompts freshPrompts;
        RecordingWindows freshWindows;
        settings.userId = c.userId;
        settings.token = c.token;
        settings.IdCardMode = c.idCardMode;
        form.serialNumber = c.serial;
        form.attributeCertificateFile = c.attributeFile;
        StartupContext context{freshPrompts, clock,        install.installDir(), options, settings,
                               form,         freshWindows, std::nullopt,         false};
        StartupOutcome outcome = runMainWindowShow(context);
        EXPECT_EQ(outcome.credentialsPresent, c.present);
        EXPECT_EQ(freshPrompts.messageTexts(), c.messages);
        bool fetched = std::find(freshWindows.steps.begin(), freshWindows.steps.end(),
                                 "first page") != freshWindows.steps.end();
        bool countdown = std::find(freshWindows.steps.begin(), freshWindows.steps.end(),
                                   "countdown timer on") != freshWindows.steps.end();
        EXPECT_EQ(fetched, c.present);
        EXPECT_EQ(countdown, c.present);
        if (!c.present) {
            // A failed check ends the handler right after the addresses are handed over.
            EXPECT_EQ(freshWindows.steps.back(),
                      "addresses " + settings.webServiceUrl + " http://127.0.0.1:8084/");
        }
    }
    // Captions and icons of the three checks.
    ScriptedPrompts captions;
    RecordingWindows w;
    // The last case above left ID card mode on. Without this reset the third row below would not
    // be asked for a serial number, and its last message would be the one about the attribute
    // certificate.
    settings.IdCardMode = false;
    // Each row gets one check further: no user id, then no token, then both present with the
    // serial number cleared. Naming std::tuple makes literals of different lengths decay to const
    // char*, so the rows share one type, as the braced list requires.
    for (auto [user, token, caption, icon] :
         {std::tuple{"", "t", "Предупреждение", PromptIcon::Information},
          std::tuple{"u", "", "Предупреждение", PromptIcon::Information},
          std::tuple{"u", "t", "Ошибка", PromptIcon::Error}}) {
        settings.userId = user;
        settings.token = token;
        form.serialNumber.clear();
        StartupContext context{captions, clock, install.installDir(), options, settings,
                               form,     w,     std::nullopt,         false};
        runMainWindowShow(context);
        EXPECT_EQ(captions.lastMessage().caption, caption);
        EXPECT_EQ(captions.lastMessage().icon, icon);
    }
}

// The pair from the command line is written into settings itself, not just used for the one check,
// so code that reads settings later in the start sees it too.
TEST_F(StartupFixture, CommandLineCredentialsReplaceTheStoredOnes) {
    settings.userId.clear();
    settings.token.clear();
    commandLine = std::pair<std::string, std::string>{"BY77", "cli-token"};
    parameters = true;
    StartupOutcome outcome = run();
    EXPECT_TRUE(outcome.credentialsPresent);
    EXPECT_EQ(settings.userId, "BY77");
    EXPECT_EQ(settings.token, "cli-token");
    // With parameters the command line acts instead of the first page.
    std::vector<std::string> tail(windows.steps.end() - 3, windows.steps.end());
    // The step after the countdown is the command line and the one after that the focus, so the
    // "restore layout" and "watcher on" steps that an ordinary start has between them are left out
    // as well.
    EXPECT_EQ(tail, (std::vector<std::string>{"countdown timer on", "command line", "focus grid"}));
}

// The missing tunnel program leads to one warning and not to an exit. Compared with an ordinary
// start, the timer is off and "first page" is gone, while the layout, watcher and focus steps
// still follow.
TEST_F(StartupFixture, ProductionAddressNeedsTheTunnelProgram) {
    settings.webServiceUrl = kProductionUrl;
    // The folder imitates Linux /proc: a numbered directory per process, with the short name in
    // comm and the arguments in cmdline. One unrelated process is present, so the check has
    // something to read and must still answer no.
    processes.write("1/comm", "systemd\n");
    // The arguments are separated by NUL characters, so the length must be given; without it the
    // string would end at the first one. It is 10 for the path, 1, 6 for the argument and 1,
    // together 18.
    processes.write("1/cmdline", std::string("/sbin/init\0splash\0", 18));
    StartupOutcome outcome = run();
    EXPECT_FALSE(outcome.tunnelCheckPassed);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.lastMessage().text, "Программа \"GSecTLS.exe на ПК  не запущена!");
    EXPECT_EQ(prompts.lastMessage().caption, "Предупреждение");
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Warning);
    // The program goes on without the first page and with the timer off.
    std::vector<std::string> tail(windows.steps.end() - 4, windows.steps.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"countdown timer off", "restore layout", "watcher on",
                                              "focus grid"}));
}

// In the first case comm alone gives the program away. In the other two comm names only wine, so
// the match has to come from cmdline, once behind a Windows path with backslashes and once behind
// a Unix path in lower case.
TEST_F(StartupFixture, TunnelProgramIsFoundByItsNameInAnyLetterCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GSecTLS.exe\n", std::string("x\0", 2)},
        {"wine-preloader\n", std::string("C:\\Program Files\\GSecTLS\\GSecTLS.exe\0-d\0", 41)},
        {"wine\n", std::string("/opt/gsec/gsectls.exe\0", 22)},
    };
    settings.webServiceUrl = kProductionUrl;
    for (const auto& [comm, cmdline] : cases) {
        SCOPED_TRACE(comm);
        testing::TemporaryFolder proc;
        proc.write("self/comm", "GSecTLS.exe\n");  // not a process: ignored
        proc.write("4711/comm", comm);
        proc.write("4711/cmdline", cmdline);
        EXPECT_TRUE(processIsRunning(proc.path(), kTunnelProcessName));
    }
    testing::TemporaryFolder onlySelf;
    onlySelf.write("self/comm", "GSecTLS.exe\n");
    EXPECT_FALSE(processIsRunning(onlySelf.path(), kTunnelProcessName));
    // A process folder that doesn't exist counts as "not running" and doesn't throw.
    EXPECT_FALSE(processIsRunning(onlySelf.path() / "missing", kTunnelProcessName));
    // This test program itself is found in the real process list.
    EXPECT_TRUE(processIsRunning("/proc", "ui_core_tests"));
}

// How the update folder stands before start-up.
enum class Folder { Present, Missing, Unmakeable };

// An empty versionFile stands for a failed fetch, an empty answer for a run in which no question
// is expected, and an empty exitCode for a start that goes on.
struct UpdateCase {
    const char* name;
    std::string section;
    Folder folder;
    std::optional<std::string> versionFile;
    std::optional<PromptAnswer> answer;
    std::vector<std::string> messages;
    std::optional<int> exitCode;
    bool fetched;
    std::string writtenDate;  // CHECK_lAST_UPDATE after the run
};

// The check depends on CHECK_UPDATE, on by default, and on the day stored in CHECK_lAST_UPDATE:
// the same day means no fetch, even when 9.9 is on offer. Today's date is stored after any fetch
// that returned text, readable or not, and also when the folder can't be made. A failed fetch
// keeps the old date, which is what makes the next start try again.
TEST_F(StartupFixture, UpdateCheckAsksAboutANewerVersion) {
    // Exactly the text behind the comma in the version file. The first case ends that text with a
    // line break and the second doesn't, and both must show this same question.
    const std::string question =
        "Новая версия 1.0.6: исправлена отправка ДТС.\r\nРекомендуется обновить программное "
        "обеспечение!\r\nПродолжить выполнение программы?";
    const std::vector<UpdateCase> cases = {
        {"newer, user stops",
         "CHECK_UPDATE=1\r\nCHECK_lAST_UPDATE=15122026\r\n",
         Folder::Present,
         "1.0.6,Новая версия 1.0.6: исправлена отправка ДТС.\r\n",
         PromptAnswer::No,
         {question},
         1,
         true,
         "16122026"},
        {"newer, user goes on",
         "CHECK_UPDATE=1\r\nCHECK_lAST_UPDATE=01.01.2026\r\n",
         Folder::Present,
         "1.0.6,Новая версия 1.0.6: исправлена отправка ДТС.",
         PromptAnswer::Yes,
         {question},
         std::nullopt,
         true,
         "16122026"},
        {"same version",
         "",
         Folder::Present,
         "1.0.5,Текущая",
         std::nullopt,
         {},
         std::nullopt,
         true,
         "16122026"},
        {"checked today",
         "CHECK_lAST_UPDATE=16122026\r\n",
         Folder::Present,
         "9.9,x",
         std::nullopt,
         {},
         std::nullopt,
         false,
         "16122026"},
        {"switched off",
         "CHECK_UPDATE=0\r\nCHECK_lAST_UPDATE=01012020\r\n",
         Folder::Present,
         "9.9,x",
         std::nullopt,
         {},
         std::nullopt,
         false,
         "01012020"},
        // An unreachable site is silent, and the next start tries again.
        {"fetch fails",
         "CHECK_lAST_UPDATE=01012020\r\n",
         Folder::Present,
         std::nullopt,
         std::nullopt,
         {},
         std::nullopt,
         true,
         "01012020"},
        {"no comma in the file",
         "CHECK_lAST_UPDATE=01012020\r\n",
         Folder::Present,
         "<html>9.9</html>",
         std::nullopt,
         {},
         std::nullopt,
         true,
         "16122026"},
        // The program makes its own folder: no message on a fresh installation.
        {"folder missing",
         "CHECK_lAST_UPDATE=01012020\r\n",
         Folder::Missing,
         "1.0.5,x",
         std::nullopt,
         {},
         std::nullopt,
         true,
         "16122026"},
        {"folder cannot be made",
         "CHECK_lAST_UPDATE=01012020\r\n",
         Folder::Unmakeable,
         "9.9,x",
         std::nullopt,
         {(install.folder().path() / "Norim").string()},
         std::nullopt,
         false,
         "16122026"},
        // Numbers compare as numbers: 1.0.10 is newer than 1.0.5.
        {"newer by a two-digit number",
         "CHECK_lAST_UPDATE=01012020\r\n",
         Folder::Present,
         "1.0.10,Новая версия 1.0.6: исправлена отправка ДТС.",
         PromptAnswer::Yes,
         {question},
         std::nullopt,
         true,
         "16122026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeKordonSection(c.section);
        // Removes whatever the previous case left under this name, be it a folder or the plain
        // file of the Unmakeable case. If that file stayed, the next case could not create its
        // folder.
        std::filesystem::remove_all(options.updateFolder);
        if (c.folder == Folder::Present)
            std::filesystem::create_directories(options.updateFolder);
        // A plain file already holding the name makes creating the directory fail, without any
        // change of permissions.
        if (c.folder == Folder::Unmakeable)
            install.folder().write("Norim", "a file where the folder would be");
        ScriptedPrompts freshPrompts;
        if (c.answer)
            freshPrompts.answerNext(*c.answer);
        RecordingWindows freshWindows;
        freshWindows.updateFile = c.versionFile;
        StartupContext context{freshPrompts, clock,        install.installDir(), options, settings,
                               form,         freshWindows, std::nullopt,         false};
        StartupOutcome outcome = runMainWindowShow(context);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(freshPrompts.messageTexts(), c.messages);
        // Fails when an answer was scripted but the question never came, which the step list could
        // not show.
        EXPECT_TRUE(freshPrompts.scriptUsedUp());
        bool fetched = std::find(freshWindows.steps.begin(), freshWindows.steps.end(),
                                 "fetch update") != freshWindows.steps.end();
        EXPECT_EQ(fetched, c.fetched);
        if (fetched) {
            // The fixture leaves updateFileUrl alone, so the address built into StartupOptions
            // must arrive here.
            EXPECT_EQ(freshWindows.fetchedUrl, std::string(kDefaultUpdateFileUrl));
            EXPECT_EQ(freshWindows.fetchedTo, options.updateFolder / "hist.txt");
        }
        // An exit stops the handler before the signing window is prepared.
        bool prepared = std::find(freshWindows.steps.begin(), freshWindows.steps.end(),
                                  "prepare signing") != freshWindows.steps.end();
        // This asks whether there is an exit code, not what it is: a code of 0 would also mean
        // that the handler stopped.
        EXPECT_EQ(prepared, !c.exitCode);
        // Loaded again from disk, so the date must really have been saved and not just changed in
        // memory.
        IniFile ini = IniFile::load(install.installDir().settingsFile());
        EXPECT_EQ(ini.readString("Kordon", "CHECK_lAST_UPDATE", ""), c.writtenDate);
        if (c.folder == Folder::Missing) {
            EXPECT_TRUE(std::filesystem::is_directory(options.updateFolder));
        }
    }
}

// The version runs up to the first comma and loses the spaces around it. The notice is all that
// follows, later lines included, with only the final line break cut off.
TEST(VersionTest, VersionFileIsTheFirstLinesVersionAndTheRestItsNotice) {
    auto file = readVersionFile(" 2.1.0 ,Вышла версия 2.1.\r\nСм. сайт.\r\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->newest, "2.1.0");
    EXPECT_EQ(file->notice, "Вышла версия 2.1.\r\nСм. сайт.");
    // Rejected are an empty text, a text without a comma, an empty version, a version made of
    // spaces, and a comma that first appears on the second line.
    for (std::string_view bad : {"", "2.1.0", ",notice", " ,notice", "2.1.0\r\n,notice"})
        EXPECT_FALSE(readVersionFile(bad)) << bad;
}

TEST(VersionTest, NumbersCompareAsNumbersAndOtherTextAsText) {
    struct Case {
        const char* offered;
        const char* own;
        bool newer;
    };
    const Case cases[] = {
        {"1.0.6", "1.0.5", true},    {"1.0.5", "1.0.5", false},  {"1.0.4", "1.0.5", false},
        {"1.0.10", "1.0.9", true},   {"1.0.9", "1.0.10", false}, {"1.1", "1.0.9", true},
        {"1.0.0.0", "1.0", false},   {"1.0.0.1", "1.0", true},   {"2.0beta", "1.9", true},
        {"1.0-rc", "1.0-rc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNewerVersion(c.offered, c.own), c.newer) << c.offered << " vs " << c.own;
}

TEST(StartupOptionsTest, AddressesComeFromTheSettingsFile) {
    testing::TemporaryInstallDir install;
    StartupOptions defaults = readStartupOptions(install.installDir());
    EXPECT_EQ(defaults.updateFileUrl, kDefaultUpdateFileUrl);
    EXPECT_EQ(defaults.productionHost, kDefaultProductionHost);
    EXPECT_EQ(defaults.updateFolder, install.folder().path() / "Norim");
    // The options are read from the file on each call, so a second call is enough to pick up the
    // new addresses.
    install.folder().write("Shlagbaum.ini",
                           "[Kordon]\r\nUPDATE_FILE_URL=http://127.0.0.1:18080/update/"
                           "kordonvers.txt\r\nPRODUCTION_HOST=gw.example\r\n");
    StartupOptions options = readStartupOptions(install.installDir());
    EXPECT_EQ(options.updateFileUrl, "http://127.0.0.1:18080/update/kordonvers.txt");
    EXPECT_EQ(options.productionHost, "gw.example");
}

// User folders handed to InstallDir redirect both paths: settings come from the config folder and
// the update folder lies under state. The two settings files name different hosts on purpose, so
// the value read tells which file won.
TEST(StartupOptionsTest, AReadOnlyInstallationReadsAndFetchesInTheUsersFolders) {
    testing::TemporaryFolder program;
    testing::TemporaryFolder home;
    const InstallDir installDir(
        program.file("Kordon"),
        UserFolders{home.path() / "config", home.path() / "state", home.path() / "docs"});
    program.write("Shlagbaum.ini", "[Kordon]\r\nPRODUCTION_HOST=beside.example\r\n");
    home.write("config/Shlagbaum.ini", "[Kordon]\r\nPRODUCTION_HOST=users.example\r\n");
    StartupOptions options = readStartupOptions(installDir);
    EXPECT_EQ(options.productionHost, "users.example");
    EXPECT_EQ(options.updateFolder, home.path() / "state" / "Norim");
}

// The files are checked in list order and the search ends at the first gap: a.pem and b.pem are
// both absent, yet one message names a.pem alone. TemporaryFolder::file only builds a path, while
// write also creates the file.
TEST(RequiredFilesTest, TheFirstMissingFileIsReported) {
    testing::TemporaryFolder folder;
    auto present = folder.write("ca.pem", "x");
    ScriptedPrompts prompts;
    EXPECT_TRUE(checkRequiredFiles({present}, prompts));
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_FALSE(
        checkRequiredFiles({present, folder.file("a.pem"), folder.file("b.pem")}, prompts));
    ASSERT_EQ(prompts.records().size(), 1u);
    const auto& message = prompts.lastMessage();
    EXPECT_EQ(message.caption, "Внимание");
    EXPECT_EQ(message.icon, PromptIcon::Warning);
    EXPECT_TRUE(message.topmost);
    EXPECT_TRUE(
        message.text.starts_with("Отсутствует файл " + folder.file("a.pem").string() + "\r\n"));
    EXPECT_TRUE(message.text.ends_with("\r\nРаздел \"Обновление\""));
}

// The page size arrives as the text shown in the window and is stored as Limit, next to the form's
// fields and the section's switches, in one settings file.
TEST(ShutdownTest, ThePageSizeShownBecomesLimitAndSettingsAreSaved) {
    testing::TemporaryInstallDir install;
    ScriptedPrompts prompts;
    settings::SettingsForm form;
    form.userId = "BY0001";
    settings::KordonSectionSettings section;
    section.controlMessBeep = false;
    EXPECT_EQ(closeMainWindow(install.installDir(), form, section, "100", prompts), 0);
    IniFile ini = IniFile::load(install.installDir().settingsFile());
    EXPECT_EQ(ini.readString("OAIS", "Limit", ""), "100");
    EXPECT_EQ(ini.readString("OAIS", "UserIdServiceOAIS", ""), "BY0001");
    // The fallback is true, so reading false proves that the key was written.
    EXPECT_FALSE(ini.readBool("Kordon", "ControlMessBeep", true));
    EXPECT_TRUE(prompts.records().empty());

    // A settings file that cannot be written is reported; closing goes on.
    testing::TemporaryInstallDir blocked;
    // A directory under the settings file's name makes saving fail. The result is still 0, so a
    // caller can't learn of the failure from it; the message is the only sign.
    std::filesystem::create_directories(blocked.installDir().settingsFile());
    EXPECT_EQ(closeMainWindow(blocked.installDir(), form, section, "20", prompts), 0);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.lastMessage().caption, "Ошибка");
}

// A long form of the suite's command line (13 to 20 parameters) brings the
// caller's certificate, address, user id and token for its run: closing the
// window after it leaves the user's settings file as it was, byte for byte.
TEST(ShutdownTest, TheWindowOfALongFormSavesNothing) {
    const std::string userOwn =
        "[CERT]\r\nSERIALNOMER=USER-OWN\r\n[OAIS]\r\nTokenISZL=users-token\r\n"
        "UserIdServiceOAIS=users-id\r\nLimit=20\r\n";
    struct Case {
        int parameters;
        bool saves;
    };
    // 13 and 20 are the two ends of the range that must not save and 18 lies inside it; 0, 3 and 4
    // are outside and save as usual.
    for (const Case c : {Case{13, false}, Case{18, false}, Case{20, false}, Case{0, true},
                         Case{3, true}, Case{4, true}}) {
        SCOPED_TRACE(c.parameters);
        testing::TemporaryInstallDir install;
        install.folder().write("Shlagbaum.ini", userOwn);
        ScriptedPrompts prompts;
        settings::SettingsForm form;
        form.serialNumber = "CALLERS-CERTIFICATE";
        form.userId = "callers-id";
        form.token = "callers-token";
        // Only the number of parameters matters to this test, so each is a plain "x"; a count of 0
        // gives an empty command line.
        const CommandLine commandLine(
            std::vector<std::string>(static_cast<std::size_t>(c.parameters), "x"));
        EXPECT_EQ(closeMainWindow(install.installDir(), form, {}, "100", prompts, commandLine), 0);
        const std::string after = testing::readFileBytes(install.installDir().settingsFile());
        // Checked from both sides: a window that must not save leaves every byte alone, and one
        // that saves changes the file and puts the caller's token in it. Without the saving cases,
        // a closeMainWindow that wrote nothing at all would pass.
        EXPECT_EQ(after == userOwn, !c.saves);
        EXPECT_EQ(after.find("callers-token") != std::string::npos, c.saves);
    }
}

}  // namespace
}  // namespace kordon::ui

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/InstallDir.h"
#include "transport/DownloadTransport.h"
#include "ui/app/core/CommandLine.h"

namespace kordon {
class Clock;
class Prompts;
}  // namespace kordon

namespace kordon::settings {
struct KordonSectionSettings;
struct SettingsForm;
struct TSettings;
struct TProxySettings;
}  // namespace kordon::settings

namespace kordon::ui {

// The maker's update site: the version file whose first line starts with the
// newest version followed by a comma.
inline constexpr std::string_view kDefaultUpdateFileUrl =
    "https://update.kordon-soft.by/kordon/kordonvers.txt";
// The host of the production gateway, reached only through the TLS tunnel.
inline constexpr std::string_view kDefaultProductionHost = "ecd.customs.gov.by";
// The tunnel program's image name, compared without regard to letter case.
inline constexpr std::string_view kTunnelProcessName = "gsectls.exe";

// What start-up needs to know about this installation and this build. The
// two addresses are settings (section "Kordon" of the settings file), so a
// test installation points them at its own stand.
struct StartupOptions {
    std::string updateFileUrl{kDefaultUpdateFileUrl};
    std::string productionHost{kDefaultProductionHost};
    std::string tunnelProcessName{kTunnelProcessName};
    // Where the running processes are listed.
    std::filesystem::path processFolder{"/proc"};
    // The folder the version file is fetched into as "hist.txt"; the
    // program creates it when it is missing.
    std::filesystem::path updateFolder;
    // The executable's own version, compared as text with the newest one.
    std::string programVersion;
    // Files this build cannot work without that are not part of it (checked
    // when the signing window is created).
    std::vector<std::filesystem::path> requiredFiles;
};

// Reads "UPDATE_FILE_URL" and "PRODUCTION_HOST" of section "Kordon"; the
// update folder is "Norim" in the installation's state folder (beside the
// settings file in a writable installation). A missing or unreadable
// file leaves the defaults.
StartupOptions readStartupOptions(const InstallDir& installDir);

// The checks of the signing window's creation: the first required file that
// is missing is reported ("Внимание", warning, topmost) and false tells the
// caller to end the process with exit code 0.
bool checkRequiredFiles(const std::vector<std::filesystem::path>& requiredFiles, Prompts& prompts);

// True when a running process's image name equals `imageName`, letter case
// ignored. The name is taken from each process's "comm" and from the file
// name of its first command-line argument (a Windows program under a
// compatibility layer keeps its ".exe" name only there).
bool processIsRunning(const std::filesystem::path& processFolder, std::string_view imageName);

// The parts of the windows the main window's show handler drives. Each call
// is one step; the sequence decides which steps run and in what order.
class StartupWindows {
public:
    virtual ~StartupWindows() = default;

    virtual void clearClipboard() = 0;
    // The "Звук" box and the menu item "Проверка обновлений".
    virtual void showKordonSection(const settings::KordonSectionSettings& section) = 0;
    // Fetches the version file to `destination` and returns its text;
    // nullopt when the fetch failed.
    virtual std::optional<std::string> fetchUpdateFile(
        const std::string& url, const std::filesystem::path& destination) = 0;
    virtual void prepareSigningWindow() = 0;
    // Status panels 4 and 5 from the signing window's certificate and mode lines.
    virtual void copyStatusPanels() = 0;
    // The page size and its "Показать записей" box.
    virtual void setPageSize(int pageSize) = 0;
    virtual void showBaseAddress(const std::string& labelText) = 0;
    // The gateway client's and the local signing service's base addresses.
    virtual void handOverAddresses(const std::string& webServiceUrl,
                                   const std::string& localServiceUrl) = 0;
    // Resets the journal's refresh countdown; its timer runs only when `timerOn`.
    virtual void resetRefreshCountdown(bool timerOn) = 0;
    virtual void fetchFirstPage() = 0;
    virtual void restoreJournalLayout() = 0;
    virtual void switchUpdateWatcherOn() = 0;
    virtual void actOnCommandLine() = 0;
    virtual void focusJournalGrid() = 0;
    // What the status bar says of the signing certificate's end
    // (certificateExpiryWarning for today); nullopt while it is far off or
    // there is no certificate.
    virtual std::optional<std::string> certificateExpiryWarning() { return std::nullopt; }
};

struct StartupContext {
    Prompts& prompts;
    const Clock& clock;
    const InstallDir& installDir;
    const StartupOptions& options;
    settings::TSettings& settings;
    const settings::SettingsForm& form;
    StartupWindows& windows;
    // User id and token given on the command line, if any.
    std::optional<std::pair<std::string, std::string>> commandLineCredentials;
    bool hasCommandLineParameters = false;
};

struct StartupOutcome {
    // Set when the process must end with this code.
    std::optional<int> exitCode;
    bool tunnelCheckPassed = false;
    bool credentialsPresent = false;
};

// The main window's show handler, run once when it is first shown.
StartupOutcome runMainWindowShow(StartupContext& context);

// The start-up's word on the signing certificate's end: from 30 days before
// it, a warning once a day (the date it was said is kept in the settings file).
void sayCertificateExpiry(StartupContext& context);

// The program-update check of the show handler, at most once a day: the date
// of the check is written whatever its outcome. Exit code 1 when the user
// declines to continue with an outdated program.
std::optional<int> runUpdateCheck(StartupContext& context,
                                  const settings::KordonSectionSettings& section);

// The update site's version file: its first line starts with the newest
// version and a comma; everything after that comma is the site's notice.
struct VersionFile {
    std::string newest;
    std::string notice;
};
// nullopt for a text without a comma in its first line or without a version.
std::optional<VersionFile> readVersionFile(std::string_view text);

// Whether the version offered is newer than the program's own. Versions made
// of dot-separated numbers compare number by number ("1.0.10" is newer than
// "1.0.9"); any other text compares as text.
bool isNewerVersion(std::string_view offered, std::string_view own);

// The proxy of the settings for the download transport.
transport::TProxy downloadProxy(const settings::TProxySettings& proxy);

// The version file fetched with the download transport into `destination`:
// its text when the site answered 200, nullopt otherwise.
std::optional<std::string> fetchVersionFile(transport::DownloadTransport& download,
                                            const std::string& url, const transport::TProxy& proxy,
                                            const std::filesystem::path& destination);

// The main window's close request: the page size shown becomes "Limit" and
// all settings are saved; a failure to save is reported and closing goes on.
// After a long form of the suite's command line nothing is saved: its
// certificate, address, user id and token were the caller's for that run
// (CommandLine::savesSettingsOnClose). Returns the process's exit code.
int closeMainWindow(const InstallDir& installDir, settings::SettingsForm& form,
                    const settings::KordonSectionSettings& section,
                    const std::string& pageSizeBoxText, Prompts& prompts,
                    const CommandLine& commandLine = CommandLine());

}  // namespace kordon::ui

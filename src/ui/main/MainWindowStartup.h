#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/app/core/StartupSequence.h"

namespace kordon {
class Clipboard;
}

namespace kordon::ui {

class MainWindow;

// The steps of start-up that belong to other windows and layers; each one
// that is not set does nothing (the update fetch then fails quietly).
struct MainWindowHooks {
    std::function<std::optional<std::string>(const std::string&, const std::filesystem::path&)>
        fetchUpdateFile;
    std::function<void()> prepareSigningWindow;
    // The signing window's certificate line and signing-mode line.
    std::function<std::string()> certificateLine;
    std::function<std::string()> signingModeLine;
    // The warning on the signing certificate's end, for the status bar and
    // the start-up (see certificateExpiryWarning).
    std::function<std::optional<std::string>()> certificateExpiry;
    std::function<void(const std::string&, const std::string&)> handOverAddresses;
    std::function<void(bool)> resetRefreshCountdown;
    std::function<void()> fetchFirstPage;
    std::function<void()> switchUpdateWatcherOn;
    std::function<void()> actOnCommandLine;
};

// The main window's side of the show handler: what it does with its own
// controls, and the hooks for the rest.
class MainWindowStartup final : public StartupWindows {
public:
    // `layoutFile` gives the current user's journal layout file.
    MainWindowStartup(MainWindow& window, Clipboard& clipboard,
                      std::function<std::filesystem::path()> layoutFile, MainWindowHooks hooks);

    void clearClipboard() override;
    void showKordonSection(const settings::KordonSectionSettings& section) override;
    std::optional<std::string> fetchUpdateFile(const std::string& url,
                                               const std::filesystem::path& destination) override;
    void prepareSigningWindow() override;
    void copyStatusPanels() override;
    void setPageSize(int pageSize) override;
    void showBaseAddress(const std::string& labelText) override;
    void handOverAddresses(const std::string& webServiceUrl,
                           const std::string& localServiceUrl) override;
    void resetRefreshCountdown(bool timerOn) override;
    void fetchFirstPage() override;
    void restoreJournalLayout() override;
    void switchUpdateWatcherOn() override;
    void actOnCommandLine() override;
    void focusJournalGrid() override;
    std::optional<std::string> certificateExpiryWarning() override;

private:
    MainWindow& window_;
    Clipboard& clipboard_;
    std::function<std::filesystem::path()> layoutFile_;
    MainWindowHooks hooks_;
};

}  // namespace kordon::ui

/*
 * Carries out the start-up steps of the main window, either on its own widgets or by passing them
 * to a hook. Steps that use a hook test it first, because calling an empty std::function throws.
 * The order of the steps is set by the caller through the StartupWindows interface; nothing here
 * remembers which have run.
 */
#include "ui/main/MainWindowStartup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include "base/Clipboard.h"
#include "settings/Settings.h"
#include "ui/main/MainWindow.h"

namespace kordon::ui {

// The window and the clipboard are held by reference and must outlive this object; the layout
// function and the hooks are moved in.
MainWindowStartup::MainWindowStartup(MainWindow& window, Clipboard& clipboard,
                                     std::function<std::filesystem::path()> layoutFile,
                                     MainWindowHooks hooks)
    : window_(window),
      clipboard_(clipboard),
      layoutFile_(std::move(layoutFile)),
      hooks_(std::move(hooks)) {}

void MainWindowStartup::clearClipboard() {
    clipboard_.clear();
}

void MainWindowStartup::showKordonSection(const settings::KordonSectionSettings& section) {
    window_.soundBox()->setChecked(section.controlMessBeep);
    window_.checkUpdatesAction()->setChecked(section.checkUpdate);
}

// The caller gets nullopt without a hook, and otherwise whatever the hook returns.
std::optional<std::string> MainWindowStartup::fetchUpdateFile(
    const std::string& url, const std::filesystem::path& destination) {
    if (!hooks_.fetchUpdateFile)
        return std::nullopt;
    return hooks_.fetchUpdateFile(url, destination);
}

void MainWindowStartup::prepareSigningWindow() {
    if (hooks_.prepareSigningWindow)
        hooks_.prepareSigningWindow();
}

// Each panel keeps its old text when its hook is not set. A certificate warning is added after two
// spaces, so line "A" with warning "B" shows as "A  B"; without the certificate line the warning
// is not shown here.
void MainWindowStartup::copyStatusPanels() {
    if (hooks_.certificateLine) {
        std::string line = hooks_.certificateLine();
        if (const std::optional<std::string> warning = certificateExpiryWarning())
            line += "  " + *warning;
        window_.statusPanel(4)->setText(QString::fromStdString(line));
    }
    if (hooks_.signingModeLine)
        window_.statusPanel(5)->setText(QString::fromStdString(hooks_.signingModeLine()));
}

std::optional<std::string> MainWindowStartup::certificateExpiryWarning() {
    return hooks_.certificateExpiry ? hooks_.certificateExpiry() : std::nullopt;
}

void MainWindowStartup::setPageSize(int pageSize) {
    // If the box is not editable, setCurrentText selects a matching item and changes nothing when
    // the list lacks that number.
    window_.pageSizeBox()->setCurrentText(QString::number(pageSize));
}

void MainWindowStartup::showBaseAddress(const std::string& labelText) {
    window_.baseAddressLabel()->setText(QString::fromStdString(labelText));
}

void MainWindowStartup::handOverAddresses(const std::string& webServiceUrl,
                                          const std::string& localServiceUrl) {
    if (hooks_.handOverAddresses)
        hooks_.handOverAddresses(webServiceUrl, localServiceUrl);
}

void MainWindowStartup::resetRefreshCountdown(bool timerOn) {
    if (hooks_.resetRefreshCountdown)
        hooks_.resetRefreshCountdown(timerOn);
}

void MainWindowStartup::fetchFirstPage() {
    if (hooks_.fetchFirstPage)
        hooks_.fetchFirstPage();
}

void MainWindowStartup::restoreJournalLayout() {
    // The path is asked for at this moment, not at construction, so it follows the current user.
    // Unlike the hooks, layoutFile_ is called untested and must be set.
    window_.restoreLayout(layoutFile_().string());
}

void MainWindowStartup::switchUpdateWatcherOn() {
    if (hooks_.switchUpdateWatcherOn)
        hooks_.switchUpdateWatcherOn();
}

void MainWindowStartup::actOnCommandLine() {
    if (hooks_.actOnCommandLine)
        hooks_.actOnCommandLine();
}

void MainWindowStartup::focusJournalGrid() {
    if (window_.grid()->isVisible())
        window_.grid()->setFocus();
}

}  // namespace kordon::ui

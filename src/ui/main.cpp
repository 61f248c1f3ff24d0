#include <curl/curl.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

#include "base/Clock.h"
#include "base/InstallDir.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/MainWindowStartup.h"
#include "ui/QtPrompts.h"
#include "ui/TfmKordon.h"
#include "ui/core/JournalView.h"
#include "ui/core/StartupSequence.h"

namespace {

// What this build cannot work without and does not carry itself: the trust
// store of the TLS library the transport was built with (HTTPS to the
// gateway fails without it).
std::vector<std::filesystem::path> tlsTrustStore() {
    std::vector<std::filesystem::path> files;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info && info->age >= CURLVERSION_SEVENTH && info->cainfo)
        files.emplace_back(info->cainfo);
    else if (info && info->age >= CURLVERSION_SEVENTH && info->capath)
        files.emplace_back(info->capath);
    return files;
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace kordon;
    QApplication application(argc, argv);
    ui::setUpProcessFormats(application);

    const InstallDir installDir = InstallDir::ofRunningProgram();
    ui::QtPrompts prompts;
    ui::QtClipboard clipboard;
    SystemClock clock;
    ui::StartupOptions options = ui::readStartupOptions(installDir);
    options.programVersion = QApplication::applicationVersion().toStdString();
    options.requiredFiles = tlsTrustStore();

    ui::TfmKordon mainWindow;
    if (!ui::checkRequiredFiles(options.requiredFiles, prompts))
        return 0;

    SettingsForm form;
    TSettings settings;
    try {
        loadSettings(installDir.settingsFile(), SettingsEnvironment{}, form, settings);
    } catch (const std::exception& error) {
        prompts.inform(error.what(), "Ошибка", PromptIcon::Error);
    }

    const std::filesystem::path layoutFile =
        ui::journalLayoutFile(installDir.tempFolder(), settings.userId);
    ui::MainWindowStartup steps(mainWindow, clipboard, layoutFile, ui::MainWindowHooks{});
    mainWindow.setCloseHandler([&] {
        KordonSectionSettings section;
        try {
            section = readKordonSection(installDir.settingsFile(), clock.today());
        } catch (const std::exception&) {
        }
        section.controlMessBeep = mainWindow.soundBox()->isChecked();
        section.checkUpdate = mainWindow.checkUpdatesAction()->isChecked();
        ui::closeMainWindow(installDir, form, section,
                            mainWindow.pageSizeBox()->currentText().toStdString(), prompts);
        mainWindow.saveLayout(layoutFile.string());
    });

    mainWindow.show();
    int exitCode = 0;
    QTimer::singleShot(0, &mainWindow, [&] {
        ui::StartupContext context{prompts, clock, installDir,   options, settings,
                                   form,    steps, std::nullopt, false};
        ui::StartupOutcome outcome = ui::runMainWindowShow(context);
        if (outcome.exitCode) {
            exitCode = *outcome.exitCode;
            application.exit(exitCode);
        }
    });
    int loopCode = application.exec();
    return exitCode ? exitCode : loopCode;
}

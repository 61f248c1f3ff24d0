#include <curl/curl.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "base/Clock.h"
#include "base/IniFile.h"
#include "base/InstallDir.h"
#include "journal/JournalQueries.h"
#include "journal/JournalTable.h"
#include "settings/Settings.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/TransportLog.h"
#include "ui/Application.h"
#include "ui/JournalGridModel.h"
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
    QElapsedTimer startTimer;
    startTimer.start();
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
    transport::TransportLog transportLog(transport::TransportLog::fileOf(installDir), clock);
    transport::TransportOptions transportOptions;
    try {
        transportOptions = transport::readTransportOptions(IniFile::load(installDir.settingsFile()),
                                                           installDir.folder());
    } catch (const std::exception&) {
        // The defaults stand; the settings dialog reports an unreadable file.
    }
    transport::HttpTransport http(transportLog, prompts, transportOptions);
    journal::RefreshCountdown countdown;
    transport::GatewayClient gateway(
        http,
        [&] {
            return transport::GatewayCredentials{settings.token, settings.userId};
        },
        transport::GatewayHooks{[](bool waiting) {
                                    if (waiting)
                                        QApplication::setOverrideCursor(Qt::WaitCursor);
                                    else
                                        QApplication::restoreOverrideCursor();
                                },
                                [&] { countdown.pause(); }});
    std::unique_ptr<journal::JournalQueries> queries;
    // The grid shows the rows of the last list query.
    auto showJournal = [&] {
        if (!queries)
            return;
        mainWindow.journal().assign(queries->journal().rows());
        mainWindow.gridModel().reload();
    };

    ui::MainWindowHooks hooks;
    hooks.handOverAddresses = [&](const std::string& webServiceUrl, const std::string&) {
        queries = std::make_unique<journal::JournalQueries>(
            journal::JournalEnvironment{prompts, clock, gateway, countdown, webServiceUrl, {}},
            settings.pageSize);
    };
    hooks.resetRefreshCountdown = [&](bool timerOn) {
        countdown.pause();
        if (timerOn)
            countdown.restart();
    };
    hooks.fetchFirstPage = [&] {
        if (!queries)
            return;
        queries->run(journal::QueryKind::BySendingDate);
        showJournal();
    };
    ui::MainWindowStartup steps(mainWindow, clipboard, layoutFile, hooks);
    QTimer refreshTimer;
    QObject::connect(&refreshTimer, &QTimer::timeout, [&] {
        if (!queries)
            return;
        queries->tick();
        mainWindow.statusPanel(1)->setText(QString::fromStdString(countdown.panelText()));
        // A refresh that fell due just now starts the counter again from zero.
        if (countdown.running() && countdown.counter() == 0)
            showJournal();
    });
    refreshTimer.start(1000);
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
            return;
        }
        // "--screenshots DIR": the main window as start-up left it, as a
        // picture, and the time start-up took; then the program ends.
        const QStringList arguments = QApplication::arguments();
        const qsizetype option = arguments.indexOf("--screenshots");
        if (option >= 0 && option + 1 < arguments.size()) {
            const QString file = arguments.at(option + 1) + "/TfmKordon.png";
            const bool saved = mainWindow.grab().save(file);
            std::fprintf(stderr, "%s %s; start-up took %lld ms\n",
                         saved ? "saved" : "could not save", file.toLocal8Bit().constData(),
                         static_cast<long long>(startTimer.elapsed()));
            application.exit(saved ? 0 : 2);
        }
    });
    int loopCode = application.exec();
    return exitCode ? exitCode : loopCode;
}

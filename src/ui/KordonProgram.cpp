#include "ui/KordonProgram.h"

#include <curl/curl.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QTimer>
#include <cstdio>

#include "base/IniFile.h"
#include "journal/JournalQueries.h"
#include "journal/MessageFetch.h"
#include "journal/Sending.h"
#include "signature/SignedXmlComponent.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/TransportLog.h"
#include "ui/MainWindowController.h"
#include "ui/MainWindowStartup.h"
#include "ui/Tf_proxy_settings.h"
#include "ui/TfmKordon.h"
#include "ui/core/JournalView.h"

namespace kordon::ui {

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

QString screenshotsFolder() {
    const QStringList arguments = QApplication::arguments();
    const qsizetype option = arguments.indexOf("--screenshots");
    if (option >= 0 && option + 1 < arguments.size())
        return arguments.at(option + 1);
    return {};
}

// Renders a window as the user would see it; one that is hidden is shown
// for the picture and hidden again.
bool saveWindowPicture(QWidget& window, const QString& file) {
    const bool wasVisible = window.isVisible();
    if (!wasVisible)
        window.show();
    QApplication::processEvents();
    const bool saved = window.grab().save(file);
    if (!wasVisible)
        window.hide();
    return saved;
}

}  // namespace

std::optional<std::string> KordonPrompts::askText(const std::string& caption,
                                                  const std::string& prompt,
                                                  const std::string& initial) {
    if (prompt != journal::kRevocationReasonLabel)
        return base_.askText(caption, prompt, initial);
    // The reason of a revocation may span several lines.
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setTextValue(QString::fromStdString(initial));
    dialog.resize(512, 250);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue().toStdString();
}

KordonProgram::KordonProgram(QApplication& application, QElapsedTimer startTimer)
    : application_(application),
      startTimer_(startTimer),
      installDir_(InstallDir::ofRunningProgram()) {
    options_ = readStartupOptions(installDir_);
    options_.programVersion = QApplication::applicationVersion().toStdString();
    options_.requiredFiles = tlsTrustStore();
    createWindows();
}

KordonProgram::~KordonProgram() = default;

void KordonProgram::createWindows() {
    // 1. The main window.
    mainWindow_ = std::make_unique<TfmKordon>();
    windows_.emplace_back("TfmKordon", mainWindow_.get());
    // 2. The signing window's creation: the required files, then the settings.
    if (!checkRequiredFiles(options_.requiredFiles, prompts_)) {
        stopped_ = true;
        return;
    }
    // 4. The settings dialog's creation loads the settings.
    loadProgramSettings();
    wireGateway();
    wireMainWindow();
}

void KordonProgram::loadProgramSettings() {
    const std::filesystem::path component = signedXmlLibraryPath(installDir_);
    SettingsEnvironment environment;
    environment.stbCryptInstalled = [component] { return signedXmlComponentAvailable(component); };
    try {
        loadSettings(installDir_.settingsFile(), environment, form_, settings_);
    } catch (const std::exception& error) {
        prompts_.inform(error.what(), "Ошибка", PromptIcon::Error);
    }
    layoutFile_ = journalLayoutFile(installDir_.tempFolder(), settings_.userId);
}

void KordonProgram::wireGateway() {
    transportLog_ = std::make_unique<transport::TransportLog>(
        transport::TransportLog::fileOf(installDir_), clock_);
    transport::TransportOptions transportOptions;
    try {
        transportOptions = transport::readTransportOptions(
            IniFile::load(installDir_.settingsFile()), installDir_.folder());
    } catch (const std::exception&) {
        // The defaults stand; the settings dialog reports an unreadable file.
    }
    http_ = std::make_unique<transport::HttpTransport>(*transportLog_, prompts_, transportOptions);
    gateway_ = std::make_unique<transport::GatewayClient>(
        *http_,
        [this] {
            return transport::GatewayCredentials{settings_.token, settings_.userId};
        },
        transport::GatewayHooks{[](bool waiting) {
                                    if (waiting)
                                        QApplication::setOverrideCursor(Qt::WaitCursor);
                                    else
                                        QApplication::restoreOverrideCursor();
                                },
                                [this] { countdown_.pause(); }});
}

void KordonProgram::wireMainWindow() {
    std::string revocationNamespace{journal::kDefaultRevocationNamespace};
    try {
        revocationNamespace =
            journal::revocationNamespace(IniFile::load(installDir_.settingsFile()));
    } catch (const std::exception&) {
        // An unreadable file keeps the customs service's namespace.
    }
    MainWindowEnvironment environment{
        prompts_, clipboard_, clock_, *gateway_, countdown_, settings_.webServiceUrl,
        settings_.pageSize, settings_.deleteSourcesAfterSend, form_.inFolder, revocationNamespace,
        nullptr, layoutFile_,
        // The annulment details of a cancelled request come from its notice.
        [this](const std::string& requestId) {
            journal::MessageFetch fetch(*gateway_, settings_.webServiceUrl, prompts_);
            return fetch.cancellationDetails(requestId);
        }};
    MainWindowOpeners openers;
    openers.openProxyDialog = [this] {
        Tf_proxy_settings dialog(installDir_.settingsFile(), settings_.proxy, prompts_,
                                 mainWindow_.get());
        dialog.exec();
    };
    controller_ =
        new MainWindowController(*mainWindow_, std::move(environment), std::move(openers));

    MainWindowHooks hooks;
    hooks.handOverAddresses = [this](const std::string& webServiceUrl, const std::string&) {
        controller_->setBaseUrl(webServiceUrl);
    };
    hooks.resetRefreshCountdown = [this](bool timerOn) {
        countdown_.pause();
        if (timerOn)
            countdown_.restart();
    };
    hooks.fetchFirstPage = [this] { controller_->runQuery(journal::QueryKind::BySendingDate); };
    startup_ = std::make_unique<MainWindowStartup>(*mainWindow_, clipboard_, layoutFile_, hooks);
    mainWindow_->setCloseHandler([this] { saveOnClose(); });
}

void KordonProgram::saveOnClose() {
    KordonSectionSettings section;
    try {
        section = readKordonSection(installDir_.settingsFile(), clock_.today());
    } catch (const std::exception&) {
    }
    section.controlMessBeep = mainWindow_->soundBox()->isChecked();
    section.checkUpdate = mainWindow_->checkUpdatesAction()->isChecked();
    closeMainWindow(installDir_, form_, section,
                    mainWindow_->pageSizeBox()->currentText().toStdString(), prompts_);
    mainWindow_->saveLayout(layoutFile_.string());
}

int KordonProgram::run() {
    if (stopped_)
        return 0;
    mainWindow_->show();
    QTimer::singleShot(0, mainWindow_.get(), [this] {
        StartupContext context{prompts_, clock_,    installDir_,  options_, settings_,
                               form_,    *startup_, std::nullopt, false};
        StartupOutcome outcome = runMainWindowShow(context);
        if (outcome.exitCode) {
            exitCode_ = *outcome.exitCode;
            application_.exit(exitCode_);
            return;
        }
        controller_->setPageSize(settings_.pageSize);
        controller_->startCountdownTimer();
        const QString folder = screenshotsFolder();
        if (!folder.isEmpty())
            saveScreenshots(folder);
    });
    const int loopCode = application_.exec();
    return exitCode_ ? exitCode_ : loopCode;
}

// "--screenshots DIR": the windows as start-up left them, as pictures, and
// the time start-up took; then the program ends.
void KordonProgram::saveScreenshots(const QString& folder) {
    const qint64 startup = startTimer_.elapsed();
    QDir().mkpath(folder);
    bool allSaved = true;
    auto save = [&](QWidget& window, const QString& name) {
        const QString file = folder + "/" + name + ".png";
        const bool saved = saveWindowPicture(window, file);
        allSaved = allSaved && saved;
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save",
                     file.toLocal8Bit().constData());
    };
    for (const auto& [name, window] : windows_)
        save(*window, name);
    {
        // Created anew each time it is opened.
        Tf_proxy_settings proxy(installDir_.settingsFile(), settings_.proxy, prompts_,
                                mainWindow_.get());
        save(proxy, "Tf_proxy_settings");
    }
    std::fprintf(stderr, "start-up took %lld ms\n", static_cast<long long>(startup));
    application_.exit(allSaved ? 0 : 2);
}

}  // namespace kordon::ui

#include "ui/app/KordonProgram.h"

#include <curl/curl.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/IniFile.h"
#include "certificates/AttributeCertificate.h"
#include "certificates/AttributeCertificateExport.h"
#include "certificates/CertificateImport.h"
#include "crypto/SoftwareProvider.h"
#include "documents/CustomsDocument.h"
#include "epd/EpdFromDeclaration.h"
#include "journal/ArchiveRecorder.h"
#include "journal/JournalQueries.h"
#include "journal/Sending.h"
#include "messages/MessageFetch.h"
#include "messages/MessageList.h"
#include "signature/SignedMessage.h"
#include "signature/SignedXmlComponent.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/TransportLog.h"
#include "ui/app/DesktopSession.h"
#include "ui/app/HelpWindow.h"
#include "ui/app/OutsideRequestServer.h"
#include "ui/app/core/CertificateExpiry.h"
#include "ui/app/core/ProgramArchive.h"
#include "ui/app/core/WindowPassword.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/epd/EpdBuilderWindow.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowController.h"
#include "ui/main/MainWindowStartup.h"
#include "ui/main/core/JournalView.h"
#include "ui/messages/MessageListWindow.h"
#include "ui/messages/NewDataPopup.h"
#include "ui/messages/NotificationController.h"
#include "ui/pickers/CustomsPostPicker.h"
#include "ui/pickers/DeclarationPicker.h"
#include "ui/pickers/DocumentCodePicker.h"
#include "ui/settings/CertificateChooser.h"
#include "ui/settings/DownloadWindow.h"
#include "ui/settings/ProviderListDialog.h"
#include "ui/settings/ProxyDialog.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/signing/SigningWindow.h"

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

// The arguments as main() received them, before Qt saw them.
QString screenshotsFolder() {
    return QString::fromStdString(readProgramArguments(programArguments()).screenshotsFolder);
}

// The suite's parameters, counted as they were given.
std::vector<std::string> suiteParameters() {
    return readProgramArguments(programArguments()).suiteParameters;
}

}  // namespace

std::set<Question> unattendedConsent(std::string_view consentNamed, bool picturesWindows) {
    std::set<Question> consent = questionsNamed(consentNamed);
    if (picturesWindows)
        consent.insert(Question::ContinueWithoutUpdate);
    return consent;
}

std::optional<std::string> KordonPrompts::askText(const std::string& caption,
                                                  const std::string& prompt,
                                                  const std::string& initial) {
    if (console_)
        return console_->askText(caption, prompt, initial);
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
      installDir_(InstallDir::ofRunningProgram()),
      commandLine_(suiteParameters()),
      headless_(isHeadlessPlatform()),
      screenshots_(!screenshotsFolder().isEmpty()) {
    if (headless_ || screenshots_) {
        // Nobody answers a window: messages go to the standard error and
        // questions are answered by KORDON_CONSENT. A run that pictures the
        // windows also goes on past a newer version, so that it ends.
        const char* consent = std::getenv("KORDON_CONSENT");
        prompts_.answerWithoutWindows(
            unattendedConsent(consent != nullptr ? consent : "", screenshots_));
    }
    if (headless_) {
        // Dialogs close at once, and the clipboard is also written to
        // "temp/clipboard.txt".
        closeModalWindowsHeadless(application_);
        clipboard_.mirrorTo(installDir_.tempFolder() / "clipboard.txt");
    }
    if (!commandLine_.empty())
        std::fprintf(stderr, "%s\n",
                     commandLine_.describe(installDir_.isKordonExecutable()).c_str());
    options_ = readStartupOptions(installDir_);
    options_.programVersion = QApplication::applicationVersion().toStdString();
    options_.requiredFiles = tlsTrustStore();
    createWindows();
}

KordonProgram::~KordonProgram() {
    documents::setSignedMessageOpener(nullptr);
}

void KordonProgram::createWindows() {
    // The window set in its creation order; the windows this build has.
    // 1. The main window.
    mainWindow_ = std::make_unique<MainWindow>();
    windows_.emplace_back("main-window", mainWindow_.get());
    // 2. The signing window's creation checks the required files first.
    if (!checkRequiredFiles(options_.requiredFiles, prompts_)) {
        stopped_ = true;
        return;
    }
    openArchive();
    wireGateway();
    createSettingsWindows();
    createMessageWindow();
    wireMainWindow();
    createHelpWindow();
}

// The local archive of the installation. A damaged file is moved aside and a
// new archive started, which the user is told; an archive that cannot be
// made at all is told too, and the program starts without one.
void KordonProgram::openArchive() {
    archive_ = openProgramArchive(archive::archiveFileOf(installDir_), clock_, prompts_);
    if (archive_)
        archiveRecorder_ = std::make_unique<journal::ArchiveRecorder>(*archive_);
}

// "Поиск в архиве…": the archive window, created once.
void KordonProgram::openArchiveWindow() {
    if (!archive_)
        return;
    if (!archiveWindow_)
        archiveWindow_ = std::make_unique<ArchiveWindow>(
            *archive_, prompts_, installDir_.exportFolder(), mainWindow_.get());
    archiveWindow_->show();
    archiveWindow_->raise();
    archiveWindow_->activateWindow();
}

// The message list window, created once and reused for every record.
void KordonProgram::createMessageWindow() {
    sourceAccess_ = std::make_unique<messages::SourceDocumentAccess>(
        messages::SourceDocumentAccess::Environment{
            *provider_,
            prompts_,
            certificate_,
            [this] { return settings_.IdCardMode; },
            // The provider's password question is a window of this program
            // that stays in front: nothing has to be raised.
            {}});
    messageList_ = std::make_unique<messages::MessageList>(messages::MessageListEnvironment{
        prompts_, *gateway_, settings_.webServiceUrl, form_.inFolder,
        [this] { return sourceAccess_->check(); }, archive_ ? &*archive_ : nullptr});
    filesList_ = std::make_unique<MessageListWindow>(*messageList_, mainWindow_.get());
    windows_.emplace_back("message-list", filesList_.get());
}

// "ПРОСМОТР СООБЩЕНИЙ": the journal's refresh waits while the list is open.
void KordonProgram::openMessageList(const journal::JournalRecord& row) {
    // The addresses may have changed in the settings dialog since start-up.
    messageList_->setFolders(settings_.webServiceUrl, form_.inFolder);
    messages::ModalPause pause;
    pause.stopRefresh = [this] { countdown_.pause(); };
    pause.restartRefresh = [this] { countdown_.restart(); };
    // The update watcher rests too: its switch goes off and on again around
    // the list, and a new-data window comes back on top of the list.
    QCheckBox* watch = mainWindow_->notificationsBox();
    pause.notificationsOn = [watch] { return watch->isChecked(); };
    pause.switchNotifications = [watch](bool on) { watch->setChecked(on); };
    if (notifications_) {
        NewDataPopup* newData = notifications_->newDataWindow();
        pause.newDataWindowVisible = [newData] { return newData->isVisible(); };
        pause.showNewDataWindow = [newData](bool show) {
            newData->setVisible(show);
            if (show)
                newData->raise();
        };
    }
    messages::runPaused(pause, [&](const std::function<void()>& shown) {
        filesList_->showMessages(row.id, shown);
    });
}

// The ЭПД builder's surroundings: the reference lists beside the program,
// the folders of the settings, the pickers of the program.
EpdWindowEnvironment KordonProgram::epdEnvironment() {
    return EpdWindowEnvironment{
        prompts_,
        installDir_.folder(),
        installDir_.exportFolder(),
        installDir_.settingsFile(),
        [this](epd::ReferenceList list) { return documentKindPicker_->choose(list); },
        [this](const std::filesystem::path& package) {
            if (!archive_)
                return;
            if (std::optional<std::string> failure =
                    journal::archiveBuiltPackage(*archive_, package))
                prompts_.inform(journal::archivePackageFailureText(*failure), "Архив",
                                PromptIcon::Warning);
        }};
}

// The user guide: F1 in any window and the main window's menu "Справка".
void KordonProgram::createHelpWindow() {
    help_ = std::make_unique<HelpWindow>(installDir_.file("docs") / kUserGuideFileName);
    help_->installF1();
    help_->connectMenu(mainWindow_->helpContentsAction(), mainWindow_->helpSetupAction(),
                       mainWindow_.get());
}

std::filesystem::path KordonProgram::layoutFile() const {
    // The user id as the settings hold it now: a first run without one and
    // a user id changed in the settings dialog each get their own file.
    return journalLayoutFile(installDir_.tempFolder(), settings_.userId);
}

void KordonProgram::createSettingsWindows() {
    provider_ = std::make_unique<crypto::SoftwareProvider>(
        crypto::SoftwareProvider::defaultRoot(), [this]() -> std::optional<std::string> {
            return windowContainerPassword(
                headless_ || screenshots_, &crypto::SoftwareProvider::environmentPin, [this] {
                    return prompts_.askSecret(std::string(crypto::kSoftwareProviderName),
                                              "Пароль контейнера:");
                });
        });
    // A customs file that is a Base64 signed message opens as its content,
    // its signer checked against this provider's chain.
    signerTrust_.reset(new signature::SignerTrust{*provider_, clock_});
    signature::installSignedMessageOpener(prompts_, signerTrust_.get());
    // 2. The signing window (its certificate line and signing-mode line).
    SigningWindowOptions signingOptions;
    signingOptions.programVersion = options_.programVersion;
    signingOptions.commandLineParameters = commandLine_.count();
    signingOptions.shrunk = commandLine_.shrinksSigningWindow();
    if (!commandLine_.empty())
        signingOptions.actOnCommandLine = [this] { actInSigningPreparation(); };
    signingOptions.providerRoot = provider_->root();
    signingOptions.chooser = [this]() -> std::optional<crypto::StoredCertificate> {
        // A run that pictures the windows chooses no certificate.
        if (screenshots_)
            return std::nullopt;
        return certificateChooser_->chooseCertificate();
    };
    signingOptions.localServiceTransport = [this] { return http_.get(); };
    signingOptions.showSettingsDialog = [this] { settingsDialog_->exec(); };
    signingOptions.showProxyDialog = [this] {
        ProxyDialog dialog(installDir_.settingsFile(), settings_.proxy, prompts_,
                           signingWindow_.get());
        dialog.exec();
    };
    signingOptions.mainWindowSection = [this]() -> std::optional<settings::KordonSectionSettings> {
        return mainWindowSection();
    };
    signingOptions.attributeCertificateLine = [this](const std::string& file, bool reportMissing) {
        return certificates::attributeCertificateLine(
            file, reportMissing, installDir_.stateFolder(), settings_, prompts_);
    };
    signingOptions.exportAttributeCertificates = [this] {
        certificates::exportAttributeCertificates(
            {.webServiceUrl = settings_.webServiceUrl,
             .replicaToken = certificates::readReplicaToken(installDir_.settingsFile()),
             .folder = installDir_.exportFolder(),
             .requiredFiles = options_.requiredFiles},
            *http_, prompts_);
    };
    signingWindow_ = std::make_unique<SigningWindow>(
        SigningWindowServices{form_, settings_, prompts_, clipboard_, clock_, installDir_,
                              *provider_, certificate_},
        std::move(signingOptions));
    windows_.emplace_back("signing-window", signingWindow_.get());
    // 3. The certificate chooser.
    certificateChooser_ = std::make_unique<CertificateChooser>(*provider_, prompts_);
    windows_.emplace_back("certificate-chooser", certificateChooser_.get());
    // 4. The settings dialog: its creation loads the settings.
    const std::filesystem::path component = signature::signedXmlLibraryPath(installDir_);
    settings::SettingsEnvironment environment;
    environment.stbCryptInstalled = [component] {
        return signature::signedXmlComponentAvailable(component);
    };
    environment.readAttributeCertificate =
        [folder = installDir_.stateFolder()](const std::filesystem::path& file) {
            return certificates::readAttributeCertificate(file, folder);
        };
    SettingsDialogHooks settingsHooks;
    settingsHooks.save.mainWindowSection =
        [this]() -> std::optional<settings::KordonSectionSettings> { return mainWindowSection(); };
    settingsHooks.save.applyToWindows = [this](const settings::SettingsForm& saved) {
        signingWindow_->applySavedSettings();
        if (controller_)
            controller_->setPageSize(settings::pageSizeFromLimitText(saved.limitText));
    };
    settingsHooks.save.loadSigningCertificate = [this](settings::SettingsForm& form) {
        return signingWindow_->loadCertificateOfForm(form);
    };
    settingsHooks.save.showSigningCertificateLine = [this](const std::string& line) {
        signingWindow_->showAttributeCertificateLine(line);
    };
    settingsHooks.chooseCertificate = [this](settings::SettingsForm& form, std::string& label) {
        signingWindow_->chooseCertificateForSettings(form, label);
    };
    settingsHooks.importKeyAndCertificates =
        [this](const certificates::KeyAndCertificateFiles& files) {
            return certificates::importKeyAndCertificates(*provider_, files);
        };
    settingsHooks.requestProvider = provider_.get();
    settingsDialog_ = std::make_unique<SettingsWindow>(installDir_, form_, settings_, environment,
                                                       prompts_, *http_, std::move(settingsHooks));
    windows_.emplace_back("settings-window", settingsDialog_.get());
    // 5. The provider list.
    providerList_ = std::make_unique<ProviderListDialog>(*provider_, prompts_);
    windows_.emplace_back("provider-list", providerList_.get());
    // 11. The customs post picker; 14. the kinds of documents.
    customsPostPicker_ = std::make_unique<CustomsPostPicker>(installDir_.folder(), prompts_);
    windows_.emplace_back("customs-post-picker", customsPostPicker_.get());
    documentKindPicker_ = std::make_unique<DocumentCodePicker>(installDir_.folder(), prompts_);
    windows_.emplace_back("document-code-picker", documentKindPicker_.get());
}

void KordonProgram::wireGateway() {
    transportLog_ = std::make_unique<transport::TransportLog>(
        transport::TransportLog::fileOf(installDir_), clock_);
    try {
        transportOptions_ = transport::readTransportOptions(
            IniFile::load(installDir_.settingsFile()), installDir_.folder());
    } catch (const std::exception&) {
        // The defaults stand; the settings dialog reports an unreadable file.
    }
    http_ = std::make_unique<transport::HttpTransport>(*transportLog_, prompts_, transportOptions_);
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
        [this](const std::string& file) { return signingWindow_->signFromMainWindow(file); },
        [this] { return layoutFile(); },
        // The annulment details of a cancelled request come from its notice.
        [this](const std::string& requestId) {
            messages::MessageFetch fetch(*gateway_, settings_.webServiceUrl, prompts_);
            return fetch.cancellationDetails(requestId);
        },
        installDir_.exportFolder(kExportFolderName),
        [this] { return signingWindow_->batchSigner(); }, archive_ ? &*archive_ : nullptr,
        archiveRecorder_.get()};
    MainWindowOpeners openers;
    openers.openProxyDialog = [this] {
        ProxyDialog dialog(installDir_.settingsFile(), settings_.proxy, prompts_,
                           mainWindow_.get());
        dialog.exec();
    };
    openers.chooseCustomsPost = [this] { return customsPostPicker_->choose(); };
    openers.openMessageList = [this](const journal::JournalRecord& row) { openMessageList(row); };
    // "..." of the ДТС panel: the declaration picker over the list of declarations.
    openers.chooseDeclaration = [this](journal::DeclarationList& list) {
        DeclarationPicker picker(list, mainWindow_.get());
        return picker.choose();
    };
    openers.openSigningWindow = [this] {
        signingWindow_->exec();
        startup_->copyStatusPanels();
    };
    openers.openSettingsDialog = [this] {
        settingsDialog_->exec();
        refreshFromSettings();
    };
    // The ЭПД builder, created for each use and shown modally; a package it
    // hands over is sent by the main window.
    auto openBuilder = [this](const std::function<void(EpdBuilderWindow&)>& start) {
        EpdBuilderWindow builder(epdEnvironment(), mainWindow_.get());
        start(builder);
        builder.exec();
        if (builder.handedOver())
            controller_->sendFile(builder.handedOver()->string());
    };
    auto sourceDocument = [this](const journal::JournalRecord& row) {
        messages::MessageFetch fetch(*gateway_, settings_.webServiceUrl, prompts_);
        return fetch.firstMessageOfType(row.id, "0");
    };
    openers.newEpd = [openBuilder] {
        openBuilder([](EpdBuilderWindow& builder) { builder.startNew(); });
    };
    openers.newEpdFromDeclaration = [this, openBuilder,
                                     sourceDocument](const journal::JournalRecord& row) {
        const std::string source =
            epd::declarationKindOfRecord(row.tipdoc) ? sourceDocument(row) : std::string();
        epd::DeclarationFill fill =
            epd::fillFromRecord(row.tipdoc, row.remark, row.reg_no, source, prompts_);
        openBuilder(
            [&fill](EpdBuilderWindow& builder) { builder.startFilled(fill.header, fill.rows); });
    };
    openers.newEpdFromFile = [this, openBuilder] {
        std::optional<std::string> file =
            prompts_.chooseOpenFile({"", form_.inFolder, "XML files (*.xml)|*.xml", ""});
        epd::DeclarationFill fill;
        if (file)
            fill = epd::fillFromFile(*file, prompts_);
        openBuilder(
            [&fill](EpdBuilderWindow& builder) { builder.startFilled(fill.header, fill.rows); });
    };
    openers.viewEpd = [this, openBuilder, sourceDocument](const journal::JournalRecord& row,
                                                          bool extraction) {
        const std::string text = sourceDocument(row);
        std::optional<epd::LoadedPackage> package;
        if (!text.empty()) {
            try {
                // A package sent as a CMS signed message opens with the
                // signature's own messages; one that does not verify leaves
                // the builder empty.
                package = epd::readRecordPackage(text, "ЭПД " + row.id, [this](std::string_view m) {
                    return signature::openSignedMessage(m, prompts_, signerTrust_.get());
                });
            } catch (const epd::EpdError& refusal) {
                prompts_.show(refusal.message());
            }
        }
        openBuilder([&package, extraction](EpdBuilderWindow& builder) {
            if (package)
                builder.startWithPackage(*package, extraction);
            else
                builder.startNew();
        });
    };
    openers.sourceDocumentAccess = [this] { return sourceAccess_->check(); };
    if (archive_)
        openers.openArchive = [this] { openArchiveWindow(); };
    controller_ =
        new MainWindowController(*mainWindow_, std::move(environment), std::move(openers));

    // The update watcher: the tray icon, the new-data window, the sound and the switches.
    const QString sound =
        QString::fromStdString(installDir_.file("new_message_notice.wav").string());
    notifications_ = new NotificationController(
        *mainWindow_, NotificationEnvironment{clock_,
                                              *gateway_,
                                              countdown_,
                                              [this] { return settings_.webServiceUrl; },
                                              prompts_,
                                              [sound] { playWaveFile(sound); },
                                              {}});
    // 13. The new-data window, in its place of the window set.
    auto documentKinds = std::find_if(windows_.begin(), windows_.end(), [](const auto& window) {
        return window.first == "document-code-picker";
    });
    windows_.insert(documentKinds, std::pair<QString, QWidget*>("new-data-popup",
                                                                notifications_->newDataWindow()));

    MainWindowHooks hooks;
    // The version file of the update site, fetched in the download window
    // through the proxy of the settings.
    hooks.fetchUpdateFile = [this](const std::string& url, const std::filesystem::path& file) {
        DownloadWindow window(clock_, prompts_, transportOptions_, mainWindow_.get());
        std::optional<std::string> text;
        window.runShown([&](transport::DownloadTransport& download) {
            text = fetchVersionFile(download, url, downloadProxy(settings_.proxy), file);
        });
        return text;
    };
    hooks.switchUpdateWatcherOn = [this] { mainWindow_->notificationsBox()->setChecked(true); };
    hooks.prepareSigningWindow = [this] {
        signingWindow_->prepareSigningWindow(SigningWindow::PrepareMode::Start);
    };
    hooks.certificateLine = [this] { return signingWindow_->certificateLine().toStdString(); };
    hooks.certificateExpiry = [this]() -> std::optional<std::string> {
        if (!certificate_.certificateReady || !certificate_.current)
            return std::nullopt;
        return certificateExpiryWarning(certificate_.current->certificate.notAfter(),
                                        clock_.today());
    };
    hooks.signingModeLine = [this] { return signingWindow_->signingModeLine().toStdString(); };
    hooks.handOverAddresses = [this](const std::string& webServiceUrl, const std::string&) {
        controller_->setBaseUrl(webServiceUrl);
    };
    hooks.resetRefreshCountdown = [this](bool timerOn) {
        countdown_.pause();
        if (timerOn)
            countdown_.restart();
    };
    hooks.fetchFirstPage = [this] { controller_->runQuery(journal::QueryKind::BySendingDate); };
    hooks.actOnCommandLine = [this] { actAfterStartupChecks(); };
    startup_ = std::make_unique<MainWindowStartup>(
        *mainWindow_, clipboard_, [this] { return layoutFile(); }, hooks);
    mainWindow_->setCloseHandler([this] { saveOnClose(); });
}

// After the settings dialog: panels 4 and 5, the base address and what the
// journal and the send box take from the settings.
void KordonProgram::refreshFromSettings() {
    startup_->copyStatusPanels();
    startup_->showBaseAddress("URL : " + settings_.webServiceUrl);
    controller_->setBaseUrl(settings_.webServiceUrl);
    controller_->setDeleteSourceAfterSend(settings_.deleteSourcesAfterSend);
}

// The main window's switches of section "Kordon", over what the file holds.
settings::KordonSectionSettings KordonProgram::mainWindowSection() const {
    settings::KordonSectionSettings section;
    try {
        section = settings::readKordonSection(installDir_.settingsFile(), clock_.today());
    } catch (const std::exception&) {
    }
    section.controlMessBeep = mainWindow_->soundBox()->isChecked();
    section.controlMess = mainWindow_->notificationsBox()->isChecked();
    section.checkUpdate = mainWindow_->checkUpdatesAction()->isChecked();
    return section;
}

void KordonProgram::saveOnClose() {
    const settings::KordonSectionSettings section = mainWindowSection();
    closeMainWindow(installDir_, form_, section,
                    mainWindow_->pageSizeBox()->currentText().toStdString(), prompts_,
                    commandLine_);
    // A start by the suite's command line keeps the user's own layout.
    if (commandLine_.empty())
        mainWindow_->saveLayout(layoutFile().string());
}

int KordonProgram::run() {
    if (stopped_)
        return 0;
    if (commandLine_.lacksToken(std::getenv(kTokenVariable))) {
        prompts_.inform(kTokenVariableUnset, "Ошибка", PromptIcon::Error);
        return 2;
    }
    // A form that ends the process acts without the main window being seen.
    const bool unseen = commandLine_.endsUnseen(installDir_.isKordonExecutable());
    if (!unseen) {
        mainWindow_->show();
        listenForOutsideRequests();
    }
    QTimer::singleShot(0, mainWindow_.get(), [this, unseen] {
        // The user id of the 5-parameter lookup, the user id and token of the
        // 19-parameter one, before the credential checks.
        std::optional<std::pair<std::string, std::string>> credentials;
        if (std::optional<std::string> userId = commandLine_.lookupUserId())
            credentials.emplace(*userId, settings_.token);
        else if (commandLine_.form() == CommandLineForm::Lookup &&
                 commandLine_.carriesCredentials())
            credentials.emplace(commandLine_.userId(),
                                commandLine_.token(std::getenv(kTokenVariable)));
        StartupContext context{prompts_,
                               clock_,
                               installDir_,
                               options_,
                               settings_,
                               form_,
                               *startup_,
                               std::move(credentials),
                               !commandLine_.empty()};
        StartupOutcome outcome = runMainWindowShow(context);
        if (outcome.exitCode) {
            exitCode_ = *outcome.exitCode;
            application_.exit(exitCode_);
            return;
        }
        // A form that could not act (the start-up checks stopped it) leaves
        // the user with the window.
        if (unseen) {
            mainWindow_->show();
            listenForOutsideRequests();
        }
        controller_->setPageSize(settings_.pageSize);
        controller_->startCountdownTimer();
        if (std::getenv("KORDON_REPORT_FIRST_PAGE") != nullptr)
            reportFirstPageShown();
        const QString folder = screenshotsFolder();
        if (!folder.isEmpty())
            saveScreenshots(folder,
                            QString::fromStdString(
                                readProgramArguments(programArguments()).screenshotDocuments));
    });
    const int loopCode = application_.exec();
    return exitCode_ ? exitCode_ : loopCode;
}

}  // namespace kordon::ui

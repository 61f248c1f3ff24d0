#pragma once

#include <QElapsedTimer>
#include <QString>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/Archive.h"
#include "base/Clock.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "journal/JournalTable.h"
#include "journal/RefreshCountdown.h"
#include "settings/Settings.h"
#include "signature/SignedMessage.h"
#include "transport/CurlExchange.h"
#include "ui/app/QtPrompts.h"
#include "ui/app/core/CommandLine.h"
#include "ui/app/core/StartupSequence.h"
#include "ui/epd/EpdBuilderWindow.h"

class QApplication;
class QWidget;

namespace kordon::crypto {
class SoftwareProvider;
}

namespace kordon::journal {
class ArchiveRecorder;
}

namespace kordon::messages {
class MessageList;
class SourceDocumentAccess;
}  // namespace kordon::messages

namespace kordon::transport {
class GatewayClient;
class HttpTransport;
class TransportLog;
}  // namespace kordon::transport

namespace kordon::ui {

class HelpWindow;
class MainWindowController;
class NotificationController;
class OutsideRequestServer;
class MainWindowStartup;
class MessageListWindow;
class CustomsPostPicker;
class MainWindow;
class CertificateChooser;
class SigningWindow;
class DocumentCodePicker;
class ProviderListDialog;
class SettingsWindow;
class ArchiveWindow;

// The prompts of the program's windows. The reason of a revocation is asked
// for in a multi-line box of 512 by 250 pixels; everything else as QtPrompts.
// A run without a screen, or a "--screenshots" run, has nobody to answer: its
// messages go to the standard error and its questions are answered by the
// consent given (nothing else is asked for).
class KordonPrompts final : public Prompts {
public:
    void answerWithoutWindows(std::set<Question> consent) {
        console_ = std::make_unique<ConsolePrompts>(std::cerr, std::move(consent));
    }

    PromptAnswer show(const PromptMessage& message) override {
        return console_ ? console_->show(message) : base_.show(message);
    }
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override;
    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override {
        return console_ ? console_->askSecret(caption, prompt) : base_.askSecret(caption, prompt);
    }
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override {
        return console_ ? console_->chooseOpenFile(choice) : base_.chooseOpenFile(choice);
    }
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override {
        return console_ ? console_->chooseSaveFile(choice) : base_.chooseSaveFile(choice);
    }
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override {
        return console_ ? console_->chooseFolder(caption, initialFolder)
                        : base_.chooseFolder(caption, initialFolder);
    }

private:
    QtPrompts base_;
    std::unique_ptr<ConsolePrompts> console_;
};

// What a run that nobody answers consents to: the questions named in
// KORDON_CONSENT and, for a run that pictures the windows, going on past a
// newer version so that it ends.
std::set<Question> unattendedConsent(std::string_view consentNamed, bool picturesWindows);

// The program: the process-wide set-up, the window set in its creation
// order, the settings, the gateway client, the main window's show handler,
// the command line of the suite and the shutdown. "--screenshots DIR"
// renders every window of the set to "<Class>.png" in DIR after start-up,
// prints the start-up time and ends.
class KordonProgram {
public:
    KordonProgram(QApplication& application, QElapsedTimer startTimer);
    ~KordonProgram();

    // Runs the message loop; the process's exit code.
    int run();

    MainWindow& mainWindow() { return *mainWindow_; }

private:
    void createWindows();
    void openArchive();
    void openArchiveWindow();
    void createSettingsWindows();
    void wireGateway();
    void wireMainWindow();
    void createHelpWindow();
    EpdWindowEnvironment epdEnvironment();
    void afterStartup();
    void saveScreenshots(const QString& folder, const QString& documentsFolder);
    // With KORDON_REPORT_FIRST_PAGE set: once the main window has drawn the
    // journal's first page, the time since the process started and the rows
    // the grid shows, on the standard error (what the start-up benchmark waits for).
    void reportFirstPageShown();
    void createMessageWindow();
    void openMessageList(const journal::JournalRecord& row);
    settings::KordonSectionSettings mainWindowSection() const;
    void saveOnClose();
    void refreshFromSettings();

    // The command line (KordonProgramCommandLine.cpp): its part of the
    // signing window's preparation, its action after the start-up checks,
    // and the immediate end of the process.
    void actInSigningPreparation();
    void applyLongForm();
    void actAfterStartupChecks();
    void runLookup();
    void runSending();
    void listenForOutsideRequests();
    [[noreturn]] void exitNow(int exitCode);

    QApplication& application_;
    QElapsedTimer startTimer_;
    InstallDir installDir_;
    KordonPrompts prompts_;
    QtClipboard clipboard_;
    SystemClock clock_;
    StartupOptions options_;
    settings::SettingsForm form_;
    settings::TSettings settings_;
    // The current user's journal layout file.
    std::filesystem::path layoutFile() const;
    journal::RefreshCountdown countdown_;
    transport::TransportOptions transportOptions_;
    std::unique_ptr<transport::TransportLog> transportLog_;
    std::unique_ptr<transport::HttpTransport> http_;
    std::unique_ptr<transport::GatewayClient> gateway_;
    std::unique_ptr<crypto::SoftwareProvider> provider_;
    // What a signed message's signer is checked against, once the provider is there.
    std::unique_ptr<signature::SignerTrust> signerTrust_;
    certificates::SigningCertificate certificate_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<SigningWindow> signingWindow_;
    std::unique_ptr<CertificateChooser> certificateChooser_;
    std::unique_ptr<SettingsWindow> settingsDialog_;
    std::unique_ptr<ProviderListDialog> providerList_;
    std::unique_ptr<CustomsPostPicker> customsPostPicker_;
    std::unique_ptr<DocumentCodePicker> documentKindPicker_;
    std::unique_ptr<messages::SourceDocumentAccess> sourceAccess_;
    std::unique_ptr<messages::MessageList> messageList_;
    std::unique_ptr<MessageListWindow> filesList_;
    MainWindowController* controller_ = nullptr;       // owned by the main window
    NotificationController* notifications_ = nullptr;  // owned by the main window
    std::unique_ptr<MainWindowStartup> startup_;
    std::unique_ptr<HelpWindow> help_;
    // The local archive; none when no archive could be made at all (the
    // program works on without one).
    std::optional<archive::Archive> archive_;
    std::unique_ptr<journal::ArchiveRecorder> archiveRecorder_;
    std::unique_ptr<ArchiveWindow> archiveWindow_;
    // The window set in creation order, by class name (the main window first).
    std::vector<std::pair<QString, QWidget*>> windows_;
    CommandLine commandLine_;
    bool headless_ = false;     // no screen: nobody answers a window
    bool screenshots_ = false;  // "--screenshots DIR": picture the windows and end
    std::unique_ptr<OutsideRequestServer> outsideRequests_;
    int exitCode_ = 0;
    bool stopped_ = false;  // a check ended the process before the loop
};

}  // namespace kordon::ui

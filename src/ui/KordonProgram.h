#pragma once

#include <QElapsedTimer>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "journal/JournalTable.h"
#include "journal/RefreshCountdown.h"
#include "settings/Settings.h"
#include "transport/CurlExchange.h"
#include "ui/QtPrompts.h"
#include "ui/core/StartupSequence.h"

class QApplication;
class QWidget;

namespace kordon::crypto {
class SoftwareProvider;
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

class MainWindowController;
class NotificationController;
class MainWindowStartup;
class Tf_FilesList;
class Tf_pto;
class TfmKordon;
class TfmMain;
class TfmMainSign;
class TfmNSI_TS_DOC_TAM_OFR;
class TfmProvider;
class Tfm_registration;

// The prompts of the program's windows. The reason of a revocation is asked
// for in a multi-line box of 512 by 250 pixels; everything else as QtPrompts.
class KordonPrompts final : public Prompts {
public:
    PromptAnswer show(const PromptMessage& message) override { return base_.show(message); }
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override;
    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override {
        return base_.askSecret(caption, prompt);
    }
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override {
        return base_.chooseOpenFile(choice);
    }
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override {
        return base_.chooseSaveFile(choice);
    }
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override {
        return base_.chooseFolder(caption, initialFolder);
    }

private:
    QtPrompts base_;
};

// The program: the process-wide set-up, the window set in its creation
// order, the settings, the gateway client, the main window's show handler
// and the shutdown. "--screenshots DIR" renders every window of the set to
// "<Class>.png" in DIR after start-up, prints the start-up time and ends.
class KordonProgram {
public:
    KordonProgram(QApplication& application, QElapsedTimer startTimer);
    ~KordonProgram();

    // Runs the message loop; the process's exit code.
    int run();

    TfmKordon& mainWindow() { return *mainWindow_; }

private:
    void createWindows();
    void createSettingsWindows();
    void wireGateway();
    void wireMainWindow();
    void afterStartup();
    void saveScreenshots(const QString& folder);
    void createMessageWindow();
    void openMessageList(const journal::JournalRecord& row);
    settings::KordonSectionSettings mainWindowSection() const;
    void saveOnClose();
    void refreshFromSettings();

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
    certificates::SigningCertificate certificate_;
    std::unique_ptr<TfmKordon> mainWindow_;
    std::unique_ptr<TfmMainSign> signingWindow_;
    std::unique_ptr<TfmMain> certificateChooser_;
    std::unique_ptr<Tfm_registration> settingsDialog_;
    std::unique_ptr<TfmProvider> providerList_;
    std::unique_ptr<Tf_pto> customsPostPicker_;
    std::unique_ptr<TfmNSI_TS_DOC_TAM_OFR> documentKindPicker_;
    std::unique_ptr<messages::SourceDocumentAccess> sourceAccess_;
    std::unique_ptr<messages::MessageList> messageList_;
    std::unique_ptr<Tf_FilesList> filesList_;
    MainWindowController* controller_ = nullptr;       // owned by the main window
    NotificationController* notifications_ = nullptr;  // owned by the main window
    std::unique_ptr<MainWindowStartup> startup_;
    // The window set in creation order, by class name (the main window first).
    std::vector<std::pair<QString, QWidget*>> windows_;
    int exitCode_ = 0;
    bool stopped_ = false;  // a check ended the process before the loop
};

}  // namespace kordon::ui

#pragma once

#include <QDialog>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "certificates/CertificateSelection.h"
#include "documents/BatchReport.h"
#include "journal/BatchSending.h"
#include "settings/Settings.h"
#include "signature/SigningRun.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kordon {
class Clipboard;
class Clock;
class InstallDir;
class Prompts;
}  // namespace kordon

namespace kordon::ui {

class BatchResultsDialog;

// The steps of a run the progress bar goes over: the protocol's four steps
// and the end.
inline constexpr int kRunSteps = 5;

// What the signing window works with; everything lives as long as the program.
struct SigningWindowServices {
    settings::SettingsForm& form;  // the settings dialog's fields and this window's menu switches
    settings::TSettings& settings;
    Prompts& prompts;
    Clipboard& clipboard;
    const Clock& clock;
    const InstallDir& installDir;
    crypto::CryptoProvider& provider;
    certificates::SigningCertificate& certificate;
};

// The signing window's ties to the rest of the program; each may be left out.
struct SigningWindowOptions {
    std::string programVersion;  // empty: the application's version
    int commandLineParameters = 0;
    // Shrunk to 10 by 10 pixels in the bottom-right corner of the screen, so
    // that a command line signs without the window being seen.
    bool shrunk = false;
    // The command line's part of every preparation (its last step).
    std::function<void()> actOnCommandLine;
    std::filesystem::path providerRoot;        // where the SignedXml component finds the keys
    std::filesystem::path signedXmlLibrary;    // empty: beside the executable
    std::filesystem::path xsdFolder;           // empty: the installation's schema folder
    certificates::CertificateChooser chooser;  // the certificate chooser, shown modally
    // The transport the local signing service's modes (NTClient, ID card) go
    // through; none: those modes are not available.
    std::function<transport::HttpTransport*()> localServiceTransport;
    std::function<void()> showSettingsDialog;  // "Параметры" and the first run
    std::function<void()> showProxyDialog;     // "Прокси-сервер"
    std::function<void()> showAbout;           // "О программе"
    // The ID card's attribute certificate described in one line (reporting a
    // missing file when asked); replaces the certificate line in that mode.
    std::function<std::string(const std::string& file, bool reportMissing)>
        attributeCertificateLine;
    // "Чтение аттрибутного сертификата из БД аттрибутных сертификатов": the
    // attribute certificates of a serial number fetched from the replica.
    std::function<void()> exportAttributeCertificates;
    // Section "Kordon" to save with the settings while the main window exists.
    std::function<std::optional<settings::KordonSectionSettings>()> mainWindowSection;
};

// "Подписание  декларации  ЭЦП ": signs one customs file in the chosen mode,
// shows the signing protocol and the signed files beside the source, and
// holds the certificate line and the signing-mode line. Opened modally; the
// window only wires its controls to the signing run and its neighbours.
class SigningWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Подписание  декларации  ЭЦП ";
    enum class PrepareMode { Start, Interactive };

    SigningWindow(SigningWindowServices services, SigningWindowOptions options = {},
                  QWidget* parent = nullptr);
    ~SigningWindow() override;

    // Runs at start (Start) and every time the window is shown (Interactive):
    // certificate or attribute-certificate line, folders, focus, mode line.
    void prepareSigningWindow(PrepareMode mode);

    // The file dialog's initial folder (the command line's input folder).
    void setInputFolder(const std::string& folder) { inputFolder_ = folder; }

    // "Подписать ": the run over the file field.
    std::optional<std::filesystem::path> signFile();
    // The main window's "Подписать ЭЦП": the file goes into the file field and
    // is signed with this window's switches.
    std::optional<std::filesystem::path> signFromMainWindow(const std::string& fileName);
    // "Пакет": every file signed in turn with one password (the key container
    // opened once, the certificate fixed for the batch), a progress dialog
    // with Cancel between documents, and the results table at the end.
    documents::BatchReport signBatch(const std::vector<std::filesystem::path>& files);
    // The send box's batch: a signing function over a batch of its own, with
    // this window's switches and certificate as they are now; the batch (its
    // open key and password) goes when the function goes.
    journal::BatchSigningFunction batchSigner();
    // The results of the last batch, while their dialog is open.
    BatchResultsDialog* batchResults() const;
    // The switches of this window that a run reads.
    signature::SigningRunSettings runSettings() const;
    // Lines written here land in the protocol box.
    documents::ProtocolSink protocolSink();

    // The lines the main window copies into its status panels 4 and 5.
    QString certificateLine() const;
    QString signingModeLine() const;
    settings::SigningMode menuMode() const;

    // The controls, for the main window and the tests.
    QLineEdit* edFilename() const { return edFilename_; }
    QToolButton* sbOpen() const { return sbOpen_; }
    QToolButton* sbBatch() const { return sbBatch_; }
    QPushButton* btnSignAll() const { return btnSignAll_; }
    QPlainTextEdit* meDoc() const { return meDoc_; }
    QLineEdit* edFileNameSgn() const { return edFileNameSgn_; }
    QGroupBox* gbOut() const { return gbOut_; }
    QString gbOutCaption() const;
    QListWidget* lbOut() const { return lbOut_; }
    QPushButton* sbDeleteAll() const { return sbDeleteAll_; }
    QPushButton* sbDelete() const { return sbDelete_; }
    QCheckBox* cbStructControl() const { return cbStructControl_; }
    QLabel* laStructControl() const { return laStructControl_; }
    QLabel* laSign() const { return laSign_; }
    QLabel* laCertificate() const { return laCertificate_; }
    QToolButton* portalButton() const { return portalButton_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* modeAction(settings::SigningMode mode) const;
    QAction* miCanonL() const { return miCanonL_; }
    QAction* miDebugCanon() const { return miDebugCanon_; }
    QAction* miVerify() const { return miVerify_; }
    QProgressBar* pbSign() const { return pbSign_; }
    QAction* miCopyFileName() const { return miCopyFileName_; }
    QAction* miVerifySign() const { return miVerifySign_; }
    QAction* miCryptoDecode() const { return miCryptoDecode_; }
    QAction* miAttributeCertificate() const { return miAttributeCertificate_; }
    QAction* miReadAttributeCertificates() const { return miReadAttributeCertificates_; }
    QAction* miCertificates() const { return miCertificates_; }
    QAction* miLog() const { return miLog_; }
    QAction* miSkin() const { return miSkin_; }
    QMenu* settingsMenu() const { return settingsMenu_; }
    QAction* aboutAction() const { return aboutAction_; }
    QAction* exitAction() const { return exitAction_; }

    // The settings dialog's "Сохранить" hands the saved form over: the file
    // dialog's folder and the signing-mode menu and line follow it.
    void applySavedSettings();
    // The settings dialog's certificate steps, over this window's provider and
    // certificate state: loading the certificate the form names (its line, or
    // nullopt after the messages), the find button, and the ID card's line.
    std::optional<std::string> loadCertificateOfForm(settings::SettingsForm& form);
    void chooseCertificateForSettings(settings::SettingsForm& form, std::string& certificateLabel);
    void showAttributeCertificateLine(const std::string& line);

    // "Проверить подпись" (verifySignedXmlFile); the component's result code.
    std::optional<int> verifySignature();
    // "Расшифровать криптографическое сообщение (CMS)": the content file written.
    std::optional<std::filesystem::path> decodeCryptoMessage();

signals:
    // The certificate line or the signing-mode line changed.
    void statusLinesChanged();
    // A document of a batch starts (index from 0).
    void batchDocumentStarted(int index, int count);

public slots:
    // Closing (Esc, the close button, "Выход") runs the close rules first.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildBody();
    void fileNameChanged();
    void refreshSignedFiles();
    void refreshSigningMode(bool reloadCertificate);
    void chooseMode(settings::SigningMode mode);
    void chooseFile();
    void chooseBatchFiles();
    void chooseBatchFolder();
    void chooseCertificate();
    void openStbCryptLog();
    void openPortal(std::size_t addressIndex);
    void showCertificateLine(const std::string& line);
    void addProtocolLine(const std::string& line);
    std::filesystem::path signedXmlLibrary() const;
    signature::SigningRunEnvironment runEnvironment();
    certificates::CertificateEnvironment certificateEnvironment();
    template <typename Run>
    std::optional<std::filesystem::path> runBusy(Run run);

    SigningWindowServices services_;
    SigningWindowOptions options_;
    std::string inputFolder_;
    bool running_ = false;

    QMenuBar* menuBar_ = nullptr;
    QActionGroup* modeGroup_ = nullptr;
    QAction* modeActions_[4] = {};
    QAction* miCanonL_ = nullptr;
    QAction* miDebugCanon_ = nullptr;
    QAction* miVerify_ = nullptr;
    QProgressBar* pbSign_ = nullptr;
    QAction* miCopyFileName_ = nullptr;
    QAction* miVerifySign_ = nullptr;
    QAction* miCryptoDecode_ = nullptr;
    QAction* miAttributeCertificate_ = nullptr;
    QAction* miReadAttributeCertificates_ = nullptr;
    QAction* miCertificates_ = nullptr;
    QAction* miLog_ = nullptr;
    QAction* miSkin_ = nullptr;
    QMenu* settingsMenu_ = nullptr;
    QAction* settingsMenuAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* exitAction_ = nullptr;

    QLineEdit* edFilename_ = nullptr;
    QToolButton* sbOpen_ = nullptr;
    QToolButton* sbBatch_ = nullptr;
    QPointer<BatchResultsDialog> batchResults_;
    QCheckBox* cbStructControl_ = nullptr;
    QLabel* laStructControl_ = nullptr;
    QPushButton* btnSignAll_ = nullptr;
    QToolButton* portalButton_ = nullptr;
    QPlainTextEdit* meDoc_ = nullptr;
    QLineEdit* edFileNameSgn_ = nullptr;
    QGroupBox* gbOut_ = nullptr;
    QLabel* laOut_ = nullptr;
    QListWidget* lbOut_ = nullptr;
    QPushButton* sbDeleteAll_ = nullptr;
    QPushButton* sbDelete_ = nullptr;
    QLabel* laCertificate_ = nullptr;
    QLabel* laSign_ = nullptr;
};

}  // namespace kordon::ui

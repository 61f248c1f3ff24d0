#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "certificates/CertificateImport.h"
#include "crypto/SoftwareProvider.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace kordon::transport {
class HttpTransport;
}

namespace kordon::ui {

class KeyImportDialog;

// What the settings dialog needs from the program's other windows. Unset
// members are skipped.
struct SettingsDialogHooks {
    // "Сохранить": the main window's switches, handing the saved form to the
    // other windows, the signing certificate (see SettingsSaveHooks).
    settings::SettingsSaveHooks save;
    // The find button next to the serial number: certificate choice with the
    // taxpayer-number confirmation. It may change the form's certificate
    // fields and the certificate label's text.
    std::function<void(settings::SettingsForm& form, std::string& certificateLabel)>
        chooseCertificate;
    // "Импорт ключа и сертификата…": brings the files the user chose into the
    // program's provider; throws certificates::CertificateImportError with
    // the user's words. The chooser is shown after it.
    std::function<certificates::KeyAndCertificateImport(
        const certificates::KeyAndCertificateFiles& files)>
        importKeyAndCertificates;
    // "Запрос на сертификат…": the provider whose keys a request is made
    // for; none leaves the button without a dialog.
    const crypto::SoftwareProvider* requestProvider = nullptr;
    // "Завершить": ends the program at once, nothing saved. Unset, it quits
    // the application's event loops.
    std::function<void()> terminate;
};

// " Настройки ЭЦП ,  Kordon": the signing mode, the signing certificate or the
// ID card's attribute certificate, the gateway's credentials and address, the
// journal page size, the documents folder. Created once at start (creation
// loads the settings file into `form` and `settings`) and shown modally when
// asked for. Only "Сохранить" writes the file; closing the dialog any other
// way loads the file again, so unsaved changes are dropped.
class SettingsWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kProductCaption = " Настройки ЭЦП ,  Kordon";
    static constexpr const char* kSuiteCaption = " Настройки ЭЦП , Личный кабинет ОАИС";

    // Under the product executable (InstallDir::isKordonExecutable) the
    // gateway group stands where the portal addresses stand for the suite's
    // other programs. `transport` serves " ? ".
    SettingsWindow(const InstallDir& installDir, settings::SettingsForm& form,
                   settings::TSettings& settings, settings::SettingsEnvironment environment,
                   Prompts& prompts, transport::HttpTransport& transport,
                   SettingsDialogHooks hooks = {}, QWidget* parent = nullptr);

    // Loads the settings file again and shows it in the fields ("Сбросить",
    // and every close other than "Завершить").
    void reloadSettings();

    // The radio group's index: 0 Norim, 1 STBCrypt, 2 ID card, 3 NTClient
    // (which has no button).
    int signingModeIndex() const { return signingModeIndex_; }

    // Controls, for the windows around and for tests.
    QGroupBox* rgSign() const { return rgSign_; }
    QRadioButton* rbMode(int index) const { return modeButtons_[size_t(index)]; }
    QTabWidget* pcSign() const { return pcSign_; }
    QLineEdit* edSerial() const { return edSerial_; }
    QToolButton* btFindCertificate() const { return btFindCertificate_; }
    QPushButton* btImportKey() const { return btImportKey_; }
    QPushButton* btRequestCertificate() const { return btRequestCertificate_; }
    // The dialog "Импорт ключа и сертификата…" opens (created on first use).
    KeyImportDialog* keyImportDialog();
    QLineEdit* edIssuer() const { return edIssuer_; }
    QLabel* lbCertificate() const { return lbCertificate_; }
    QLineEdit* edAttributeFile() const { return edAttributeFile_; }
    QToolButton* btAttributeFile() const { return btAttributeFile_; }
    QLabel* lbAttributeCertificate() const { return lbAttributeCertificate_; }
    QLineEdit* edLocalServiceUrl() const { return edLocalServiceUrl_; }
    QToolButton* btEditLocalServiceUrl() const { return btEditLocalServiceUrl_; }
    QGroupBox* gbGateway() const { return gbGateway_; }
    QLineEdit* edWebServiceUrl() const { return edWebServiceUrl_; }
    QToolButton* btEditWebServiceUrl() const { return btEditWebServiceUrl_; }
    QLineEdit* edToken() const { return edToken_; }
    QLineEdit* edUserId() const { return edUserId_; }
    QPushButton* btUserInfo() const { return btUserInfo_; }
    QLineEdit* edLimit() const { return edLimit_; }
    QCheckBox* cbDeleteSources() const { return cbDeleteSources_; }
    QGroupBox* gbPortal() const { return gbPortal_; }
    QTabWidget* pcPortal() const { return pcPortal_; }
    QPlainTextEdit* mePortalAddress(int index) const { return portalFields_[size_t(index)]; }
    QGroupBox* gbFolders() const { return gbFolders_; }
    QLineEdit* edInFolder() const { return edInFolder_; }
    QToolButton* btInFolder() const { return btInFolder_; }
    QPushButton* btSave() const { return btSave_; }
    QPushButton* btReset() const { return btReset_; }
    QPushButton* btFinish() const { return btFinish_; }
    QPushButton* btProxy() const { return btProxy_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildSigningArea();
    void buildGatewayGroup();
    void buildPortalGroup();
    void buildFolderGroup();
    void applyLayout(bool productExecutable);

    void showForm();                                // form -> fields
    void takeFields(settings::SettingsForm& form);  // fields -> form (the dialog's own keys only)
    void selectSigningMode(int index);
    void showSigningPage();
    void leaveAttributeFile();
    void chooseAttributeFile();
    void chooseInFolder();
    void findCertificate();
    void importKeyAndCertificates();
    void requestCertificate();
    void save();
    void showUserInformation();
    void finish();
    void openProxySettings();

    InstallDir installDir_;
    settings::SettingsForm& form_;
    settings::TSettings& settings_;
    settings::SettingsEnvironment environment_;
    Prompts& prompts_;
    transport::HttpTransport& transport_;
    SettingsDialogHooks hooks_;
    int signingModeIndex_ = 0;
    bool closing_ = false;  // "Завершить": close without loading

    QGroupBox* rgSign_ = nullptr;
    QButtonGroup* modeGroup_ = nullptr;
    std::array<QRadioButton*, 3> modeButtons_{};
    QTabWidget* pcSign_ = nullptr;
    QWidget* tsKey_ = nullptr;
    QWidget* tsIdCard_ = nullptr;
    QLineEdit* edSerial_ = nullptr;
    QToolButton* btFindCertificate_ = nullptr;
    QPushButton* btImportKey_ = nullptr;
    QPushButton* btRequestCertificate_ = nullptr;
    KeyImportDialog* keyImportDialog_ = nullptr;
    QLineEdit* edIssuer_ = nullptr;
    QLabel* lbCertificate_ = nullptr;
    QLineEdit* edAttributeFile_ = nullptr;
    QToolButton* btAttributeFile_ = nullptr;
    QLabel* lbAttributeCertificate_ = nullptr;
    QLineEdit* edLocalServiceUrl_ = nullptr;
    QToolButton* btEditLocalServiceUrl_ = nullptr;
    QWidget* pnIdCardSerial_ = nullptr;
    QLineEdit* edIdCardSerial_ = nullptr;
    QGroupBox* gbGateway_ = nullptr;
    QLineEdit* edWebServiceUrl_ = nullptr;
    QToolButton* btEditWebServiceUrl_ = nullptr;
    QLineEdit* edToken_ = nullptr;
    QLineEdit* edUserId_ = nullptr;
    QPushButton* btUserInfo_ = nullptr;
    QLineEdit* edLimit_ = nullptr;
    QCheckBox* cbDeleteSources_ = nullptr;
    QGroupBox* gbPortal_ = nullptr;
    QTabWidget* pcPortal_ = nullptr;
    std::array<QPlainTextEdit*, settings::kPortalAddressCount> portalFields_{};
    QGroupBox* gbFolders_ = nullptr;
    QLineEdit* edInFolder_ = nullptr;
    QToolButton* btInFolder_ = nullptr;
    QWidget* pnOutFolder_ = nullptr;
    QLineEdit* edOutFolder_ = nullptr;
    QPushButton* btSave_ = nullptr;
    QPushButton* btReset_ = nullptr;
    QPushButton* btFinish_ = nullptr;
    QPushButton* btProxy_ = nullptr;
    // Kept certificate keys: read and written back, never shown.
    QLineEdit* edPassword_ = nullptr;
    QLineEdit* edSki_ = nullptr;
    QLineEdit* edContainerName_ = nullptr;
};

}  // namespace kordon::ui

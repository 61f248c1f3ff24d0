/*
 * Runs the signing window: picks the file, signing mode and certificate, lists the signed files
 * found for the chosen name and shows the protocol of a run. Settings and certificate state live
 * in the shared services, so the settings dialog and this window work on the same data. Each show
 * prepares the window again from that state, and done() hands it on for closing. Code that changes
 * the certificate line stores it in the services first, then redraws the label and emits
 * statusLinesChanged() for listeners outside.
 */
#include "ui/signing/SigningWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "documents/CustomsDocument.h"
#include "signature/SignedFiles.h"
#include "signature/SignedXmlComponent.h"
#include "signature/StbCryptText.h"
#include "ui/app/QtText.h"
#include "ui/signing/ElidedLabel.h"
#include "ui/signing/core/SigningWindowCore.h"

namespace kordon::ui {

namespace fs = std::filesystem;

SigningWindow::SigningWindow(SigningWindowServices services, SigningWindowOptions options,
                             QWidget* parent)
    : QDialog(parent), services_(services), options_(std::move(options)) {
    setObjectName("fmMainSign");
    setWindowTitle(qtText(kCaption));
    // Must be settled before refreshSigningMode() below, which puts the version into the mode
    // line.
    if (options_.programVersion.empty())
        options_.programVersion = QApplication::applicationVersion().toStdString();
    // The menus and controls have to exist before the rest of the constructor, which sets their
    // visibility and texts.
    buildMenus();
    buildBody();
    resize(780, 600);
    if (options_.shrunk) {
        // The minimum size is lifted first, because resize() does not go below it. On an available
        // area of 1920 by 1040 at the origin, right() is 1919 and bottom() 1039, so the window
        // lands at 1909, 1029.
        setMinimumSize(0, 0);
        resize(10, 10);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - 10, area.bottom() - 10);
        }
    }
    inputFolder_ = services_.form.inFolder;
    // "Проверить подпись" is offered only where the SignedXml component loads.
    miVerifySign_->setVisible(signature::signedXmlComponentAvailable(signedXmlLibrary()));
    // No certificate is loaded here, the line already kept in the services is shown; loading waits
    // until the window is prepared.
    refreshSigningMode(false);
    fileNameChanged();
}

SigningWindow::~SigningWindow() = default;

void SigningWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Under the product itself the main window's menu reaches the settings,
    // the proxy dialog and the portal instead.
    const bool product = services_.installDir.isKordonExecutable();
    settingsMenuAction_->setVisible(!product);
    aboutAction_->setVisible(!product);
    exitAction_->setVisible(!product);
    portalButton_->setVisible(!product);
    prepareSigningWindow(PrepareMode::Interactive);
}

// Brings the window in step with the form. The mode decides only whether the file field takes the
// focus; loading, menu marks and the command line action are the same in either case.
void SigningWindow::prepareSigningWindow(PrepareMode mode) {
    settings::SettingsForm& form = services_.form;
    // With 12 parameters this block runs; with 13 or more the settings file check, the certificate
    // loading and the first-run settings dialog are all skipped.
    if (options_.commandLineParameters < 13) {
        std::error_code ignored;
        // The error_code overload does not throw: a check that fails counts as a missing file and
        // leads to the settings dialog.
        if (fs::exists(services_.installDir.settingsFile(), ignored)) {
            if (form.signingMode == settings::SigningMode::IdCard) {
                if (options_.attributeCertificateLine)
                    services_.certificate.certificateLine =
                        options_.attributeCertificateLine(form.attributeCertificateFile, true);
            } else {
                // Every mode except the ID card comes here, NTClient included. The result is not
                // needed, as the line shown below is read from the services.
                certificates::CertificateEnvironment environment = certificateEnvironment();
                certificates::loadSigningCertificate(environment, form, services_.certificate);
            }
        } else if (options_.showSettingsDialog) {
            options_.showSettingsDialog();  // the first run
        }
    }
    // Read after the block above, so that a folder set in the first-run dialog is picked up.
    inputFolder_ = form.inFolder;
    if (mode == PrepareMode::Interactive)
        edFilename_->setFocus(Qt::OtherFocusReason);
    miSkin_->setChecked(form.skin);
    miCanonL_->setChecked(form.canonL);
    miCopyFileName_->setChecked(form.fileNameToClipboard);
    refreshSigningMode(false);
    // Comes last, so the action finds the folder, menu marks and certificate line already in
    // place.
    if (options_.actOnCommandLine)
        options_.actOnCommandLine();
}

// Redraws the mode and certificate lines from the form. Pass true only when the mode has changed
// and the certificate must be fetched anew; false shows the line already kept.
void SigningWindow::refreshSigningMode(bool reloadCertificate) {
    settings::SettingsForm& form = services_.form;
    QAction* chosen = modeAction(form.signingMode);
    if (chosen == nullptr) {
        // A mode without a menu item is replaced by Norim in the form itself, not just on screen.
        // Norim and NTClient must stay in kSigningModeItems, since their actions are used here
        // without a null check.
        form.signingMode = settings::SigningMode::Norim;
        chosen = modeAction(settings::SigningMode::Norim);
    }
    chosen->setChecked(true);
    // The local signing service's own mode is offered only while it is chosen.
    modeAction(settings::SigningMode::NTClient)
        ->setVisible(form.signingMode == settings::SigningMode::NTClient);
    // The qualified name is needed because the member signingModeLine() hides the free function.
    laSign_->setText(
        qtText(kordon::ui::signingModeLine(form.signingMode, options_.programVersion)));
    if (reloadCertificate) {
        // NTClient matches neither branch and keeps the previous certificate line, as does an ID
        // card when no hook is set.
        if (form.signingMode == settings::SigningMode::Norim ||
            form.signingMode == settings::SigningMode::STBCrypt) {
            certificates::CertificateEnvironment environment = certificateEnvironment();
            certificates::loadSigningCertificate(environment, form, services_.certificate);
        } else if (form.signingMode == settings::SigningMode::IdCard &&
                   options_.attributeCertificateLine) {
            services_.certificate.certificateLine =
                options_.attributeCertificateLine(form.attributeCertificateFile, true);
        }
    }
    showCertificateLine(services_.certificate.certificateLine);
    emit statusLinesChanged();
}

// The certificate is not loaded again here; a caller that needs that uses loadCertificateOfForm().
void SigningWindow::applySavedSettings() {
    inputFolder_ = services_.form.inFolder;
    refreshSigningMode(false);
}

// Works on the caller's form but updates the shared certificate state. The label is refreshed even
// when loading fails; nullopt tells the caller of the failure.
std::optional<std::string> SigningWindow::loadCertificateOfForm(settings::SettingsForm& form) {
    certificates::CertificateEnvironment environment = certificateEnvironment();
    const bool loaded =
        certificates::loadSigningCertificate(environment, form, services_.certificate);
    showCertificateLine(services_.certificate.certificateLine);
    emit statusLinesChanged();
    if (!loaded)
        return std::nullopt;
    return services_.certificate.certificateLine;
}

// The form and the label text belong to the caller and may both be changed by the choice. This
// window's own line is then redrawn from the shared state.
void SigningWindow::chooseCertificateForSettings(settings::SettingsForm& form,
                                                 std::string& certificateLabel) {
    certificates::CertificateEnvironment environment = certificateEnvironment();
    certificates::chooseCertificateInSettingsDialog(environment, form, services_.certificate,
                                                    certificateLabel);
    showCertificateLine(services_.certificate.certificateLine);
    emit statusLinesChanged();
}

void SigningWindow::showAttributeCertificateLine(const std::string& line) {
    // Stored as well as shown: the next refreshSigningMode() redraws from the services and would
    // bring the old line back.
    services_.certificate.certificateLine = line;
    showCertificateLine(line);
    emit statusLinesChanged();
}

void SigningWindow::chooseMode(settings::SigningMode mode) {
    services_.form.signingMode = mode;
    refreshSigningMode(true);
}

// modeActions_ runs parallel to kSigningModeItems: the action at index i belongs to the mode at
// index i, so both must keep the same order.
QAction* SigningWindow::modeAction(settings::SigningMode mode) const {
    for (std::size_t i = 0; i < kSigningModeItems.size(); ++i) {
        if (kSigningModeItems[i].mode == mode)
            return modeActions_[i];
    }
    return nullptr;
}

// The reverse of modeAction(): the first checked item wins, and Norim stands in when none is
// checked.
settings::SigningMode SigningWindow::menuMode() const {
    for (std::size_t i = 0; i < kSigningModeItems.size(); ++i) {
        if (modeActions_[i]->isChecked())
            return kSigningModeItems[i].mode;
    }
    return settings::SigningMode::Norim;
}

QString SigningWindow::certificateLine() const {
    return laCertificate_->text();
}

QString SigningWindow::signingModeLine() const {
    return laSign_->text();
}

QString SigningWindow::gbOutCaption() const {
    // The label's own text() may be cut in the middle, so the full caption is returned. The cast
    // is unchecked: laOut_ must be created as an ElidedLabel.
    return static_cast<ElidedLabel*>(laOut_)->fullText();
}

void SigningWindow::showCertificateLine(const std::string& line) {
    laCertificate_->setText(qtText(line));
    laCertificate_->setToolTip(qtText(line));
}

// The signature file name and the protocol belong to the previous document, so they are dropped
// before the list is built for the new name.
void SigningWindow::fileNameChanged() {
    edFileNameSgn_->clear();
    meDoc_->clear();
    refreshSignedFiles();
}

void SigningWindow::refreshSignedFiles() {
    const std::string fileName = edFilename_->text().toStdString();
    // An empty field names no folder (not the current one).
    signature::SignedFilesList list;
    if (!fileName.empty())
        list = signature::listSignedFiles(fs::path(fileName));
    gbOut_->setVisible(list.visible);
    static_cast<ElidedLabel*>(laOut_)->setFullText(qtText(list.caption));
    lbOut_->clear();
    for (const fs::path& file : list.files) {
        // The item adds itself to the list, which then owns it. The row shows just the file name,
        // so the full path is kept under UserRole: for /docs/a.xml the text is "a.xml".
        auto* item = new QListWidgetItem(qtText(file.filename().string()), lbOut_);
        item->setData(Qt::UserRole, qtText(file.string()));
        item->setToolTip(qtText(file.string()));
    }
    const bool any = !list.files.empty();
    sbDeleteAll_->setVisible(any);
    sbDelete_->setVisible(any);
}

bool SigningWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edFilename_ && event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window leaves the field;
        // switching windows, opening a menu or clicking the field's own file
        // picker does not. Tab onto the picker does: it is the keyboard's way
        // out of the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // During the field's FocusOut the application's focus widget is already the one taking
        // over, which is how a click on the picker is recognised.
        const bool pickerClicked =
            QApplication::focusWidget() == sbOpen_ && reason != Qt::TabFocusReason &&
            reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason;
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !running_ &&
            !pickerClicked) {
            // When the field may not be left, the focus returns through a zero timer, after the
            // current focus change has finished. With the field as context, the call is dropped if
            // the field is destroyed first.
            if (!signature::leaveFileField(edFilename_->text().toStdString(), services_.prompts,
                                           protocolSink()))
                QTimer::singleShot(0, edFilename_, [this] { edFilename_->setFocus(); });
        }
    }
    // The event is passed on in every case; the filter reacts to it but does not swallow it.
    return QDialog::eventFilter(watched, event);
}

void SigningWindow::addProtocolLine(const std::string& line) {
    // "1.Проверка ..." to "4. Подписание документа": the run has reached
    // that step. The run keeps the window thread, so the bar paints at once.
    if (running_ && line.size() >= 2 && line[0] >= '1' && line[0] <= '4' && line[1] == '.') {
        // The digit itself is the bar's value: "3." sets 3. A line starting "10." does not count,
        // as its second character is not a dot.
        pbSign_->setValue(line[0] - '0');
        pbSign_->repaint();
    }
    QString text = qtText(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    meDoc_->appendPlainText(text);
}

// The sink captures this window and must not be used after it is gone.
documents::ProtocolSink SigningWindow::protocolSink() {
    return [this](const std::string& line) { addProtocolLine(line); };
}

void SigningWindow::chooseFile() {
    std::optional<std::string> chosen = services_.prompts.chooseOpenFile(
        {"Выберите файл для подписи", inputFolder_, "XML files (*.xml)|*.XML|Any|*.*", ""});
    if (chosen && !chosen->empty())
        edFilename_->setText(qtText(*chosen));
    // The focus goes back to the field after a cancelled choice too, when the old name stays.
    edFilename_->setFocus(Qt::OtherFocusReason);
}

void SigningWindow::chooseCertificate() {
    certificates::CertificateEnvironment environment = certificateEnvironment();
    certificates::chooseCertificateFromMenu(environment, services_.form, services_.certificate);
    showCertificateLine(services_.certificate.certificateLine);
    emit statusLinesChanged();
}

void SigningWindow::openStbCryptLog() {
    const fs::path log = signature::stbCryptLogFile(services_.installDir, services_.clock);
    std::error_code ignored;
    // If there is no log file, or the check fails, nothing is opened and no message appears.
    if (fs::is_regular_file(log, ignored))
        QDesktopServices::openUrl(QUrl::fromLocalFile(qtText(log.string())));
}

// Tolerant parsing accepts an address typed with small mistakes, for example by encoding a space
// as %20.
void SigningWindow::openPortal(std::size_t addressIndex) {
    QDesktopServices::openUrl(
        QUrl(qtText(portalAddress(services_.settings, addressIndex)), QUrl::TolerantMode));
}

// Accepting and rejecting the dialog both end here. A window that is not visible skips the closing
// steps, so they run once for one showing.
void SigningWindow::done(int result) {
    if (!isVisible()) {
        QDialog::done(result);
        return;
    }
    // The provider handle kept for the certificate goes; the next preparation
    // finds it again.
    services_.certificate.providerFound.reset();
    // Runs while the window is still visible. The mode is read from the menu marks, and the main
    // window's section is passed only when its hook is set.
    closeSigningWindow(services_.installDir.settingsFile(), menuMode(),
                       options_.commandLineParameters, services_.form,
                       options_.mainWindowSection ? options_.mainWindowSection() : std::nullopt,
                       services_.prompts);
    QDialog::done(result);
}

}  // namespace kordon::ui

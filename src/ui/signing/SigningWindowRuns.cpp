// The signing window's runs: one document, a batch, a signature check and
// the opening of a signed message, each with the window kept busy meanwhile.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "documents/CustomsDocument.h"
#include "signature/BatchSigning.h"
#include "signature/SignedFiles.h"
#include "signature/SignedMessage.h"
#include "signature/SignedXmlCheck.h"
#include "signature/SignedXmlComponent.h"
#include "ui/app/QtText.h"
#include "ui/signing/BatchDialogs.h"
#include "ui/signing/SigningWindow.h"

namespace kordon::ui {

namespace fs = std::filesystem;

// The first three values come from the form, where the menus and the settings dialog keep them;
// the last three come straight from this window's controls. The result is a copy, so a switch
// changed during a run counts only from the next one.
signature::SigningRunSettings SigningWindow::runSettings() const {
    signature::SigningRunSettings settings;
    settings.mode = services_.form.signingMode;
    settings.canonL = services_.form.canonL;
    settings.fileNameToClipboard = services_.form.fileNameToClipboard;
    settings.structureControl = cbStructControl_->isChecked();
    settings.debugCanon = miDebugCanon_->isChecked();
    settings.verifyFreshSignature = miVerify_->isChecked();
    return settings;
}

fs::path SigningWindow::signedXmlLibrary() const {
    return options_.signedXmlLibrary.empty() ? signature::signedXmlLibraryPath(services_.installDir)
                                             : options_.signedXmlLibrary;
}

signature::SigningRunEnvironment SigningWindow::runEnvironment() {
    // Built afresh for each run, so changed settings take effect without reopening the window. The
    // local service's transport is null when no callback was given, an empty service URL gives way
    // to the default, and commandLine is true from one parameter up.
    return signature::SigningRunEnvironment{
        .prompts = services_.prompts,
        .clipboard = services_.clipboard,
        .clock = services_.clock,
        .installDir = services_.installDir,
        .provider = services_.provider,
        .certificate = services_.certificate,
        .protocol = protocolSink(),
        .providerRoot = options_.providerRoot,
        .signedXmlLibrary = signedXmlLibrary(),
        .xsdFolder = options_.xsdFolder,
        .localService =
            {
                .transport =
                    options_.localServiceTransport ? options_.localServiceTransport() : nullptr,
                .serviceUrl = services_.settings.localServiceUrl.empty()
                                  ? std::string(settings::kDefaultLocalServiceUrl)
                                  : services_.settings.localServiceUrl,
                .attributeCertificateFile = services_.form.attributeCertificateFile,
                .commandLine = options_.commandLineParameters > 0,
            },
    };
}

certificates::CertificateEnvironment SigningWindow::certificateEnvironment() {
    return certificates::CertificateEnvironment{services_.provider, services_.prompts,
                                                services_.clock, options_.chooser};
}

// Wraps one signing run in the window's busy state. A failure thrown as std::exception becomes a
// message and an empty result, so the lines after the catch still run and undo what was switched
// on before it.
template <typename Run>
std::optional<fs::path> SigningWindow::runBusy(Run run) {
    // Anything in a run that handles events, such as a modal dialog, can bring a second call
    // before the first has ended; it is turned away here before any control is touched.
    if (running_)
        return std::nullopt;
    running_ = true;
    // The name of a file signed before stays no longer than its run: a run
    // that fails must not leave the user looking at a signed file.
    edFileNameSgn_->clear();
    pbSign_->setVisible(true);
    pbSign_->setValue(0);
    // Painted at once: the run holds up the event loop, so an ordinary paint request could wait
    // until the run is over.
    pbSign_->repaint();
    btnSignAll_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    signature::SigningRunEnvironment environment = runEnvironment();
    std::optional<fs::path> output;
    try {
        output = run(environment);
    } catch (const std::exception& failure) {
        services_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
    }
    QApplication::restoreOverrideCursor();
    btnSignAll_->setEnabled(true);
    running_ = false;
    // At the end, whatever happened, the bar goes.
    pbSign_->setValue(kRunSteps);
    pbSign_->setVisible(false);
    // The field was cleared at the start, so a run without a result leaves it empty.
    if (output)
        edFileNameSgn_->setText(qtText(output->string()));
    refreshSignedFiles();
    return output;
}

std::optional<fs::path> SigningWindow::signFile() {
    const std::string fileName = edFilename_->text().toStdString();
    const signature::SigningRunSettings settings = runSettings();
    return runBusy([&](signature::SigningRunEnvironment& environment) {
        return signature::runSigning(fileName, settings, environment);
    });
}

std::optional<fs::path> SigningWindow::signFromMainWindow(const std::string& fileName) {
    edFilename_->setText(qtText(fileName));
    const signature::SigningRunSettings settings = runSettings();
    return runBusy([&](signature::SigningRunEnvironment& environment) {
        return kordon::signature::signFromMainWindow(fileName, settings, environment);
    });
}

std::optional<int> SigningWindow::verifySignature() {
    // The check does not go through runBusy, so it leaves running_ and the name of the last signed
    // file as they are. decodeCryptoMessage works the same way.
    const signature::SignerTrust trust{services_.provider, services_.clock};
    return signature::verifySignedXmlFile(services_.prompts, signedXmlLibrary(),
                                          services_.installDir.tempFolder(), &trust);
}

std::optional<fs::path> SigningWindow::decodeCryptoMessage() {
    const signature::SignerTrust trust{services_.provider, services_.clock};
    return signature::decodeSignedMessageFile(services_.prompts, &trust);
}

// Keeps the busy state itself, because runBusy returns one path and not a report, and locks the
// batch button as well. An empty list or a run in progress gives back an empty report and opens no
// dialog.
documents::BatchReport SigningWindow::signBatch(const std::vector<fs::path>& files) {
    documents::BatchReport report;
    if (running_ || files.empty())
        return report;
    running_ = true;
    btnSignAll_->setEnabled(false);
    sbBatch_->setEnabled(false);
    meDoc_->clear();
    edFileNameSgn_->clear();
    {
        // The inner block ends the progress dialog's life before the results dialog is made. Its
        // signal is passed on as the window's own, so listeners need not know the dialog.
        BatchProgressDialog progress(qtText("Подписание пакета"), files.size(), this);
        connect(&progress, &BatchProgressDialog::documentStarted, this,
                &SigningWindow::batchDocumentStarted);
        try {
            report =
                signature::signBatch(files, runSettings(), runEnvironment(), progress.control());
        } catch (const std::exception& failure) {
            services_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
        }
        progress.setValue(static_cast<int>(files.size()));
    }
    btnSignAll_->setEnabled(true);
    sbBatch_->setEnabled(true);
    running_ = false;
    refreshSignedFiles();
    // The results dialog deletes itself on close and batchResults_ is a QPointer, so it turns null
    // once the user has closed the table. A table still open is closed first, so that two do not
    // stand side by side.
    if (batchResults_)
        batchResults_->close();
    batchResults_ = new BatchResultsDialog(report, services_.prompts, services_.clipboard, this);
    batchResults_->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the caller gets the report while the table is still on screen.
    batchResults_->open();
    return report;
}

journal::BatchSigningFunction SigningWindow::batchSigner() {
    // Switches and environment are read now, not at each document. Copies of the returned function
    // share this one batch through the pointer, and the last copy to go destroys it.
    auto batch = std::make_shared<signature::SigningBatch>(runSettings(), runEnvironment());
    return [batch](const fs::path& source) { return batch->openAndSign(source, true); };
}

BatchResultsDialog* SigningWindow::batchResults() const {
    return batchResults_;
}

void SigningWindow::chooseBatchFiles() {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        this, qtText("Выберите файлы для подписи"), qtText(inputFolder_),
        qtText("XML files (*.xml *.XML);;Any (*)"));
    std::vector<fs::path> files;
    for (const QString& file : chosen)
        files.emplace_back(utf8Text(file));
    // A cancelled file dialog gives an empty list, on which signBatch does nothing.
    signBatch(files);
}

void SigningWindow::chooseBatchFolder() {
    std::optional<std::string> folder =
        services_.prompts.chooseFolder("Выберите папку с документами для подписи", inputFolder_);
    if (!folder || folder->empty())
        return;
    std::vector<fs::path> files;
    try {
        files = documents::batchDocuments({fs::path(*folder)});
    } catch (const documents::DocumentError& failure) {
        services_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
        return;
    }
    // signBatch would return silently for an empty list, so the user is told here why nothing is
    // signed.
    if (files.empty()) {
        services_.prompts.inform("В папке нет файлов XML: " + *folder, "Предупреждение",
                                 PromptIcon::Warning);
        return;
    }
    signBatch(files);
}

}  // namespace kordon::ui

// The main window's send box: the file, the customs post and the linked
// declaration it takes, one document or a batch sent, a document revoked.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <system_error>

#include "base/Guid.h"
#include "documents/CustomsDocument.h"
#include "ui/app/QtText.h"
#include "ui/main/JournalGridModel.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowController.h"
#include "ui/main/SendBoxPanel.h"
#include "ui/signing/BatchDialogs.h"

namespace kordon::ui {

// Only the customs post and the linked declaration are read back from the controls; the file field
// is not, so state.file changes here only through the send box's own calls. Call this before
// anything that ends in showSendBox, which writes the state over the fields and would otherwise
// wipe text typed since the last copy.
void MainWindowController::takeSendBoxFields() {
    SendBoxPanel* box = window_.sendBox();
    journal::SendBoxState& state = sendBox_.state();
    state.customsPost = utf8Text(box->edPto()->text());
    state.linkedDeclaration = utf8Text(box->edDtGuid()->text());
}

void MainWindowController::showSendBox() {
    SendBoxPanel* box = window_.sendBox();
    const journal::SendBoxState& state = sendBox_.state();
    // QLineEdit::setText moves the cursor to the end and drops the selection and undo history, so
    // an unchanged file name is left alone.
    if (box->edFile()->text() != qtText(state.file))
        box->edFile()->setText(qtText(state.file));
    box->edPto()->setText(qtText(state.customsPost));
    box->lbKind()->setText(qtText(state.kindLabel));
    box->lbSignature()->setText(qtText(state.signatureLabel));
    box->lbUrlPreview()->setText(qtText(state.urlPreview));
    box->edDtGuid()->setText(qtText(state.linkedDeclaration));
    box->edDtFile()->setText(qtText(state.linkedDeclarationFile));
    box->declarationPanel()->setVisible(state.declarationPanelVisible);
    box->btDtFromJournal()->setVisible(state.chooseFromJournalVisible);
    window_.statusPanel(1)->setText(qtText(env_.countdown.panelText()));
}

// The fields are taken first so that the send uses what is on screen, and the box is redrawn
// before the exit callback runs.
void MainWindowController::post() {
    takeSendBoxFields();
    const journal::SendResult result = sendBox_.post();
    showSendBox();
    // The callback is tested too, because calling an empty std::function throws.
    if (result.exitCode && commandLineExit_)
        commandLineExit_(*result.exitCode);
}

// An empty file list or a missing signer gives back an empty report, and no dialog opens. The file
// named in the send box plays no part; only its customs post and linked declaration go along with
// the batch.
documents::BatchReport MainWindowController::postBatch(
    const std::vector<std::filesystem::path>& files) {
    takeSendBoxFields();
    documents::BatchReport report;
    if (files.empty())
        return report;
    // batchSigner is a factory: it is called below to make the signer for this batch, so it has to
    // be set before the progress dialog appears.
    if (!env_.batchSigner) {
        env_.prompts.inform("Пакетная отправка недоступна: нет окна подписи", "Ошибка",
                            PromptIcon::Error);
        return report;
    }
    const journal::SendBoxState& state = sendBox_.state();
    const journal::BatchSendOptions options{
        .customsPost = state.customsPost,
        .linkedDeclaration = state.linkedDeclaration,
        .sendAgain = window_.sendBox()->cbSendAgain()->isChecked()};
    {
        // The inner block ends the progress dialog before the results dialog opens. The
        // environment takes its control from the dialog, so it is declared after it and destroyed
        // first.
        BatchProgressDialog progress(qtText("Отправка пакета в НАСТД"), files.size(), &window_);
        journal::BatchSendEnvironment environment{
            .prompts = env_.prompts,
            .client = env_.client,
            .baseUrl = env_.baseUrl,
            .deleteSourceAfterSend = env_.deleteSourceAfterSend,
            .sign = env_.batchSigner(),
            .control = progress.control(),
            .archive = env_.sendArchive,
        };
        report = journal::sendBatch(files, options, environment);
        progress.setValue(static_cast<int>(files.size()));
    }
    // The journal is fetched again only if at least one document went out.
    if (report.count(documents::BatchOutcome::Sent) > 0)
        refresh();
    // An earlier results dialog is closed before the pointer to it is replaced, so batches do not
    // pile up windows.
    if (batchResults_)
        batchResults_->close();
    batchResults_ = new BatchResultsDialog(report, env_.prompts, env_.clipboard, &window_);
    batchResults_->setAttribute(Qt::WA_DeleteOnClose);
    batchResults_->open();
    return report;
}

BatchResultsDialog* MainWindowController::batchResults() const {
    return batchResults_;
}

// A folder is expanded by batchDocuments, whose DocumentError is shown and ends the command.
// Picked files are passed on as they are; a cancelled file dialog yields an empty list, which
// postBatch drops without a message.
void MainWindowController::chooseBatch(bool folder) {
    std::vector<std::filesystem::path> files;
    if (folder) {
        std::optional<std::string> chosen = env_.prompts.chooseFolder(
            "Выберите папку с документами для отправки", env_.sourceFolder);
        if (!chosen || chosen->empty())
            return;
        try {
            files = documents::batchDocuments({std::filesystem::path(*chosen)});
        } catch (const documents::DocumentError& failure) {
            env_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
            return;
        }
    } else {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            &window_, qtText("Выберите файлы для отправки"), qtText(env_.sourceFolder),
            qtText("XML files (*.xml *.XML);;Signed messages (*.sig);;Any (*)"));
        for (const QString& file : chosen)
            files.emplace_back(utf8Text(file));
    }
    postBatch(files);
}

void MainWindowController::setCommandLineExit(std::function<void(int)> exitProgram) {
    // The mode is worked out from the member, since exitProgram is moved from by then. An empty
    // function switches command-line mode off.
    commandLineExit_ = std::move(exitProgram);
    sendBox_.setCommandLineMode(static_cast<bool>(commandLineExit_));
}

void MainWindowController::sendFile(const std::string& file) {
    // Taken before setFile because showSendBox would otherwise overwrite a customs post just
    // typed; post() then reads the same fields again.
    takeSendBoxFields();
    sendBox_.setFile(file);
    showSendBox();
    post();
}

void MainWindowController::revoke() {
    takeSendBoxFields();
    journal::RevokeEnvironment environment{env_.prompts, env_.revocationNamespace,
                                           env_.sourceFolder, [] { return newGuid(); }};
    journal::revokeCurrentRow(currentRow(), sendBox_, environment);
    showSendBox();
}

// The fields are deliberately not taken first: their contents are to be replaced by the cleared
// state.
void MainWindowController::clearSendBox() {
    sendBox_.clear();
    showSendBox();
}

void MainWindowController::chooseFile() {
    std::optional<std::string> file =
        env_.prompts.chooseOpenFile({"", env_.sourceFolder, "XML files (*.xml)|*.XML", ""});
    if (!file)
        return;
    // Reached only after a file was chosen, so cancelling leaves both the state and the fields
    // untouched.
    takeSendBoxFields();
    sendBox_.setFile(*file);
    showSendBox();
}

void MainWindowController::chooseCustomsPost() {
    if (!openers_.chooseCustomsPost)
        return;
    // State and field are set together for this one value, without a full redraw, so the other
    // fields keep what was typed in them.
    if (std::optional<std::string> post = openers_.chooseCustomsPost()) {
        sendBox_.state().customsPost = *post;
        window_.sendBox()->edPto()->setText(qtText(*post));
    }
}

void MainWindowController::chooseDeclaration() {
    if (!openers_.chooseDeclaration)
        return;
    takeSendBoxFields();
    std::optional<journal::JournalRecord> row = openers_.chooseDeclaration(declarations_);
    // The countdown text is refreshed even when the picker returns no row; only the declaration
    // itself depends on a choice.
    window_.statusPanel(1)->setText(qtText(env_.countdown.panelText()));
    if (row) {
        sendBox_.chooseDeclaration(*row);
        showSendBox();
    }
}

void MainWindowController::chooseDeclarationFromJournal() {
    takeSendBoxFields();
    sendBox_.chooseDeclarationFromJournal(currentRow());
    showSendBox();
}

}  // namespace kordon::ui

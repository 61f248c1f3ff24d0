// The program's side of the suite's command line: where each form acts in the
// start sequence, the lookups with their answers on the clipboard, the
// sending forms, and the immediate end of the process. What the parameters
// mean is read by ui/core/CommandLine.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "base/IniFile.h"
#include "base/TextCase.h"
#include "certificates/AttributeCertificate.h"
#include "journal/JournalQueries.h"
#include "ui/app/DesktopSession.h"
#include "ui/app/KordonProgram.h"
#include "ui/app/OutsideRequestServer.h"
#include "ui/app/QtText.h"
#include "ui/app/core/OutsideRequest.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowController.h"
#include "ui/main/MainWindowStartup.h"
#include "ui/main/SendBoxPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/signing/SigningWindow.h"

namespace kordon::ui {

namespace {

// Ends with a colon and a space because runLookup() appends the name that was typed in the unknown
// key.
constexpr std::string_view kUnknownLookupName =
    "Ключ поиска командной строки должен иметь вид RQ_ID=, REG_NO=, APP_NO= или GUID_NO=: ";

}  // namespace

// The last step of every preparation of the signing window.
void KordonProgram::actInSigningPreparation() {
    // The order matters: the settings form ends the process here, the long form fills the window
    // before the folder and file are set, and signing comes last because it works on what the
    // earlier steps put in.
    const bool product = installDir_.isKordonExecutable();
    if (commandLine_.form() == CommandLineForm::Settings) {
        // exec() returns only once the dialog is closed, so the exit below waits for the user.
        // When the dialog is not to open, the process ends at once.
        if (commandLine_.opensSettings())
            settingsDialog_->exec();
        exitNow(0);
    }
    if (commandLine_.isLong())
        applyLongForm();
    // The count is the only guard before the dereference: inputFolder() must hold a value whenever
    // there are two or more parameters.
    if (commandLine_.count() >= 2) {
        signingWindow_->setInputFolder(*commandLine_.inputFolder());
    }
    if (commandLine_.form() == CommandLineForm::SignAndExit)
        signingWindow_->edFilename()->setText(qtText(commandLine_.file().string()));
    if (commandLine_.signsAndExits(product)) {
        signingWindow_->signFile();
        exitNow(0);
    }
}

// 13 parameters and more: the file, the certificate, the portal address and
// the switches of the settings file of parameter 12; 18 to 20 add the
// gateway credentials and the send box's fields.
void KordonProgram::applyLongForm() {
    // Fills form_ and settings_ first and only then passes them to the signing window, whose calls
    // at the end read the finished values. The portal address, user and token go into both
    // objects, which have to agree.
    signingWindow_->edFilename()->setText(qtText(commandLine_.file().string()));
    form_.serialNumber = commandLine_.certificateSerial();
    form_.issuer = commandLine_.certificateIssuer();
    form_.portalAddresses[0] = commandLine_.portalAddress();
    settings_.portalAddresses[0] = commandLine_.portalAddress();
    // A settings file that cannot be read is reported and the run goes on: the exception comes
    // before the first assignment, so signing mode, canonL, skin and proxy keep the values they
    // had.
    try {
        const LongFormSettings read = readLongFormSettings(commandLine_.settingsFile());
        // A file without a signing mode leaves the form's mode alone, whereas canonL, skin and
        // proxy are overwritten by every successful read.
        if (read.signingMode)
            form_.signingMode = *read.signingMode;
        form_.canonL = read.canonL;
        form_.skin = read.skin;
        settings_.proxy = read.proxy;
    } catch (const IniError& error) {
        prompts_.inform(error.what(), "Ошибка", PromptIcon::Error);
    }
    // Derived after the try block so that it matches the form's mode whether the file was read or
    // not; the choice at the end of this method depends on it.
    settings_.IdCardMode = form_.signingMode == settings::SigningMode::IdCard;
    if (commandLine_.carriesCredentials()) {
        // getenv() gives null when the variable is not set, and token() receives that null as it
        // is.
        const std::string token = commandLine_.token(std::getenv(kTokenVariable));
        settings_.userId = form_.userId = commandLine_.userId();
        settings_.token = form_.token = token;
    }
    if (commandLine_.form() == CommandLineForm::LongSending) {
        form_.deleteSourcesAfterSend = commandLine_.deleteSourcesAfterSend();
        form_.limitText = commandLine_.pageSize();
        // Without this parameter the form keeps its attribute certificate file. It has to be
        // settled before the ID card branch below, which reads it.
        if (std::optional<std::string> file = commandLine_.attributeCertificateFile())
            form_.attributeCertificateFile = *file;
    }
    signingWindow_->miCanonL()->setChecked(form_.canonL);
    signingWindow_->miSkin()->setChecked(form_.skin);
    signingWindow_->applySavedSettings();
    // In ID card mode the serial number and issuer taken above are not used to load a certificate;
    // the window shows the attribute certificate's line instead.
    if (settings_.IdCardMode)
        signingWindow_->showAttributeCertificateLine(certificates::attributeCertificateLine(
            form_.attributeCertificateFile, true, installDir_.stateFolder(), settings_, prompts_));
    else
        signingWindow_->loadCertificateOfForm(form_);
}

// After the start-up checks passed, with parameters.
void KordonProgram::actAfterStartupChecks() {
    switch (commandLine_.form()) {
        case CommandLineForm::Lookup:
            startup_->restoreJournalLayout();
            startup_->switchUpdateWatcherOn();
            runLookup();
            return;
        case CommandLineForm::Send:
        case CommandLineForm::LongSending:
            runSending();
            return;
        default:
            // The other forms go on interactively, without the journal.
            return;
    }
}

// Called for the lookup form only, since the key is dereferenced untested. The search leaves its
// rows in the controller's journal, and the answer is taken from there.
void KordonProgram::runLookup() {
    const LookupKey key = *commandLine_.lookupKey();
    const LookupAnswer answer = commandLine_.lookupAnswer();
    if (!key.query) {
        prompts_.inform(std::string(kUnknownLookupName) + key.name, "Ошибка", PromptIcon::Error);
    } else {
        mainWindow_->setUpForLookup(*key.query);
        mainWindow_->numberBox()->setText(qtText(key.value));
        if (*key.query == journal::QueryKind::RequestId) {
            std::int64_t id = 0;
            const char* end = key.value.data() + key.value.size();
            // The whole value must be one positive number: "12a" stops before the end, "0" and
            // "-5" parse but fail the range test, and a number too big for 64 bits sets the error.
            const auto [stop, error] = std::from_chars(key.value.data(), end, id);
            if (key.value.empty() || error != std::errc() || stop != end || id <= 0) {
                prompts_.inform(std::string(journal::kRequestIdNotNumber) + key.value, "Ошибка",
                                PromptIcon::Error);
            } else {
                // Set before the query, because runQuery() is told only the kind of search and not
                // the number.
                controller_->queries().state().searchRequestId = id;
                controller_->runQuery(journal::QueryKind::RequestId);
            }
        } else {
            controller_->applyNumberFilter();
        }
    }
    // The journal is read as soon as the search call returns, so the rows must be there by then.
    // Only the first row is answered, however many were found; with no rows a null pointer is
    // passed. A refused key also gets here.
    if (answer != LookupAnswer::None) {
        const journal::JournalTable& journal = controller_->queries().journal();
        clipboard_.setText(lookupAnswerText(answer, journal.hasRows() ? &journal.row(0) : nullptr));
        exitNow(0);
    }
    // A failed lookup by GUID ends the program after its message.
    if (key.query == journal::QueryKind::FileGuid && controller_->queries().lastQueryFailed())
        exitNow(0);
}

void KordonProgram::runSending() {
    // Installed before anything is sent, so that the controller can end the process with its own
    // exit code; the exitNow(0) after sendFile() is reached only if it has not.
    controller_->setCommandLineExit([this](int exitCode) { exitNow(exitCode); });
    const std::string file = commandLine_.file().string();
    SendBoxPanel* box = mainWindow_->sendBox();
    box->edPto()->setText(qtText(commandLine_.customsPost()));
    if (commandLine_.sendsAndExits()) {
        controller_->sendFile(file);
        exitNow(0);
    }
    // A ДТС: the user picks the declaration it is linked to, then sends.
    controller_->sendBox().state().customsPost = commandLine_.customsPost();
    controller_->sendBox().setFile(file);
    controller_->showSendBox();
    if (commandLine_.form() == CommandLineForm::LongSending) {
        mainWindow_->reduceToSendBox();
        controller_->chooseDeclaration();
    }
    // The file and customs post are given by the command line, so the user may not change them.
    // Disabling stops only user input; the text set above stays.
    for (QWidget* fixed : std::initializer_list<QWidget*>{box->edFile(), box->btChooseFile(),
                                                          box->edPto(), box->btChoosePto()})
        fixed->setEnabled(false);
    controller_->runQuery(journal::QueryKind::BySendingDate);
}

void KordonProgram::listenForOutsideRequests() {
    if (outsideRequests_)
        return;
    // Kept in a member, so the callbacks stay available while the program runs and a second call
    // returns early.
    outsideRequests_ = std::make_unique<OutsideRequestServer>(
        [this] {
            // With no current row the number is empty, and the clipboard is then set to empty text
            // as well.
            const journal::JournalRecord* row = controller_->queries().journal().current();
            std::string number = row != nullptr ? row->reg_no : std::string();
            clipboard_.setText(number);
            return number;
        },
        // The window closes without its close handler: nothing is saved.
        [this] { exitNow(0); });
    // An empty string means that listening began. A refusal is only printed, and the program works
    // on without outside requests.
    const std::string refusal = outsideRequests_->listen(outsideRequestSocket().string());
    if (!refusal.empty())
        std::fprintf(stderr, "%s\n", refusal.c_str());
}

// Ends the process without unwinding: no destructors, exit handlers or close handlers run, so
// whatever must be saved has to be saved before the call.
void KordonProgram::exitNow(int exitCode) {
    // Where the clipboard goes with its owner, a helper keeps the answer.
    if (clipboardGoesWithOwner()) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const std::string text = clipboard->text().toStdString();
        // Help is needed only for text this process itself put there; when another program owns
        // the clipboard, its content does not depend on this one.
        if (!text.empty() && clipboard->ownsClipboard() && !serveClipboardAfterExit(text))
            std::fprintf(stderr, "clipboard: the answer could not be kept after exit\n");
    }
    // _Exit() need not write out buffered output, so both streams are flushed by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

}  // namespace kordon::ui

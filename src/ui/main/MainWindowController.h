#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Clipboard.h"
#include "base/Clock.h"
#include "base/Prompts.h"
#include "journal/BatchSending.h"
#include "journal/JournalQueries.h"
#include "journal/Sending.h"
#include "ui/main/core/JournalExport.h"

class QTimer;

namespace kordon::archive {
class Archive;
}

namespace kordon::ui {

class MainWindow;
class BatchResultsDialog;

// "Извлечение файлов ЭПД" for a user who fails the source document access check.
inline constexpr std::string_view kNoExtractionRightMessage =
    "Нет прав на просмотр и сохранение информации.";

// What the main window's commands work with.
struct MainWindowEnvironment {
    Prompts& prompts;
    Clipboard& clipboard;
    const Clock& clock;
    transport::GatewayClient& client;  // its pause hook must pause `countdown`
    journal::RefreshCountdown& countdown;
    std::string baseUrl;                // WEB_SERVICE_URL
    int limitSetting = 20;              // Limit
    bool deleteSourceAfterSend = true;  // FileIn_Del
    std::string sourceFolder;           // IN of section FILE
    std::string revocationNamespace{journal::kDefaultRevocationNamespace};
    journal::SigningFunction sign;  // the signing window's run
    // The current user's journal layout file, asked anew at every use: a
    // changed user id selects another file.
    std::function<std::filesystem::path()> layoutFile;
    transport::CancellationLookup cancellation;
    std::filesystem::path exportFolder;  // "Excel" beside the program, or the user's documents
    // The signing window's batch signer, a fresh batch (one password) per send batch.
    std::function<journal::BatchSigningFunction()> batchSigner{};
    // The local archive: each send keeps its document through `sendArchive`,
    // each journal answer its rows, and the journal shows the archive's
    // documents when the gateway cannot be reached. None: nothing is kept.
    archive::Archive* archive = nullptr;
    journal::SendArchive* sendArchive = nullptr;
};

// The other windows the main window opens; a command whose window is not set
// stays disabled.
struct MainWindowOpeners {
    // F8 or "..." of the customs post: the chosen post's code.
    std::function<std::optional<std::string>()> chooseCustomsPost;
    // "..." of the ДТС panel: opens the declaration list (which pauses the
    // countdown and fetches the first page), shows it and returns the chosen row.
    std::function<std::optional<journal::JournalRecord>(journal::DeclarationList&)>
        chooseDeclaration;
    std::function<void(const journal::JournalRecord&)> openMessageList;
    std::function<void()> openSettingsDialog;  // "Параметры"
    std::function<void()> openSigningWindow;  // "Дополнительные настройки ЭЦП"
    std::function<void()> openProxyDialog;  // "Прокси для доступа в Интернет"
    std::function<void(const journal::JournalRecord&)> newEpdFromDeclaration;
    std::function<void()> newEpd;          // "Новый"
    std::function<void()> newEpdFromFile;  // "Новый из XML файла"
    // "Просмотр" and, with `extraction`, "Извлечение файлов ЭПД " of a package record.
    std::function<void(const journal::JournalRecord&, bool extraction)> viewEpd;
    // The source document access check, run before extraction: scans are
    // restored only for a user whose signing key is usable here. Unset: refused.
    std::function<bool()> sourceDocumentAccess;
    std::function<void()> openArchive;  // "Поиск в архиве…"
};

// Wires the main window's controls to the journal's core: the list queries
// and their navigator, the send box, revocation, the row commands, copying,
// the search box and the refresh countdown. The grid shows the queries' own
// table.
class MainWindowController : public QObject {
    Q_OBJECT

public:
    MainWindowController(MainWindow& window, MainWindowEnvironment environment,
                         MainWindowOpeners openers = {});
    ~MainWindowController() override;

    journal::JournalQueries& queries() { return queries_; }
    journal::SendBox& sendBox() { return sendBox_; }
    journal::DeclarationList& declarations() { return declarations_; }
    MainWindowOpeners& openers() { return openers_; }
    // Enables the commands whose windows are set now.
    void openersChanged();

    // WEB_SERVICE_URL and FileIn_Del changed (start-up, the settings dialog).
    void setBaseUrl(const std::string& baseUrl);
    void setDeleteSourceAfterSend(bool on);
    void setPageSize(int pageSize);
    // Sends of the command line: a send whose result ends the program calls
    // `exitProgram` with the exit code.
    void setCommandLineExit(std::function<void(int)> exitProgram);

    // The journal commands.
    void runQuery(journal::QueryKind kind);
    void refresh();  // sbRefresh
    void next();
    void back();
    void first();
    void choosePageSize();
    // The filters of the search panel.
    void applyDateFilter();    // "Применить" of the date group
    void resetDateFilter();    // "Сбросить"
    void closeDateFilter();    // "X" of the date group
    void applyNumberFilter();  // "Применить" of the number group
    void enterNumber();        // Enter in the number box
    void returnToSendingDateList();  // "X" of the number group, "К списку по дате отправления"
    // The send box.
    void post();  // ac_Post_OAIS
    // "Пакет…" of the send box: the files sent as one batch with one
    // confirmation and one password, the results shown at the end.
    documents::BatchReport postBatch(const std::vector<std::filesystem::path>& files);
    // The results of the last send batch, while their dialog is open.
    BatchResultsDialog* batchResults() const;
    // "Передать в  НАСТД" of the ЭПД builder: the package into the file field, then sent.
    void sendFile(const std::string& file);
    void revoke();  // sbRevoke
    void clearSendBox();
    void chooseFile();
    void chooseCustomsPost();
    void chooseDeclaration();
    void chooseDeclarationFromJournal();
    // The row commands.
    void copyCell();
    void copyRegNo();
    void copyAppNo();
    void showStatusInformation();
    void showDocumentInformation();
    void openMessageList();
    void exportJournal();  // "Экспорт журнала в Excel "
    // The grid's visible columns in their current order, with their titles.
    std::vector<ExportColumn> visibleColumns() const;
    void saveLayout();
    void restoreDefaultLayout();
    void applySearch();

    // The one-second timer of the countdown.
    void startCountdownTimer();
    void tick();

    // The grid and the controls around it from the core's state.
    void showJournal();
    void showFilters();
    void showSendBox();

private:
    void chooseBatch(bool folder);
    journal::JournalEnvironment journalEnvironment();
    const journal::JournalRecord* currentRow() const;
    void followCurrentRow();
    void takeSendBoxFields();
    void takeFilterFields();
    void connectControls();

    MainWindow& window_;
    MainWindowEnvironment env_;
    MainWindowOpeners openers_;
    journal::JournalQueries queries_;
    journal::DeclarationList declarations_;
    journal::SendBox sendBox_;
    QPointer<BatchResultsDialog> batchResults_;
    QTimer* timer_ = nullptr;
    std::function<void(int)> commandLineExit_;
};

}  // namespace kordon::ui

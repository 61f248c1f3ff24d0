#pragma once
// The list queries that fill the journal, their paging, the date and number
// filters of the search panel and the automatic refresh. Everything the
// window shows (title, captions, enabled buttons) is state kept here; every
// message goes through Prompts.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/Prompts.h"
#include "journal/JournalTable.h"
#include "journal/RefreshCountdown.h"
#include "transport/GatewayClient.h"
#include "transport/JsonAnswers.h"

namespace kordon::archive {
class Archive;
}

namespace kordon::journal {

enum class QueryKind : int {
    BySendingDate = 0,       // ac_GetSpisOffset
    ChangedSince = 1,        // ac_GetSpisDate
    ChangedBetween = 2,      // ac_GetSpisDate_Date
    RegistrationNumber = 3,  // ac_GetSpisReg_No
    ReleaseNumber = 4,       // ac_GetSpisApp_no
    FileGuid = 5,            // ac_GetSpisGuid
    RequestId = 6,           // ac_GetInfo_Reguest
};
inline constexpr int kQueryKindCount = 7;

// The title shown above the journal after a successful query of this kind.
std::string queryTitle(QueryKind kind);

inline constexpr std::string_view kFirstPageCaption = "<<- В начало";
inline constexpr std::string_view kBackCaption = " <- Назад";
inline constexpr std::string_view kInitialNextCaption = "-> ...";
inline constexpr std::string_view kRequestIdNotNumber =
    "Идентификатор запроса должен быть целым положительным числом: ";

// The query state the main window keeps for the whole run.
struct QueryState {
    QueryKind queryKind = QueryKind::BySendingDate;
    int listOffset = 0;
    int dtListOffset = 0;
    int pageLimit = 20;
    std::string searchDateUpdate;
    std::string searchDateFrom;
    std::string searchDateTo;
    std::string searchRegNo;
    std::string searchAppNo;
    std::string searchFileGuid;
    std::int64_t searchRequestId = 0;
    std::array<bool, kQueryKindCount> freshStartMarks{};
};

// What the queries need from the program around them. The gateway client's
// pauseCountdown hook must pause `countdown`.
struct JournalEnvironment {
    Prompts& prompts;
    const Clock& clock;
    transport::GatewayClient& client;
    RefreshCountdown& countdown;
    std::string baseUrl;                         // WEB_SERVICE_URL
    transport::CancellationLookup cancellation;  // status 20 rows
    // The local archive: each answer's rows are kept in it, and when the
    // gateway cannot be reached the journal shows its documents instead.
    archive::Archive* archive = nullptr;
};

enum class NumberType { None, RegistrationNumber, FileGuid, ReleaseNumber };

// The page size "Limit" gives at start: 20 for 0.
int initialPageLimit(int limitSetting);

class JournalQueries {
public:
    JournalQueries(JournalEnvironment environment, int limitSetting);

    JournalTable& journal() { return journal_; }
    const JournalTable& journal() const { return journal_; }
    QueryState& state() { return state_; }
    const QueryState& state() const { return state_; }
    // WEB_SERVICE_URL changed (start-up hands it over; the settings dialog may change it).
    void setBaseUrl(std::string baseUrl) { env_.baseUrl = std::move(baseUrl); }

    // Runs the query of `kind` (prompting for its value when none is set).
    // True when the journal was filled from a 200 answer.
    bool run(QueryKind kind);

    // Navigation.
    void next();
    void back();
    void first();
    // The page-size box closed with a choice or took Enter.
    void choosePageSize(const std::string& boxText);
    // sbRefresh: the same page again, keeping the current row.
    void refresh();

    // The date filter's boxes; nullopt is an empty box.
    std::optional<std::chrono::year_month_day> dateFromBox;
    std::optional<std::chrono::year_month_day> dateToBox;
    void applyDateFilter();  // "Применить"
    void resetDateFilter();  // "Сбросить"
    void closeDateFilter();  // "X" of the date group

    // The number filter.
    NumberType numberType = NumberType::None;
    std::string numberBox;
    void applyNumberFilter();        // "Применить", or Enter in the number box
    void returnToSendingDateList();  // "X" and "К списку по дате отправления"
    void listBySendingDateMenu();  // menu item "Список по дате отправления"

    // The window's one-second timer.
    void tick();

    // What the window shows.
    const std::string& title() const { return title_; }
    const std::string& nextCaption() const { return nextCaption_; }
    bool nextEnabled() const { return nextEnabled_; }
    bool navigatorVisible() const { return navigatorVisible_; }
    bool backToListEnabled() const { return backToListEnabled_; }
    // The decoded answer of the last 200 answer and the parse trace.
    const std::string& answerText() const { return answerText_; }
    const transport::ParseTrace& trace() const { return trace_; }
    // The URL of the last query sent (for the request bench).
    const std::string& lastUrl() const { return lastUrl_; }
    // Set when the last kind-5 query failed (the command line ends then).
    bool lastQueryFailed() const { return lastFailed_; }
    // The journal shows the archive's documents: the gateway could not be
    // reached by the last query.
    bool fromArchive() const { return fromArchive_; }
    // While it does, the moment the journal last answered
    // ("Последнее обновление журнала: ..."); empty otherwise.
    const std::string& archiveLine() const { return archiveLine_; }

private:
    // Whether a query has the value it needs, asked of the user where it may
    // be; a query that cannot go carries the refusal to show (none when the
    // user cancelled). run() shows it.
    struct ValueCheck {
        bool ready = false;
        std::optional<PromptMessage> refusal = std::nullopt;
    };
    ValueCheck askValue(QueryKind kind);
    std::string buildUrl(QueryKind kind);
    void afterSuccess(QueryKind kind);
    void keepInArchive(const std::vector<JournalRecord>& rows);
    void showArchive(QueryKind kind);
    void clearDateTexts();
    void clearNumberSearch();
    std::string pageCaption(bool arrow) const;

    JournalEnvironment env_;
    QueryState state_;
    JournalTable journal_;
    std::string title_;
    std::string nextCaption_{kInitialNextCaption};
    bool nextEnabled_ = true;
    bool navigatorVisible_ = true;
    bool backToListEnabled_ = false;
    std::string answerText_;
    transport::ParseTrace trace_;
    std::string lastUrl_;
    bool lastFailed_ = false;
    bool fromArchive_ = false;
    std::string archiveLine_;
    bool archiveFailureShown_ = false;
};

// The list of the user's goods declarations for linking a ДТС
// (ac_GetSpisDTOffset), with its own offset and paging over the shared page
// size.
class DeclarationList {
public:
    DeclarationList(JournalEnvironment environment, QueryState& state);
    void setBaseUrl(std::string baseUrl) { env_.baseUrl = std::move(baseUrl); }

    // "..." of the ДТС panel: pauses the countdown and starts from offset 0.
    bool open();
    bool fetch();  // ac_GetSpisDTOffset at dtListOffset
    void next();
    void back();
    void first();
    void choosePageSize(const std::string& boxText);

    JournalTable& table() { return table_; }
    const JournalTable& table() const { return table_; }
    const std::string& title() const { return title_; }
    const std::string& nextCaption() const { return nextCaption_; }
    bool nextEnabled() const { return nextEnabled_; }
    // The page size the picker's box shows (the main window's).
    int pageLimit() const { return state_.pageLimit; }
    const std::string& lastUrl() const { return lastUrl_; }

private:
    JournalEnvironment env_;
    QueryState& state_;
    JournalTable table_;
    bool freshStart_ = false;
    std::string title_;
    std::string nextCaption_{kInitialNextCaption};
    bool nextEnabled_ = true;
    std::string lastUrl_;
    transport::ParseTrace trace_;
};

inline constexpr std::string_view kDeclarationListTitle = "Список ЭДТ";
inline constexpr std::string_view kDeclarationPickerTitle = "Выбор ЭДТ,  к которой привязана ЭДТС";
inline constexpr std::string_view kManualDeclarationHint =
    "! Если ДТ, к которой привязана  ДТС, не отображается в списке ЭТД, то необходимо указать "
    "идентификатор ДТ в  НАСТД вручную";

}  // namespace kordon::journal

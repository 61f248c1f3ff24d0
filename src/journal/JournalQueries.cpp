#include "journal/JournalQueries.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "archive/Archive.h"
#include "base/TextCase.h"
#include "journal/ArchiveRecorder.h"
#include "journal/OfflineJournal.h"
#include "transport/HttpTransport.h"

namespace kordon::journal {

namespace {

using namespace std::chrono;
using transport::GatewayRequestKind;
using transport::GatewayUrls;
using transport::HttpAnswer;

constexpr std::string_view kEmptyDescription = "ОПИСАНИЕ ОШИБКИ ОТСУТСТВУЕТ.";

std::string isoDate(year_month_day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

// One month before `day`; a day the earlier month lacks becomes its last day.
year_month_day monthBefore(year_month_day day) {
    year_month_day earlier = day - months{1};
    if (!earlier.ok())
        earlier = year_month_day_last(earlier.year(), month_day_last(earlier.month()));
    return earlier;
}

std::optional<int> wholeNumber(std::string_view text) {
    text = trimBlanks(text);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Shows the message for an answer that is not 200.
void showAnswerFailure(Prompts& prompts, const HttpAnswer& answer) {
    transport::showPlainMessage(prompts, transport::gatewayAnswerMessage(answer));
}

void showEmptyAnswer(Prompts& prompts, int code) {
    prompts.inform("Код ошибки " + std::to_string(code) + "\r\n" + std::string(kEmptyDescription),
                   "Сообщение", PromptIcon::Warning, true);
}

}  // namespace

std::string queryTitle(QueryKind kind) {
    switch (kind) {
        case QueryKind::BySendingDate:
            return "Список ЭТД по  дате отправления";
        case QueryKind::ChangedSince:
            return "Список ЭТД по дате обновления";
        case QueryKind::ChangedBetween:
            return "Список ЭТД по диапазону дат обновления";
        case QueryKind::RegistrationNumber:
            return "Список ЭТД по рег.номеру";
        case QueryKind::ReleaseNumber:
            return "Список ЭТД по сведениям о выпуске";
        case QueryKind::FileGuid:
            return "Список ЭТД  по  GUID";
        case QueryKind::RequestId:
            return "Поиск документа по  ID";
    }
    return {};
}

int initialPageLimit(int limitSetting) {
    return limitSetting <= 0 ? 20 : limitSetting;
}

JournalQueries::JournalQueries(JournalEnvironment environment, int limitSetting)
    : env_(std::move(environment)) {
    state_.pageLimit = initialPageLimit(limitSetting);
}

JournalQueries::ValueCheck JournalQueries::askValue(QueryKind kind) {
    Prompts& prompts = env_.prompts;
    const ValueCheck ready{.ready = true};
    const ValueCheck cancelled{};
    const auto refused = [](std::string text, std::string caption, PromptIcon icon) {
        return ValueCheck{.refusal = PromptMessage{.text = std::move(text),
                                                   .caption = std::move(caption),
                                                   .icon = icon}};
    };
    auto askInto = [&](std::string& value, const char* caption, const char* prompt,
                       const std::string& proposed) {
        if (!value.empty())
            return ready;
        std::optional<std::string> answer = prompts.askText(caption, prompt, proposed);
        if (!answer || answer->empty())
            return cancelled;
        value = *answer;
        return ready;
    };
    switch (kind) {
        case QueryKind::BySendingDate:
            if (state_.pageLimit == 0)
                state_.pageLimit = 20;
            return ready;
        case QueryKind::ChangedSince:
            if (state_.searchDateUpdate.empty())
                return refused("Не задано значение параметра date_update", "Kordon",
                               PromptIcon::None);
            return ready;
        case QueryKind::ChangedBetween:
            if (state_.searchDateFrom.empty())
                return refused("Не задано значение параметра date_from", "Kordon",
                               PromptIcon::None);
            if (state_.searchDateTo.empty())
                return refused("Не задано значение параметра date_to", "Kordon", PromptIcon::None);
            return ready;
        case QueryKind::RegistrationNumber:
            return askInto(state_.searchRegNo, "Поиск по регистрационному №", "Введите номер:", {});
        case QueryKind::ReleaseNumber:
            return askInto(state_.searchAppNo, "Поиск по № выпуска", "Введите номер:", {});
        case QueryKind::FileGuid: {
            const JournalRecord* row = journal_.current();
            return askInto(state_.searchFileGuid, "Поиск по GUID",
                           "Введите GUID файла:", row ? row->file_guid : std::string());
        }
        case QueryKind::RequestId: {
            if (state_.searchRequestId != 0)
                return ready;
            const JournalRecord* row = journal_.current();
            std::optional<std::string> answer = prompts.askText(
                "Поиск по ID запроса", "Введите ID запроса:", row ? row->id : std::string("0"));
            if (!answer)
                return cancelled;
            std::string_view text = trimBlanks(*answer);
            std::int64_t id = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || id < 0)
                return refused(std::string(kRequestIdNotNumber) + *answer, "Ошибка",
                               PromptIcon::Error);
            state_.searchRequestId = id;
            return id != 0 ? ready : cancelled;
        }
    }
    return cancelled;
}

std::string JournalQueries::buildUrl(QueryKind kind) {
    GatewayUrls urls(env_.baseUrl);
    const int limit = state_.pageLimit;
    switch (kind) {
        case QueryKind::BySendingDate:
            return urls.listBySendingDate(state_.listOffset, limit);
        case QueryKind::ChangedSince:
            return urls.listChangedSince(state_.searchDateUpdate, limit);
        case QueryKind::ChangedBetween:
            return urls.listChangedBetween(state_.searchDateFrom, state_.searchDateTo, limit);
        case QueryKind::RegistrationNumber:
            return urls.searchByRegistrationNumber(state_.searchRegNo, limit);
        case QueryKind::ReleaseNumber:
            return urls.searchByReleaseNumber(state_.searchAppNo, limit);
        case QueryKind::FileGuid:
            return urls.searchByFileGuid(state_.searchFileGuid, limit);
        case QueryKind::RequestId:
            return urls.request(std::to_string(state_.searchRequestId));
    }
    return {};
}

bool JournalQueries::run(QueryKind kind) {
    if (ValueCheck value = askValue(kind); !value.ready) {
        if (value.refusal)
            env_.prompts.show(*value.refusal);
        return false;
    }
    const auto index = static_cast<std::size_t>(kind);
    if (!state_.freshStartMarks[index]) {
        state_.listOffset = 0;
        state_.freshStartMarks.fill(false);
        state_.freshStartMarks[index] = true;
    }
    lastUrl_ = buildUrl(kind);
    state_.listOffset += state_.pageLimit;

    HttpAnswer answer = env_.client.sendGatewayRequest(lastUrl_, GatewayRequestKind::Get);
    lastFailed_ = answer.ResultCode != 200;
    fromArchive_ = false;
    archiveLine_.clear();
    if (lastFailed_) {
        showAnswerFailure(env_.prompts, answer);
        if (env_.archive && gatewayUnreachable(answer))
            showArchive(kind);
        return false;
    }
    answerText_ = answer.HTTP_DocumentCoding;
    trace_.clear();
    std::vector<JournalRecord> rows;
    if (kind == QueryKind::RequestId) {
        transport::readSingleRequest(answerText_, rows, trace_, env_.prompts, env_.cancellation);
    } else {
        if (answerText_.empty()) {
            journal_.empty();
            showEmptyAnswer(env_.prompts, answer.ResultCode);
            return false;
        }
        transport::readRequestList(answerText_, rows, trace_, env_.prompts, env_.cancellation);
    }
    keepInArchive(rows);
    journal_.assign(std::move(rows));
    title_ = queryTitle(kind);
    state_.queryKind = kind;
    afterSuccess(kind);
    return true;
}

// Every answer's rows go into the archive before they are shown. A failure
// to write them is told once a run: the journal itself goes on.
void JournalQueries::keepInArchive(const std::vector<JournalRecord>& rows) {
    if (!env_.archive)
        return;
    std::optional<std::string> failure = archiveJournalRows(*env_.archive, rows);
    if (failure && !archiveFailureShown_) {
        archiveFailureShown_ = true;
        env_.prompts.inform(*failure, "Сообщение", PromptIcon::Warning);
    }
}

// The gateway gone: the archive's documents of the same query, marked.
void JournalQueries::showArchive(QueryKind kind) {
    std::vector<JournalRecord> rows;
    try {
        rows = archivedJournalRows(*env_.archive, kind, state_);
        archiveLine_ = lastRefreshText(env_.archive->lastRefresh());
    } catch (const archive::ArchiveError& failure) {
        env_.prompts.inform(failure.what(), "Сообщение", PromptIcon::Warning);
        return;
    }
    journal_.assign(std::move(rows));
    fromArchive_ = true;
    title_ = queryTitle(kind) + std::string(kFromArchiveTitle);
    state_.queryKind = kind;
    afterSuccess(kind);
}

std::string JournalQueries::pageCaption(bool arrow) const {
    return (arrow ? "-> " : "") + std::to_string(state_.listOffset + 1) + "-" +
           std::to_string(state_.listOffset + state_.pageLimit);
}

void JournalQueries::afterSuccess(QueryKind kind) {
    switch (kind) {
        case QueryKind::BySendingDate: {
            nextCaption_ = pageCaption(true);
            navigatorVisible_ = true;
            const int offset = state_.listOffset;
            resetDateFilter();
            state_.listOffset = offset;
            break;
        }
        case QueryKind::ChangedSince:
        case QueryKind::ChangedBetween:
            navigatorVisible_ = false;
            nextCaption_ = pageCaption(true);
            env_.countdown.restart();
            break;
        case QueryKind::RegistrationNumber:
        case QueryKind::ReleaseNumber:
            resetDateFilter();
            navigatorVisible_ = false;
            nextCaption_ = pageCaption(true);
            break;
        case QueryKind::FileGuid:
            resetDateFilter();
            navigatorVisible_ = false;
            nextCaption_ = pageCaption(false);
            break;
        case QueryKind::RequestId:
            resetDateFilter();
            navigatorVisible_ = false;
            break;
    }
}

void JournalQueries::next() {
    if (journal_.isOpen() && journal_.size() < static_cast<std::size_t>(state_.pageLimit)) {
        nextEnabled_ = false;
        return;
    }
    run(state_.queryKind);
}

void JournalQueries::back() {
    state_.listOffset = std::max(0, state_.listOffset - 2 * state_.pageLimit);
    nextEnabled_ = true;
    run(state_.queryKind);
}

void JournalQueries::first() {
    state_.listOffset = 0;
    journal_.close();
    nextEnabled_ = true;
    next();
}

void JournalQueries::choosePageSize(const std::string& boxText) {
    std::optional<int> size = wholeNumber(boxText);
    if (!size || *size <= 0)
        return;
    state_.pageLimit = *size;
    first();
}

void JournalQueries::refresh() {
    state_.listOffset = std::max(0, state_.listOffset - state_.pageLimit);
    const JournalRecord* row = journal_.current();
    std::string id = row ? row->id : std::string("0");
    run(state_.queryKind);
    if (!id.empty() && id != "0")
        journal_.locate(id);
    env_.countdown.restart();
}

void JournalQueries::clearDateTexts() {
    state_.searchDateUpdate.clear();
    state_.searchDateFrom.clear();
    state_.searchDateTo.clear();
}

void JournalQueries::clearNumberSearch() {
    numberBox.clear();
    numberType = NumberType::None;
    state_.searchRegNo.clear();
    state_.searchAppNo.clear();
    state_.searchFileGuid.clear();
    state_.searchRequestId = 0;
}

void JournalQueries::resetDateFilter() {
    dateFromBox.reset();
    dateToBox.reset();
    clearDateTexts();
    state_.listOffset = 0;
    env_.countdown.restart();
}

void JournalQueries::applyDateFilter() {
    numberBox.clear();
    numberType = NumberType::None;
    backToListEnabled_ = true;
    clearDateTexts();
    const year_month_day today = env_.clock.today();
    if (!dateFromBox && !dateToBox) {
        dateToBox = today;
        dateFromBox = monthBefore(today);
    } else if (!dateFromBox) {
        dateFromBox = monthBefore(today);
    }
    state_.searchDateFrom = isoDate(*dateFromBox) + "T00:00:00";
    if (dateToBox)
        state_.searchDateTo = isoDate(*dateToBox) + "T23:59:59";
    else
        state_.searchDateUpdate = state_.searchDateFrom;
    run(state_.searchDateUpdate.empty() ? QueryKind::ChangedBetween : QueryKind::ChangedSince);
}

void JournalQueries::closeDateFilter() {
    resetDateFilter();
    clearNumberSearch();
    run(QueryKind::BySendingDate);
}

void JournalQueries::applyNumberFilter() {
    state_.searchRegNo.clear();
    state_.searchAppNo.clear();
    state_.searchFileGuid.clear();
    state_.searchRequestId = 0;
    dateFromBox.reset();
    dateToBox.reset();
    backToListEnabled_ = true;
    numberBox = std::string(trimBlanks(numberBox));
    if (numberBox.empty())
        return;
    switch (numberType) {
        case NumberType::None:
            env_.prompts.inform(toUpperText("Выберите тип номера для поиска !."), "Внимание",
                                PromptIcon::Information);
            return;
        case NumberType::RegistrationNumber:
            state_.searchRegNo = numberBox;
            run(QueryKind::RegistrationNumber);
            return;
        case NumberType::FileGuid:
            state_.searchFileGuid = numberBox;
            run(QueryKind::FileGuid);
            return;
        case NumberType::ReleaseNumber:
            state_.searchAppNo = numberBox;
            run(QueryKind::ReleaseNumber);
            return;
    }
}

void JournalQueries::returnToSendingDateList() {
    clearNumberSearch();
    state_.listOffset = 0;
    run(QueryKind::BySendingDate);
}

void JournalQueries::listBySendingDateMenu() {
    resetDateFilter();
    returnToSendingDateList();
}

void JournalQueries::tick() {
    if (env_.countdown.tick())
        refresh();
}

// The list of goods declarations.

DeclarationList::DeclarationList(JournalEnvironment environment, QueryState& state)
    : env_(std::move(environment)), state_(state) {}

bool DeclarationList::open() {
    env_.countdown.pause();
    freshStart_ = false;
    nextEnabled_ = true;
    return fetch();
}

bool DeclarationList::fetch() {
    if (!freshStart_) {
        state_.dtListOffset = 0;
        freshStart_ = true;
    }
    if (state_.pageLimit <= 0)
        state_.pageLimit = 20;
    lastUrl_ = GatewayUrls(env_.baseUrl).goodsDeclarations(state_.dtListOffset, state_.pageLimit);
    state_.dtListOffset += state_.pageLimit;
    HttpAnswer answer = env_.client.sendGatewayRequest(lastUrl_, GatewayRequestKind::Get);
    if (answer.ResultCode != 200) {
        // The page shown stays, and so does the offset its caption names:
        // pressing "-> ..." again asks for the same page.
        state_.dtListOffset = std::max(0, state_.dtListOffset - state_.pageLimit);
        env_.prompts.inform(transport::gatewayAnswerMessage(answer), "Информация",
                            PromptIcon::Information);
        return false;
    }
    table_.empty();
    if (answer.HTTP_DocumentCoding.empty()) {
        showEmptyAnswer(env_.prompts, answer.ResultCode);
        return false;
    }
    std::vector<JournalRecord> rows;
    trace_.clear();
    transport::readRequestList(answer.HTTP_DocumentCoding, rows, trace_, env_.prompts,
                               env_.cancellation);
    table_.assign(std::move(rows));
    // A page shorter than the page size is the last one.
    nextEnabled_ = table_.size() >= static_cast<std::size_t>(state_.pageLimit);
    title_ = kDeclarationListTitle;
    nextCaption_ = "-> " + std::to_string(state_.dtListOffset + 1) + "-" +
                   std::to_string(state_.dtListOffset + state_.pageLimit);
    return true;
}

void DeclarationList::next() {
    if (table_.isOpen() && table_.size() < static_cast<std::size_t>(state_.pageLimit)) {
        nextEnabled_ = false;
        return;
    }
    fetch();
}

void DeclarationList::back() {
    state_.dtListOffset = std::max(0, state_.dtListOffset - 2 * state_.pageLimit);
    nextEnabled_ = true;
    fetch();
}

void DeclarationList::first() {
    state_.dtListOffset = 0;
    table_.close();
    nextEnabled_ = true;
    next();
}

void DeclarationList::choosePageSize(const std::string& boxText) {
    std::optional<int> size = wholeNumber(boxText);
    if (!size || *size <= 0)
        return;
    state_.pageLimit = *size;
    first();
}

}  // namespace kordon::journal

/*
 * Stands in for the gateway's journal with documents from the local archive. gatewayUnreachable()
 * tells a connection that brought nothing from an answer that failed, archiveSearchOf() turns the
 * query kind and its state into an archive search, and archivedJournalRows() runs that search and
 * cuts the result to the current page. No state is kept here; the functions work from their
 * arguments.
 */
#include "journal/OfflineJournal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "journal/ArchiveRecorder.h"

namespace kordon::journal {

namespace {

// The local midnight that starts the day of an "2026-12-16T..." text, the
// following one with `next`.
std::optional<archive::Moment> dayStartOf(const std::string& isoText, bool next) {
    int year = 0;
    int month = 0;
    int day = 0;
    // Only the date in front is read, and the time after it is ignored. A text without three
    // numbers gives nullopt, so that bound of the search gets no value.
    if (std::sscanf(isoText.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3)
        return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    // mktime() normalises a day past the month's end: "2026-12-31" with `next` gives day 32, which
    // becomes 1 January 2027.
    local.tm_mday = day + (next ? 1 : 0);
    // Lets mktime() decide whether summer time holds on that day; a fixed value could move
    // midnight by an hour.
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    if (at == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(at);
}

}  // namespace

bool gatewayUnreachable(const transport::HttpAnswer& answer) {
    return answer.ResultCode == transport::kNoAnswerCode && !answer.StoppedByLimit &&
           (!answer.FailureCause.empty() || !answer.FailureText.empty());
}

archive::Search archiveSearchOf(QueryKind kind, const QueryState& state) {
    archive::Search search;
    // run() has counted the page it asked for into the offset already.
    search.limit = static_cast<std::size_t>(std::max(state.listOffset, state.pageLimit));
    switch (kind) {
        case QueryKind::BySendingDate:
            break;
        case QueryKind::ChangedSince:
            search.from = dayStartOf(state.searchDateUpdate, false);
            break;
        case QueryKind::ChangedBetween:
            search.from = dayStartOf(state.searchDateFrom, false);
            search.to = dayStartOf(state.searchDateTo, true);
            break;
        case QueryKind::RegistrationNumber:
            search.registrationNumber = state.searchRegNo;
            break;
        case QueryKind::ReleaseNumber:
            search.releaseNumber = state.searchAppNo;
            break;
        case QueryKind::FileGuid:
            search.guid = state.searchFileGuid;
            break;
        case QueryKind::RequestId:
            search.requestId = std::to_string(state.searchRequestId);
            break;
    }
    return search;
}

std::vector<JournalRecord> archivedJournalRows(const archive::Archive& archive, QueryKind kind,
                                               const QueryState& state) {
    const archive::Search search = archiveSearchOf(kind, state);
    std::vector<archive::DocumentRow> found = archive.find(search);
    // The page the gateway would have shown: the last pageLimit of them.
    const std::size_t page = static_cast<std::size_t>(std::max(1, state.pageLimit));
    // With a page of 20, offset 60 and 60 documents found, 40 are skipped and positions 40 to 59
    // are shown. The cap at size - 1 leaves one row when fewer were found: 30 documents skip 29.
    // Other query kinds start at the first document.
    const std::size_t skipped =
        kind == QueryKind::BySendingDate && found.size() > page &&
                static_cast<std::size_t>(state.listOffset) > page
            ? std::min(found.size() - 1, static_cast<std::size_t>(state.listOffset) - page)
            : 0;
    std::vector<JournalRecord> rows;
    for (std::size_t i = skipped; i < found.size() && rows.size() < page; ++i)
        rows.push_back(journalRowOf(found[i]));
    return rows;
}

std::string lastRefreshText(const std::optional<archive::Moment>& moment) {
    return "Последнее обновление журнала: " +
           (moment ? archive::momentText(*moment) : std::string("не было"));
}

}  // namespace kordon::journal

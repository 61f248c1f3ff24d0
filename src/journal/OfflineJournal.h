#pragma once
// The journal when the gateway cannot be reached: the archive's documents of
// the same query, marked as the archive's, with the moment the journal last
// answered. An answer that came, even an error or one cut off by the
// program's own size limit, is the gateway's failure and shows no archive.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/Archive.h"
#include "journal/JournalQueries.h"
#include "transport/HttpTransport.h"

namespace kordon::journal {

// No answer came at all: the gateway could not be reached.
bool gatewayUnreachable(const transport::HttpAnswer& answer);

// The archive's search for a query of this kind over the query state: the
// same number, GUID or request id, the same days; as many documents as the
// pages up to the current one show.
archive::Search archiveSearchOf(QueryKind kind, const QueryState& state);

// The archive's documents of that search as journal rows.
std::vector<JournalRecord> archivedJournalRows(const archive::Archive& archive, QueryKind kind,
                                               const QueryState& state);

// The title of a journal shown from the archive: the query's own with this after it.
inline constexpr std::string_view kFromArchiveTitle = " — из архива (шлюз недоступен)";

// "Последнее обновление журнала: 16.12.2026 10:00:05", or "...: не было".
std::string lastRefreshText(const std::optional<archive::Moment>& moment);

}  // namespace kordon::journal

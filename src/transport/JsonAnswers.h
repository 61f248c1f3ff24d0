#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "transport/JournalRecord.h"

namespace kordon::transport {

// The developer's trace of the last answer read, line by line.
using ParseTrace = std::vector<std::string>;

inline constexpr std::string_view kItemNotAssigned = "error: Item not assigned!";
inline constexpr std::string_view kMissingFieldPrefix = "Отсутствует обязательное поле ";

// The annulment details of a request (from its first message of type 20).
// Each field is there only when the notice carries it: a notice without one
// leaves the journal's own value in place.
struct CancellationDetails {
    std::optional<std::string> cancelledNumber;  // "CancelledNumber"
    std::optional<std::string> dateCancelled;    // "DateCancelled", e.g. "2020-12-05T13:00:00"
};
// Reads the annulment details of a request by its identifier; nullopt when
// there are none (the lookup shows its own messages).
using CancellationLookup =
    std::function<std::optional<CancellationDetails>(const std::string& requestId)>;

enum class ListReadResult {
    Complete,  // every request object was read
    NotJson,   // nothing was read; the message was shown
    Stopped,   // a required member was missing; the rows before it stay
};

// Reads a "requests" answer into `table`, which is emptied first; appends one
// row per request object. Status 20 rows are completed through
// `cancellation` before they are stored.
ListReadResult readRequestList(std::string_view text, std::vector<JournalRecord>& table,
                               ParseTrace& trace, Prompts& prompts,
                               const CancellationLookup& cancellation = {});

// The answer of "request/<id>" (one request object under "requests") as a
// one-element list: the text up to the second "{", then "[{", the text after
// it up to the last "}", then "]}".
std::string reshapeSingleRequest(std::string_view text);

ListReadResult readSingleRequest(std::string_view text, std::vector<JournalRecord>& table,
                                 ParseTrace& trace, Prompts& prompts,
                                 const CancellationLookup& cancellation = {});

// The answer to a sent document.
struct TJsonResponse3_1 {
    std::string id;
    std::string status_id;
    std::string date_update;
    std::string comment;
};

// All four texts stay empty when the answer is unreadable or a required
// member is missing (the message is shown).
TJsonResponse3_1 readSendAnswer(std::string_view text, ParseTrace& trace, Prompts& prompts);

// The answer of "user/info".
struct TISZL_user_info {
    bool read = false;
    int code = 0;
    std::string rawText;  // kept when the code is not 200
    std::string name;
    std::string unp;
    std::string org;
};

TISZL_user_info readUserInfo(int code, std::string_view text, const std::string& userId,
                             Prompts& prompts);

// The annulment moment as the journal shows it: three hours after
// "DateCancelled", as "yyyy-mm-ddThh:mm". A text that is not such a moment is
// kept as it is.
std::string annulmentMoment(std::string_view dateCancelled);

}  // namespace kordon::transport

#pragma once
// The gateway's JSON answers: request objects and their lists, the answer to a
// sent document, the message list of a request, the user information and the
// gateway error object.

#include <string>
#include <vector>

#include "gateway-stand/Records.h"
#include "gateway-stand/Router.h"
#include "gateway-stand/StandConfig.h"

namespace kordon::stand {

// {"requests":[{...}, ...]}; with `withDecisions` each object carries "decisions_info".
std::string requestListJson(const std::vector<RequestRecord>& rows, bool withDecisions);
// {"requests":{...}}: one object, not a list
std::string singleRequestJson(const RequestRecord& row);
// {"request":[{"id":…,"status_id":…,"date_update":…,"rq_id":…}]}
std::string sendAnswerJson(const RequestRecord& row, const std::string& comment = {});
// {"files":[{"ln_id":…,"date_of":…,"ln_type":…}, ...]}
std::string messageListJson(const std::vector<MessageRecord>& rows);
std::string userInfoJson(const StandUser& user);
// {"errId":…,"errDescr":"…"}
std::string errorJson(int errId, const std::string& description);
StandAnswer errorAnswer(int httpStatus, int errId, const std::string& description);
StandAnswer jsonAnswer(std::string body);

}  // namespace kordon::stand

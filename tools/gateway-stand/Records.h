#pragma once
// The stand's records: one request (a sent document, ЭПД or revocation) and
// one message of a request (the source document or a customs notice).

#include <cstdint>
#include <optional>
#include <string>

#include "documents/DocumentKind.h"

namespace kordon::stand {

// Steps of the customs life; `stage` of a request says which one is next.
enum class LifeStage : int {
    Received = 0,    // waits for the customs check
    Processing = 1,  // passed the check, waits for acceptance
    Accepted = 2,    // waits for registration
    Registered = 3,  // waits for release
    Finished = 9,    // no automatic step left
};

struct RequestRecord {
    std::int64_t id = 0;
    std::string userId;
    std::string fileGuid;
    documents::DocumentKind kind = documents::DocumentKind::NotRecognised;
    std::string edType;
    int statusId = 0;
    std::string regNo;
    std::string appNo;
    std::string dateUpdate;
    std::string dateReg;
    std::string dateApp;
    std::string dateOf;
    std::string remark;
    std::string docGuid;
    std::string ptoCode;
    std::string dtGuid;
    std::optional<int> g05;
    std::string lnp;
    bool isCms = false;
    bool precheckedByAdmin = false;  // injected through the admin route: no customs check
    std::int64_t targetId = 0;       // revocation: the request it revokes
    LifeStage stage = LifeStage::Received;
    std::optional<std::int64_t> nextStepAt;  // stand time, seconds since the epoch
    std::string decisionsJson;               // "decisions_info" object, empty for null
};

struct MessageRecord {
    std::int64_t lnId = 0;
    std::int64_t requestId = 0;
    int lnType = 0;
    std::string dateOf;
    std::string body;  // bytes as stored
};

}  // namespace kordon::stand

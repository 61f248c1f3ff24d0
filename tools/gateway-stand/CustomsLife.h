#pragma once
// The customs life of accepted documents: each request moves through the
// statuses a customs authority would give it, with a notice at each step,
// when its time on the stand clock has come. Tests and demos move the clock
// and trigger the events that only an inspector decides (requirement,
// refusal, intermediate decision, review of ЭПИ, annulment, processing error).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "gateway-stand/CustomsCheck.h"
#include "gateway-stand/Records.h"
#include "gateway-stand/StandClock.h"
#include "gateway-stand/StandConfig.h"
#include "gateway-stand/Storage.h"

namespace kordon::stand {

// Events an inspector can decide, by the status (or message type) they give.
enum class InspectorEvent : int {
    ProcessingError = 9,
    Requirement = 6,
    Refusal = 7,
    RegistrationRefusal = 11,
    Annulment = 20,
    IntermediateDecision = 23,
    Review = 27,
};

class CustomsLife {
public:
    CustomsLife(const StandConfig& config, Storage& storage, StandClock& clock,
                std::vector<Bytes> trustedAuthorities, SchemaCache& schemas);

    // Runs every step whose time has come; returns how many ran.
    int runDueSteps();
    // Applies an inspector's event to a request (any user's); an error text
    // when the request does not exist or the event does not apply.
    std::optional<std::string> trigger(std::int64_t requestId, InspectorEvent event,
                                       const std::string& text);

private:
    void step(RequestRecord record);
    void checkReceived(RequestRecord& record);
    void processRevocation(RequestRecord& record);
    void change(RequestRecord& record, int status, std::optional<Notice> notice);
    std::string number(const std::string& counter, const std::string& prefix, int width);
    std::string unpOf(const std::string& userId) const;
    std::int64_t after(int seconds) const { return clock_.nowSeconds() + seconds; }

    const StandConfig& config_;
    Storage& storage_;
    StandClock& clock_;
    std::vector<Bytes> trustedAuthorities_;
    SchemaCache& schemas_;
    std::mutex mutex_;
};

// Whether a document with this status may still be revoked.
bool statusAllowsRevocation(int status);

}  // namespace kordon::stand

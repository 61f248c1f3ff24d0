#pragma once
// Stand time: the wall clock plus an offset that the admin route moves
// forward, so that tests and demos can run a document's customs life at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/Clock.h"

namespace kordon::stand {

class StandClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now() + std::chrono::seconds(offset_.load());
    }
    std::int64_t nowSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
    }
    void advance(std::int64_t seconds) { offset_ += seconds; }

private:
    std::atomic<std::int64_t> offset_{0};
};

// The gateway writes the moments of its JSON answers in the customs
// authorities' local time (UTC+3, no daylight saving): "2019-12-20T14:07:08".
std::string gatewayMoment(std::chrono::system_clock::time_point moment);
// Notices carry moments in UTC with a fraction: "2019-12-20T11:07:08.0000000Z".
std::string noticeMoment(std::chrono::system_clock::time_point moment);
// Calendar date of the local time as "ddmmyy" (registration numbers).
std::string shortLocalDate(std::chrono::system_clock::time_point moment);
// Whether a text is a gateway moment "YYYY-MM-DDThh:mm:ss" (with an optional
// trailing "Z" or fraction, which comparisons ignore); gives its first 19 characters.
bool readGatewayMoment(const std::string& text, std::string& normalized);

}  // namespace kordon::stand

#pragma once

#include <chrono>

#include "base/DateText.h"

namespace kordon {

// The wall clock. Timers belong to the window layer, which calls the core's
// tick operations once a second; the core asks this interface for "now".
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;

    std::chrono::year_month_day today() const { return localDateOf(now()); }
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now();
    }
};

}  // namespace kordon

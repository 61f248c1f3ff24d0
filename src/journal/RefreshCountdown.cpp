#include "journal/RefreshCountdown.h"

namespace kordon::journal {

void RefreshCountdown::pause() {
    running_ = false;
    counter_ = 0;
    // Assigned from a string object: GCC 12 warns falsely (-Wrestrict) about
    // assigning the literal once the call is inlined.
    panel_ = std::string(1, '0');
}

void RefreshCountdown::restart() {
    running_ = true;
    counter_ = 0;
}

void RefreshCountdown::resume(int counter) {
    running_ = true;
    counter_ = counter < 0 ? 0 : counter > kRefreshPeriodSeconds ? kRefreshPeriodSeconds : counter;
    panel_ = std::to_string(kRefreshPeriodSeconds - counter_);
}

bool RefreshCountdown::tick() {
    if (!running_)
        return false;
    bool due = false;
    if (counter_ == kRefreshPeriodSeconds) {
        due = true;
        counter_ = 0;
    } else {
        ++counter_;
    }
    if (counter_ < kRefreshPeriodSeconds)
        panel_ = std::to_string(kRefreshPeriodSeconds - counter_);
    return due;
}

}  // namespace kordon::journal

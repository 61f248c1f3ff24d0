#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/DateText.h"

namespace kordon {
namespace {

using namespace std::chrono;

// Sets the process's time zone for one test and restores it afterwards.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old, hadValue_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (hadValue_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool hadValue_ = false;
};

TEST(DateText, ShortDateIsWrittenWithoutSeparatorsAndRecutByPosition) {
    EXPECT_EQ(shortDateText(2026y / December / 16d), "16122026");
    EXPECT_EQ(shortDateText(2026y / January / 5d), "05012026");
    EXPECT_EQ(recutShortDate("16122026"), "16.12.2026");
    EXPECT_EQ(recutShortDate("1612"), "16.12.");
}

TEST(DateText, ShortDateIsReadAfterDroppingDotsAndCommas) {
    EXPECT_EQ(parseShortDate("16122026"), 2026y / December / 16d);
    EXPECT_EQ(parseShortDate("16.12.2026"), 2026y / December / 16d);
    EXPECT_EQ(parseShortDate("16,12,2026"), 2026y / December / 16d);
    for (const char* bad : {"", "3102202", "31022026", "ab122026", "00002026"}) {
        EXPECT_FALSE(parseShortDate(bad).has_value()) << bad;
    }
}

TEST(FormatGatewayDate, LocalMomentIsCutByPosition) {
    TimeZoneScope zone("Europe/Minsk");
    EXPECT_EQ(formatGatewayDate("2019-12-20T14:07:08"), "20.12.2019 14:07");
    EXPECT_EQ(formatGatewayDate(""), "");
    EXPECT_EQ(formatGatewayDate("   "), "");
    EXPECT_EQ(formatGatewayDate("2019-12"), ".12.2019 ");  // short text never reads past its end
}

TEST(FormatGatewayDate, UtcMomentIsShiftedToLocalTime) {
    {
        TimeZoneScope zone("Europe/Minsk");  // UTC+3
        EXPECT_EQ(formatGatewayDate("2019-12-20T22:07:08Z"), "21.12.2019 01:07");
        EXPECT_EQ(formatGatewayDate("2019-12-20T14:07:08z"), "20.12.2019 17:07");
    }
    {
        TimeZoneScope zone("UTC");
        EXPECT_EQ(formatGatewayDate("2019-12-20T14:07:08Z"), "20.12.2019 14:07");
    }
    {
        TimeZoneScope zone("Europe/Minsk");
        EXPECT_EQ(formatGatewayDate("2019-12-20T14:07:08.123Z"), "20.12.2019 17:07");
        EXPECT_EQ(formatGatewayDate("garbage-Z"), "Z.ge.garb ");  // unreadable: positional form
    }
}

}  // namespace
}  // namespace kordon

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kordon {

// The process-wide date formats of the suite: the short date is written
// "ddmmyyyy" without separators; where a date is shown, the separator is ".".
inline constexpr std::string_view kShortDateFormat = "ddmmyyyy";
inline constexpr char kDateSeparator = '.';
inline constexpr char kTimeSeparator = ':';

// "16122026" for 16 December 2026.
std::string shortDateText(std::chrono::year_month_day date);

// Re-cuts an eight-digit short date into dd.mm.yyyy by position (characters
// 1-2, 3-4, 5-8). A shorter text gives whatever those positions hold.
std::string recutShortDate(std::string_view shortDate);

// Reads a short date as the settings file stores it: every "." and "," is
// dropped, then day, month and year are characters 1-2, 3-4 and 5-8. Not a
// valid calendar date: nullopt.
std::optional<std::chrono::year_month_day> parseShortDate(std::string_view text);

// The local calendar date of a moment, by the system's time-zone rules.
std::chrono::year_month_day localDateOf(std::chrono::system_clock::time_point moment);

// A gateway moment ("2019-12-20T14:07:08", optionally with a trailing "Z")
// shown as "20.12.2019 14:07". Blank input gives the empty text; a moment in
// UTC ("Z") is converted to local time by the system's time-zone rules.
std::string formatGatewayDate(std::string_view gatewayMoment);

}  // namespace kordon

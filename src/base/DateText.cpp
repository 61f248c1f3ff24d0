/*
 * Converts between calendar dates, the separator-free short date and dotted display text, keeping
 * no state between calls. Parsing cuts fixed character positions, tests them with allDigits,
 * converts them with toInt and then lets std::chrono judge the calendar date. formatGatewayDate
 * tries utcToLocal for a moment ending in Z and otherwise rearranges the characters by position.
 */
#include "base/DateText.h"

#include <cstdio>
#include <ctime>

#include "base/TextCase.h"

namespace kordon {
namespace {

// Copy(text, first, count) with 1-based positions that never reads past the end.
std::string_view slice(std::string_view text, size_t first, size_t count) {
    // Position 0 would wrap around in first - 1, and substr throws for a start beyond the end;
    // substr itself shortens a count that is too long.
    if (first == 0 || first > text.size())
        return {};
    return text.substr(first - 1, count);
}

bool allDigits(std::string_view text) {
    // An empty field must fail here, because toInt would read it as 0.
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Callers check the text with allDigits first and pass at most four digits, so the sum cannot
// overflow.
int toInt(std::string_view digits) {
    int v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

std::string twoDigits(int v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

// Reads "yyyy-mm-dd hh:mm:ss" as UTC and converts it to local broken-down time.
std::optional<std::tm> utcToLocal(std::string_view text) {
    // The seconds end at character 19; whatever follows, such as a fraction or the Z, is ignored.
    if (text.size() < 19)
        return std::nullopt;
    auto field = [&](size_t pos, size_t len) { return text.substr(pos, len); };
    for (auto [pos, len] :
         {std::pair<size_t, size_t>{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}}) {
        if (!allDigits(field(pos, len)))
            return std::nullopt;
    }
    std::tm utc{};
    utc.tm_year = toInt(field(0, 4)) - 1900;
    utc.tm_mon = toInt(field(5, 2)) - 1;
    utc.tm_mday = toInt(field(8, 2));
    utc.tm_hour = toInt(field(11, 2));
    utc.tm_min = toInt(field(14, 2));
    utc.tm_sec = toInt(field(17, 2));
    // The date is checked before timegm, which would otherwise normalise it: 2019-02-30 would
    // become 2 March.
    std::chrono::year_month_day date{std::chrono::year(utc.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(utc.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(utc.tm_mday))};
    // Second 60 is let through for a leap second; timegm carries it into the next minute.
    if (!date.ok() || utc.tm_hour > 23 || utc.tm_min > 59 || utc.tm_sec > 60)
        return std::nullopt;
    // timegm reads the fields as UTC, where mktime would take them as local time.
    std::time_t seconds = timegm(&utc);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return std::nullopt;
    return local;
}

}  // namespace

std::string shortDateText(std::chrono::year_month_day date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u%02u%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return buffer;
}

std::string recutShortDate(std::string_view shortDate) {
    std::string out(slice(shortDate, 1, 2));
    out += kDateSeparator;
    out += slice(shortDate, 3, 2);
    out += kDateSeparator;
    out += slice(shortDate, 5, 4);
    return out;
}

std::optional<std::chrono::year_month_day> parseShortDate(std::string_view text) {
    std::string digits;
    // Dropping separators first lets "16.12.2026" and "16122026" reach the same positions.
    for (char c : text) {
        if (c != '.' && c != ',')
            digits += c;
    }
    std::string_view view = trimBlanks(digits);
    if (view.size() < 8)
        return std::nullopt;
    auto day = view.substr(0, 2), month = view.substr(2, 2), year = view.substr(4, 4);
    if (!allDigits(day) || !allDigits(month) || !allDigits(year))
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(toInt(year)),
                                     std::chrono::month(static_cast<unsigned>(toInt(month))),
                                     std::chrono::day(static_cast<unsigned>(toInt(day)))};
    // Digits alone are not enough: "31022026" passes allDigits but is no calendar date.
    if (!date.ok())
        return std::nullopt;
    return date;
}

std::chrono::year_month_day localDateOf(std::chrono::system_clock::time_point moment) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {std::chrono::year(local.tm_year + 1900),
            std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
            std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

std::string formatGatewayDate(std::string_view gatewayMoment) {
    if (trimBlanks(gatewayMoment).empty())
        return {};
    // back() needs a non-empty text, which the blank check above guarantees.
    char last = gatewayMoment.back();
    if (last == 'Z' || last == 'z') {
        // A moment that does not read as a date keeps the positional form below.
        if (auto local = utcToLocal(gatewayMoment)) {
            // With local time at UTC+3, "2019-12-20T22:30:00Z" gives "21.12.2019 01:30", so the
            // day can change too.
            return twoDigits(local->tm_mday) + kDateSeparator + twoDigits(local->tm_mon + 1) +
                   kDateSeparator + std::to_string(local->tm_year + 1900) + ' ' +
                   twoDigits(local->tm_hour) + kTimeSeparator + twoDigits(local->tm_min);
        }
    }
    // Positions are 1-based: in "2019-12-20T14:07:08" the day starts at 9, the month at 6 and the
    // time at 12. No zone conversion happens here.
    std::string out(slice(gatewayMoment, 9, 2));
    out += kDateSeparator;
    out += slice(gatewayMoment, 6, 2);
    out += kDateSeparator;
    out += slice(gatewayMoment, 1, 4);
    out += ' ';
    out += slice(gatewayMoment, 12, 5);
    return out;
}

}  // namespace kordon

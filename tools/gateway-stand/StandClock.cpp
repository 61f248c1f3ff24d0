#include "gateway-stand/StandClock.h"

#include <cctype>
#include <cstdio>

namespace kordon::stand {

namespace {

constexpr std::chrono::hours kCustomsZoneOffset{3};

struct Parts {
    int year, month, day, hour, minute, second;
};

Parts split(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    auto seconds = floor<std::chrono::seconds>(moment);
    auto days = floor<std::chrono::days>(seconds);
    year_month_day date(days);
    hh_mm_ss time(seconds - days);
    return {int(date.year()),          int(unsigned(date.month())), int(unsigned(date.day())),
            int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count())};
}

}  // namespace

std::string gatewayMoment(std::chrono::system_clock::time_point moment) {
    Parts p = split(moment + kCustomsZoneOffset);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
    return text;
}

std::string noticeMoment(std::chrono::system_clock::time_point moment) {
    Parts p = split(moment);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.0000000Z", p.year, p.month,
                  p.day, p.hour, p.minute, p.second);
    return text;
}

std::string shortLocalDate(std::chrono::system_clock::time_point moment) {
    Parts p = split(moment + kCustomsZoneOffset);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", p.day, p.month, p.year % 100);
    return text;
}

bool readGatewayMoment(const std::string& text, std::string& normalized) {
    // YYYY-MM-DDThh:mm:ss
    static const char* pattern = "dddd-dd-ddTdd:dd:dd";
    if (text.size() < 19)
        return false;
    for (int i = 0; i < 19; ++i) {
        char want = pattern[i];
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (want == 'd' ? !std::isdigit(c) : c != static_cast<unsigned char>(want))
            return false;
    }
    // The digits must make a moment that exists: 2026-13-45T99:99:99 is no date.
    auto number = [&text](int from, int length) { return std::stoi(text.substr(from, length)); };
    using namespace std::chrono;
    const year_month_day date{year{number(0, 4)}, month{unsigned(number(5, 2))},
                              day{unsigned(number(8, 2))}};
    if (!date.ok() || number(11, 2) > 23 || number(14, 2) > 59 || number(17, 2) > 59)
        return false;
    std::string rest = text.substr(19);
    if (!rest.empty() && rest != "Z" && rest != "z") {
        // a fraction, optionally followed by Z
        if (rest[0] != '.')
            return false;
        std::size_t i = 1;
        while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])))
            ++i;
        if (i == 1 ||
            !(i == rest.size() || (i + 1 == rest.size() && (rest[i] == 'Z' || rest[i] == 'z'))))
            return false;
    }
    normalized = text.substr(0, 19);
    return true;
}

}  // namespace kordon::stand

#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "transport/HttpTransport.h"

namespace kordon::testing {

// 16 December 2026, 10:30:15 local time.
inline std::chrono::system_clock::time_point localMoment(int year, int month, int day, int hour,
                                                         int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// An installation with its transport log, a clock standing still, scripted
// prompts and the request transport on them.
struct TransportBench {
    TemporaryInstallDir install{"Kordon"};
    ManualClock clock{localMoment(2026, 12, 16, 10, 30, 15)};
    ScriptedPrompts prompts;
    transport::TransportLog log{transport::TransportLog::fileOf(install.installDir()), clock};
    transport::HttpTransport transport{log, prompts};

    std::string logBytes() const { return readFileBytes(log.file()); }

    // The entry lines of the log (after the four header lines), split at CR LF.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::string bytes = logBytes();
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos)
                end = bytes.size();
            lines.push_back(bytes.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    std::filesystem::path bodyFile(const std::string& bytes) const {
        return install.folder().write("body.bin", bytes);
    }
};

}  // namespace kordon::testing

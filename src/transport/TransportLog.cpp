#include "transport/TransportLog.h"

#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/DateText.h"
#include "base/TextCodec.h"
#include "transport/TextHelpers.h"

namespace kordon::transport {
namespace {

constexpr std::string_view kCreatedOn = "This Logfile was created on ";

std::tm localTimeOf(std::chrono::system_clock::time_point moment) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::string createdText(std::chrono::system_clock::time_point moment) {
    std::tm t = localTimeOf(moment);
    // Room for every value an int can hold, so nothing is ever cut off.
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

// Replaces the rest of the line after `valueStart`, keeping one scheme word
// ("Bearer", "Basic") when there is one.
void maskHeaderValue(std::string& line, size_t valueStart) {
    size_t pos = valueStart;
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    size_t word = pos;
    while (word < line.size() && std::isalpha(static_cast<unsigned char>(line[word])))
        ++word;
    if (word < line.size() && line[word] == ' ' && word > pos) {
        pos = word + 1;
    }
    size_t end = line.find_first_of("\r", pos);
    if (end == std::string::npos)
        end = line.size();
    if (end > pos)
        line.replace(pos, end - pos, "***");
}

void maskLine(std::string& line) {
    std::string lower = asciiLower(line);
    size_t from = 0;
    while (true) {
        size_t found = lower.find("authorization:", from);
        if (found == std::string::npos)
            break;
        maskHeaderValue(line, found + 14);
        lower = asciiLower(line);
        from = found + 14;
    }
    // scheme://user:password@host
    from = 0;
    while (true) {
        size_t scheme = line.find("://", from);
        if (scheme == std::string::npos)
            break;
        size_t start = scheme + 3;
        size_t end = line.find_first_of("/ \t\"'<>", start);
        if (end == std::string::npos)
            end = line.size();
        size_t at = line.rfind('@', end);
        if (at != std::string::npos && at > start) {
            size_t colon = line.find(':', start);
            if (colon != std::string::npos && colon < at && at - colon > 1) {
                line.replace(colon + 1, at - colon - 1, "***");
            }
        }
        from = start;
    }
}

}  // namespace

std::string maskCredentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        maskLine(line);
        out += line;
        if (end == std::string_view::npos)
            break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

std::string logTimeText(std::chrono::system_clock::time_point moment) {
    std::tm t = localTimeOf(moment);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%04d %d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

TransportLog::TransportLog(std::filesystem::path file, const Clock& clock)
    : file_(std::move(file)), clock_(clock) {}

std::filesystem::path TransportLog::fileOf(const InstallDir& installDir) {
    std::filesystem::path name = installDir.executableName();
    name.replace_extension(".log");
    return installDir.tempFolder() / name;
}

void TransportLog::addSecret(std::string value) {
    if (value.empty())
        return;
    for (const auto& known : secrets_) {
        if (known == value)
            return;
    }
    secrets_.push_back(std::move(value));
}

std::string TransportLog::masked(std::string_view text) const {
    std::string out(text);
    for (const auto& secret : secrets_) {
        size_t pos = 0;
        while ((pos = out.find(secret, pos)) != std::string::npos) {
            out.replace(pos, secret.size(), "***");
            pos += 3;
        }
    }
    return maskCredentials(out);
}

bool TransportLog::mustStartAnew(const OwnerLogFile& file) const {
    // The separator line, then the line with the creation date (which may
    // end with the file).
    constexpr std::size_t kHeadLimit = 4096;
    const std::string head = file.head(kHeadLimit);
    const std::size_t firstEnd = head.find('\n');
    if (firstEnd == std::string::npos || firstEnd + 1 == head.size())
        return true;
    std::size_t secondEnd = head.find('\n', firstEnd + 1);
    if (secondEnd == std::string::npos) {
        if (head.size() == kHeadLimit)
            return true;
        secondEnd = head.size();
    }
    std::string line = head.substr(firstEnd + 1, secondEnd - firstEnd - 1);
    // Characters 29 to 36 of the second line hold the creation date.
    if (line.size() < 36)
        return true;
    auto created = parseShortDate(std::string_view(line).substr(28, 8));
    if (!created)
        return true;
    return std::chrono::sys_days(*created) < std::chrono::sys_days(clock_.today());
}

std::optional<std::string> TransportLog::writeTransportLog(std::string_view text) {
    OwnerLogFile out(file_);
    if (!out.isOpen())
        return out.failure();
    auto now = clock_.now();
    bool anew = mustStartAnew(out);
    if (anew && !out.clear())
        return std::nullopt;
    std::string block;
    if (anew) {
        block += kLogSeparator;
        block += "\r\n";
        block += kCreatedOn;
        block += createdText(now);
        block += "\r\n";
        block += kLogSeparator;
        block += "\r\n\r\n";
    }
    block += logTimeText(now);
    block += ": ";
    block += utf8ToWindows1251Lenient(masked(text));
    block += "\r\n";
    (void)out.append(block);
    return std::nullopt;
}

}  // namespace kordon::transport

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"
#include "base/InstallDir.h"
#include "base/OwnerFiles.h"

namespace kordon::transport {

inline constexpr std::string_view kLogSeparator =
    "//----------------------------------------------------------------------------//";

// The daily transport log: "temp/<program name>.log" of the installation, in
// Windows-1251 with CR LF line ends. It holds the entries of the current day
// only: the first entry written on a later day starts the file anew, and so
// does any entry written to a file whose header line is damaged.
//
// Secrets never reach the file: the value of every "Authorization" and
// "Proxy-Authorization" line, the password of a URL with credentials, and
// every value registered with addSecret are replaced by "***" before writing.
class TransportLog {
public:
    TransportLog(std::filesystem::path file, const Clock& clock);

    // "temp/<executable name with the extension .log>" of an installation.
    static std::filesystem::path fileOf(const InstallDir& installDir);

    const std::filesystem::path& file() const { return file_; }

    // Appends one entry: "<ddmmyyyy H:mm:ss>: <text>" and CR LF. A text with
    // line breaks goes on over several lines without a prefix. Writing is
    // best effort: a log that cannot be written never stops an exchange.
    // The file is its owner's alone (OwnerLogFile): a symbolic link or
    // anything else planted at its place is never written through. Returns
    // why the file could not be opened, so that the exchange can say so.
    std::optional<std::string> writeTransportLog(std::string_view text);

    // A value that must never appear in the file (a token, a password).
    void addSecret(std::string value);
    void clearSecrets() { secrets_.clear(); }

    // The text with every secret masked, as it would be written.
    std::string masked(std::string_view text) const;

private:
    // Whether the open file must be started anew by the day rule.
    bool mustStartAnew(const OwnerLogFile& file) const;

    std::filesystem::path file_;
    const Clock& clock_;
    std::vector<std::string> secrets_;
};

// Masks the credentials in one text: the value after "Authorization:" or
// "Proxy-Authorization:" (keeping a scheme word such as "Bearer"), and the
// password of "scheme://user:password@host".
std::string maskCredentials(std::string_view text);

// The local time of `moment` as "ddmmyyyy H:mm:ss" (the suite's short date and
// the Russian long time format).
std::string logTimeText(std::chrono::system_clock::time_point moment);

}  // namespace kordon::transport

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/Clock.h"
#include "base/Prompts.h"
#include "transport/CurlExchange.h"

namespace kordon::transport {

// The proxy of a download; an empty ProxyHost means a direct connection.
struct TProxy {
    std::string ProxyHost;
    std::string ProxyPort;
    std::string ProxyUser;
    std::string ProxyPass;
};

struct THttpsResult {
    bool Ok = false;  // an answer was received
    int ResultCode = 0;
    std::string ResultString;
    // kRedirectLimitMessage, kReadFailedMessage, the cause when a limit of
    // the download (size, total time, lowest speed) stopped it, or empty.
    std::string Mess;
    std::string Charset;        // of the answer's content type, lower-case
    std::string HTTP_Document;  // the body as text lines joined with CR LF (code 200 only)
    std::string HTTP_Headers;   // header lines, one per line
    std::string Http_Cookies;   // "name=value", one per line
    std::string RedirectURL;    // the last redirect target followed
};

inline constexpr std::string_view kReadFailedMessage = "Что-то не получилось при чтении ";

// What the download window shows while a download runs: the lines of its
// on-screen log, and the running total of bytes read for its progress bar and
// the label beside it (progressLabel).
struct DownloadObserver {
    std::function<void(const std::string& line)> logLine;
    std::function<void(std::uint64_t totalBytesRead)> progress;
};

// The download transport: GET (or HEAD) through an optional proxy with basic
// authentication, up to three attempts while the answer is a 5xx code (or no
// answer came, unless a limit of TransportOptions stopped it: the size, the
// total time or the lowest speed of a download), redirects as the request
// transport follows them. Every
// socket event becomes a log line. The proxy password never appears in it.
class DownloadTransport {
public:
    DownloadTransport(const Clock& clock, Prompts& prompts, DownloadObserver observer = {},
                      TransportOptions options = {});

    // The page operation: the body of a 200 answer as text. Without an answer,
    // the result is returned after the error "Ошибка ! Не могу подключиться к
    // сайту !" naming the URL has been shown.
    THttpsResult HTTPS_GetPage(const std::string& url, const std::string& method,
                               const TProxy& proxy);

    // The file operation: GET, and the body of any answer, whatever its code,
    // replaces the file. The caller judges success by ResultCode.
    THttpsResult HTTPS_GetPageToFile(const std::string& url, const TProxy& proxy,
                                     const std::filesystem::path& fileName);

private:
    struct Run {
        THttpsResult result;
        WireAnswer answer;
    };
    Run perform(const std::string& url, const std::string& method, const TProxy& proxy);
    void logLine(const std::string& line) const;

    const Clock& clock_;
    Prompts& prompts_;
    DownloadObserver observer_;
    TransportOptions options_;
};

// The name of a socket event in the on-screen log; "???" for an unknown number.
std::string hookSocketReasonName(int reason);

// "yyyy_mm_dd hh:mm:ss:zzz" in local time.
std::string downloadTimeText(std::chrono::system_clock::time_point moment);

// One on-screen log line of a socket event.
std::string socketEventLine(std::chrono::system_clock::time_point moment, SocketEvent event,
                            const std::string& value);

// The label beside the progress bar: "<total> bytes".
std::string progressLabel(std::uint64_t totalBytesRead);

// The charset named by the last header line that contains "content-type" in
// any case: the text after its first "=", lower-cased; empty without "=".
std::string charsetOf(const std::vector<std::string>& headerLines);

// Text lines of a body joined with CR LF, each line ended by CR LF.
std::string bodyAsTextLines(const std::string& body);

}  // namespace kordon::transport

#include "transport/DownloadTransport.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "base/AtomicFile.h"
#include "transport/HttpTransport.h"
#include "transport/TextHelpers.h"
#include "transport/TransportLog.h"

namespace kordon::transport {
namespace {

constexpr int kAttempts = 3;

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

}  // namespace

std::string hookSocketReasonName(int reason) {
    static const char* const names[] = {
        "HR_ResolvingBegin", "HR_ResolvingEnd", "HR_SocketCreate", "HR_SocketClose", "HR_Bind",
        "HR_Connect",        "HR_CanRead",      "HR_CanWrite",     "HR_Listen",      "HR_Accept",
        "HR_ReadCount",      "HR_WriteCount",   "HR_Wait",         "HR_Error",
    };
    if (reason < 0 || reason > 13)
        return "???";
    return names[reason];
}

std::string downloadTimeText(std::chrono::system_clock::time_point moment) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count() %
        1000;
    if (millis < 0)
        millis += 1000;
    std::tm t{};
    localtime_r(&seconds, &t);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d_%02d_%02d %02d:%02d:%02d:%03d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(millis));
    return buffer;
}

std::string socketEventLine(std::chrono::system_clock::time_point moment, SocketEvent event,
                            const std::string& value) {
    std::string line = downloadTimeText(moment) + "         THookSocketReason = ";
    if (event == SocketEvent::Error) {
        return line + "HR_Error   LastErrorDesc = <'" + maskCredentials(value) + "'>  ";
    }
    line += hookSocketReasonName(static_cast<int>(event));
    if (!value.empty())
        line += " value = " + value;
    return line;
}

std::string progressLabel(std::uint64_t totalBytesRead) {
    return std::to_string(totalBytesRead) + " bytes";
}

std::string charsetOf(const std::vector<std::string>& headerLines) {
    const std::string* decisive = nullptr;
    for (const auto& line : headerLines) {
        if (asciiLower(line).find("content-type") != std::string::npos)
            decisive = &line;
    }
    if (decisive == nullptr)
        return {};
    size_t equals = decisive->find('=');
    if (equals == std::string::npos)
        return {};
    return asciiLower(decisive->substr(equals + 1));
}

std::string bodyAsTextLines(const std::string& body) {
    std::string out;
    out.reserve(body.size() + 16);
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            out.append(body, start, std::string::npos);
            out += "\r\n";
            break;
        }
        out.append(body, start, end - start);
        out += "\r\n";
        start = end + 1;
        if (body[end] == '\r' && start < body.size() && body[start] == '\n')
            ++start;
    }
    return out;
}

DownloadTransport::DownloadTransport(const Clock& clock, Prompts& prompts,
                                     DownloadObserver observer, TransportOptions options)
    : clock_(clock),
      prompts_(prompts),
      observer_(std::move(observer)),
      options_(std::move(options)) {}

void DownloadTransport::logLine(const std::string& line) const {
    if (observer_.logLine)
        observer_.logLine(line);
}

DownloadTransport::Run DownloadTransport::perform(const std::string& url, const std::string& method,
                                                  const TProxy& proxy) {
    Run run;
    ProxyEndpoint endpoint{proxy.ProxyHost, proxy.ProxyPort, proxy.ProxyUser, proxy.ProxyPass};
    std::uint64_t totalRead = 0;
    SendSettings settings;
    settings.options = options_;
    settings.download = true;
    settings.proxy = proxy.ProxyHost.empty() ? nullptr : &endpoint;
    settings.events = [&](SocketEvent event, const std::string& value) {
        logLine(socketEventLine(clock_.now(), event, value));
        if (event == SocketEvent::ReadCount) {
            totalRead += std::stoull(value);
            if (observer_.progress)
                observer_.progress(totalRead);
        }
    };

    RedirectOutcome outcome;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        logLine(downloadTimeText(clock_.now()) + "    " + std::to_string(attempt) +
                "     ===========   HTTP.HTTPMethod(Method,URL); =============");
        WireRequest request{method, url, {}, {}};
        outcome =
            sendFollowingRedirects(std::move(request), settings,
                                   [&](const WireAnswer& redirect, const std::string& target) {
                                       run.result.ResultCode = redirect.code;
                                       run.result.ResultString = redirect.reason;
                                       run.result.RedirectURL = target;
                                   });
        if (outcome.answer.stoppedByLimit) {
            // Another attempt would only run into the same limit.
            logLine(downloadTimeText(clock_.now()) + "    " + outcome.answer.cause);
            break;
        }
        int code = outcome.answer.received ? outcome.answer.code : 500;
        if (code / 100 != 5)
            break;
    }
    run.answer = outcome.answer;
    run.result.Ok = outcome.answer.received;
    run.result.ResultCode = outcome.answer.received ? outcome.answer.code : 500;
    run.result.ResultString = outcome.answer.reason;
    if (outcome.limitExceeded)
        run.result.Mess = std::string(kRedirectLimitMessage);
    if (!outcome.refusal.empty())
        run.result.Mess = outcome.refusal;
    if (outcome.answer.stoppedByLimit)
        run.result.Mess = outcome.answer.cause;
    return run;
}

THttpsResult DownloadTransport::HTTPS_GetPage(const std::string& url, const std::string& method,
                                              const TProxy& proxy) {
    logLine("Вызов HTTPS_GetPage(URL, Proxy);");
    Run run = perform(url, method, proxy);
    THttpsResult& result = run.result;
    if (result.ResultCode == 200) {
        if (result.Ok) {
            result.HTTP_Document = bodyAsTextLines(run.answer.body);
            result.HTTP_Headers = joinLines(run.answer.headers);
            result.Charset = charsetOf(run.answer.headers);
            result.Http_Cookies = joinLines(run.answer.cookies);
        } else {
            result.Mess = std::string(kReadFailedMessage);
        }
    }
    if (!result.Ok && run.answer.stoppedByLimit) {
        prompts_.inform(run.answer.cause + "\r\n" + maskCredentials(url), "Ошибка",
                        PromptIcon::Error);
    } else if (!result.Ok) {
        prompts_.inform("Ошибка ! Не могу подключиться к сайту !\r\n" + maskCredentials(url) +
                            "\r\nПроверьте настройки подключения к интернету.",
                        "Ошибка", PromptIcon::Error);
    }
    return result;
}

THttpsResult DownloadTransport::HTTPS_GetPageToFile(const std::string& url, const TProxy& proxy,
                                                    const std::filesystem::path& fileName) {
    logLine("Вызов HTTPS_GetPage(URL, Proxy);");
    Run run = perform(url, "GET", proxy);
    if (run.result.Ok) {
        // Written beside the target and renamed over it, so a failed write
        // never leaves half a file in its place.
        try {
            writeFileAtomically(fileName, run.answer.body);
        } catch (const FileWriteError&) {
            run.result.Mess = std::string(kReadFailedMessage);
        }
    }
    return run.result;
}

}  // namespace kordon::transport

#include "transport/HttpTransport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/StreamRead.h"
#include "base/TextCodec.h"
#include "transport/TextHelpers.h"

namespace kordon::transport {
namespace {

std::string readBodyFile(const std::filesystem::path& file) {
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        throw HttpBodyFileError("Не удается открыть файл \"" + file.string() +
                                "\". Это папка, а не файл");
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        int error = errno;
        throw HttpBodyFileError("Не удается открыть файл \"" + file.string() + "\". " +
                                (error != 0 ? std::strerror(error) : "Файл недоступен"));
    }
    std::string body = readAll(in);
    if (in.bad()) {
        throw HttpBodyFileError("Ошибка чтения файла \"" + file.string() + "\"");
    }
    return body;
}

bool isCredentialsLine(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string name = asciiLower(line.substr(0, colon));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name == "authorization" || name == "proxy-authorization";
}

// The secret parts of a credentials line: its whole value and, after a
// scheme word, the credentials alone.
std::vector<std::string> secretsOf(std::string_view line) {
    std::vector<std::string> out;
    std::string_view value = line.substr(line.find(':') + 1);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    if (value.empty())
        return out;
    size_t blank = value.find(' ');
    if (blank != std::string_view::npos) {
        std::string_view credentials = value.substr(blank + 1);
        while (!credentials.empty() && credentials.front() == ' ')
            credentials.remove_prefix(1);
        if (!credentials.empty())
            out.emplace_back(credentials);
    } else {
        out.emplace_back(value);
    }
    return out;
}

bool hasContentType(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = asciiLower(line.substr(0, colon));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name == "content-type")
            return true;
    }
    return false;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

std::chrono::seconds secondsSetting(const IniFile& settings, std::string_view key,
                                    std::chrono::seconds fallback) {
    int value = settings.readInteger("TRANSPORT", key, 0);
    return value >= 1 ? std::chrono::seconds(value) : fallback;
}

}  // namespace

TransportOptions readTransportOptions(const IniFile& settings,
                                      const std::filesystem::path& installFolder) {
    TransportOptions options;
    options.connectTimeout = secondsSetting(settings, "ConnectTimeout", options.connectTimeout);
    options.requestTimeout = secondsSetting(settings, "RequestTimeout", options.requestTimeout);
    options.stallTimeout = secondsSetting(settings, "StallTimeout", options.stallTimeout);
    std::string anchor = settings.readString("TRANSPORT", "TrustAnchorFile", "");
    if (!anchor.empty()) {
        std::filesystem::path path = anchor;
        options.trustAnchorFile = path.is_absolute() ? path : installFolder / path;
    }
    return options;
}

std::string decodeUtf8Strict(const std::string& body) {
    return isValidUtf8(body) ? body : std::string();
}

std::vector<std::string> maskedHeaderLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& line : lines)
        out.push_back(maskCredentials(line));
    return out;
}

void showPlainMessage(Prompts& prompts, const std::string& text) {
    prompts.inform(text, "Kordon", PromptIcon::None);
}

HttpTransport::HttpTransport(TransportLog& log, Prompts& prompts, TransportOptions options)
    : log_(log), prompts_(prompts), options_(std::move(options)) {}

HttpAnswer HttpTransport::executeHttpMethod(const HttpRequest& request) {
    lastAnswer_ = HttpAnswer{};
    lastRequest_ = request;
    lastRequest_.Header = maskedHeaderLines(request.Header);

    WireRequest wire;
    wire.method = request.Method;
    wire.url = request.URL;
    if (request.Method == "POST") {
        wire.body = readBodyFile(request.FileToPost);
    }
    std::vector<std::string> callerLines;
    for (const auto& line : request.Header) {
        if (line.empty())
            continue;
        callerLines.push_back(line);
        if (isCredentialsLine(line)) {
            for (auto& secret : secretsOf(line))
                log_.addSecret(std::move(secret));
        }
    }
    // The client names the body's type itself only when the caller does not.
    if (request.Method == "POST" && !hasContentType(callerLines)) {
        wire.headerLines.emplace_back(kClientContentType);
    }
    wire.headerLines.insert(wire.headerLines.end(), callerLines.begin(), callerLines.end());

    SendSettings settings;
    settings.options = options_;
    RedirectOutcome outcome = sendFollowingRedirects(std::move(wire), settings);
    if (outcome.limitExceeded)
        showPlainMessage(prompts_, std::string(kRedirectLimitMessage));
    if (!outcome.refusal.empty())
        prompts_.inform(outcome.refusal, "Ошибка", PromptIcon::Error);

    HttpAnswer answer;
    const WireAnswer& final = outcome.answer;
    if (final.received) {
        answer.ResultCode = final.code;
        answer.ResultString = final.reason;
        answer.HTTP_Headers = final.headers;
        answer.Http_Cookies = joinLines(final.cookies);
        answer.HTTP_Document = final.body;
    } else {
        answer.ResultCode = kNoAnswerCode;
        answer.FailureText = final.error;
        answer.FailureCause = final.cause;
        answer.StoppedByLimit = final.stoppedByLimit;
    }
    if (!outcome.refusal.empty()) {
        answer.FailureText = outcome.refusal;
        answer.FailureCause = outcome.refusal;
    }
    if (answer.ResultCode == 301 || answer.ResultCode == 302 || answer.ResultCode == 307) {
        bool found = false;
        for (const auto& line : answer.HTTP_Headers) {
            size_t at = line.find("Location: ");
            if (at == std::string::npos)
                continue;
            answer.NewURL = line;
            answer.NewURL.erase(at, 10);
            found = true;
            break;
        }
        if (!found)
            showPlainMessage(prompts_, std::string(kNoRedirectLinkMessage));
    }
    answer.HTTP_DocumentCoding = decodeUtf8Strict(answer.HTTP_Document);

    if (answer.ResultCode != 200) {
        std::string entry = "Ответ: Resultcode: " + std::to_string(answer.ResultCode) +
                            "\r\nHTTPSend_DocumentCoding: " + answer.HTTP_DocumentCoding;
        // The library's own words, so that a refused certificate can be told
        // from a host that is not there.
        if (!answer.FailureText.empty())
            entry += "\r\n" + std::string(kConnectionFailurePrefix) + answer.FailureText;
        for (const std::string& text :
             {std::string(kLogSeparator), "Запрос: " + request.URL, entry}) {
            std::optional<std::string> failure = log_.writeTransportLog(text);
            // A log that cannot be written (a link planted at its place) is
            // told once; the exchange goes on without it.
            if (failure && !logFailureTold_) {
                logFailureTold_ = true;
                prompts_.inform(*failure, "Ошибка", PromptIcon::Error);
            }
            if (failure)
                break;
        }
    }
    lastAnswer_ = answer;
    return answer;
}

}  // namespace kordon::transport

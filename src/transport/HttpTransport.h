#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "base/Prompts.h"
#include "transport/CurlExchange.h"
#include "transport/TransportLog.h"

namespace kordon::transport {

// Input of one exchange.
struct HttpRequest {
    std::string URL;                   // used unchanged; callers encode query values
    std::string Method;                // "GET" or "POST"
    std::vector<std::string> Header;   // "Name: value" lines in order; empty ones are skipped
    std::filesystem::path FileToPost;  // the body, read only for "POST"
};

// Output of one exchange.
struct HttpAnswer {
    int ResultCode = 0;  // 500 when no answer was received
    std::string ResultString;
    std::vector<std::string> HTTP_Headers;
    std::string Http_Cookies;   // "name=value" of each cookie the final answer set, one per line
    std::string HTTP_Document;  // the body as received
    std::string NewURL;         // "Location: " target of a final 301, 302 or 307
    std::string
        HTTP_DocumentCoding;  // the body as UTF-8 text; empty when it is not well-formed UTF-8
    // Why the exchange ended without a usable answer: the library's own text
    // (for the log) and one short line for the user; empty otherwise.
    std::string FailureText;
    std::string FailureCause;
    // The answer came but was cut off by one of the program's own limits
    // (its size): the gateway was reached, it answered wrongly.
    bool StoppedByLimit = false;
};

// The body file of a POST could not be read; nothing was sent.
class HttpBodyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kNoAnswerCode = 500;
inline constexpr std::string_view kClientContentType = "Content-Type: text/plain; charset=UTF-8";

// Time-outs and the extra trust anchor from the section "TRANSPORT" of the
// settings file: "ConnectTimeout", "RequestTimeout", "StallTimeout" (seconds,
// values below 1 keep the default) and "TrustAnchorFile" (a PEM file; a
// relative name is taken from `installFolder`).
TransportOptions readTransportOptions(const IniFile& settings,
                                      const std::filesystem::path& installFolder);

// The request transport: one synchronous HTTP(S) exchange per call, following
// redirects with the program's own rules, writing every answer other than 200
// into the transport log. It keeps the last request and answer for the
// request bench; credentials in the kept request are masked.
class HttpTransport {
public:
    HttpTransport(TransportLog& log, Prompts& prompts, TransportOptions options = {});

    // Never fails for network, TLS or HTTP reasons: a failed exchange gives
    // ResultCode 500 with an empty reason and body. Throws HttpBodyFileError
    // when the body file of a POST cannot be read.
    HttpAnswer executeHttpMethod(const HttpRequest& request);

    const HttpRequest& lastRequest() const { return lastRequest_; }
    const HttpAnswer& lastAnswer() const { return lastAnswer_; }

    TransportLog& log() { return log_; }
    const TransportOptions& options() const { return options_; }
    void setOptions(TransportOptions options) { options_ = std::move(options); }

private:
    TransportLog& log_;
    Prompts& prompts_;
    TransportOptions options_;
    bool logFailureTold_ = false;
    HttpRequest lastRequest_;
    HttpAnswer lastAnswer_;
};

// The body as UTF-8 text, or the empty text when any part of it is not
// well-formed UTF-8 (never a partly decoded text).
std::string decodeUtf8Strict(const std::string& body);

// Header lines with the value of every credentials line masked.
std::vector<std::string> maskedHeaderLines(const std::vector<std::string>& lines);

// A plain message box (the application's title as caption, no icon).
void showPlainMessage(Prompts& prompts, const std::string& text);

inline constexpr std::string_view kConnectionFailurePrefix = "Ошибка соединения: ";

inline constexpr std::string_view kRedirectLimitMessage = "Превышен лимит редиректов";
inline constexpr std::string_view kNoRedirectLinkMessage =
    "В заголовке не найдена ссылка для редиректа";

}  // namespace kordon::transport

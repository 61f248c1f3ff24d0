#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "transport/HttpTransport.h"

namespace kordon::transport {

enum class GatewayRequestKind { Get, Post, PostCms };

// "GET", "POST" or "POST_CMS"; nullopt for any other text.
std::optional<GatewayRequestKind> gatewayRequestKindFromText(std::string_view text);

// Token and user identifier, read anew for every request.
struct GatewayCredentials {
    std::string token;   // "TokenISZL"
    std::string userId;  // "UserIdServiceOAIS"
};

// What a gateway request does to the windows around it: the wait cursor and
// the journal's refresh countdown (stopped, counter zeroed, panel "0").
struct GatewayHooks {
    std::function<void(bool waiting)> waitCursor;
    std::function<void()> pauseCountdown;
};

// The header lines of a gateway request, in order.
std::vector<std::string> gatewayHeaderLines(GatewayRequestKind kind,
                                            const GatewayCredentials& credentials);

// The header block the settings dialog sends with "user/info" for the token
// and user identifier typed in the dialog.
std::vector<std::string> userInfoHeaderLines(const std::string& token, const std::string& userId);

class GatewayClient {
public:
    GatewayClient(HttpTransport& transport, std::function<GatewayCredentials()> credentials,
                  GatewayHooks hooks = {});

    // One exchange with the gateway's header lines. For the POST kinds
    // `fileToPost` is the body. Restarting the countdown is the caller's job.
    // Throws HttpBodyFileError when the body file cannot be read (the cursor
    // is restored first).
    HttpAnswer sendGatewayRequest(const std::string& url, GatewayRequestKind kind,
                                  const std::filesystem::path& fileToPost = {});

    HttpTransport& transport() { return transport_; }

private:
    HttpTransport& transport_;
    std::function<GatewayCredentials()> credentials_;
    GatewayHooks hooks_;
};

// The user's message for a gateway answer code given as decimal text.
std::string gatewayAnswerMessage(std::string_view codeText, std::string_view answerText);

// The user's message for a failed exchange: the message of its code and text,
// and under it, when no answer came, one short line of the cause (an
// untrusted certificate reads differently from a host that is not there).
std::string gatewayAnswerMessage(const HttpAnswer& answer);

struct GatewayError {
    std::string errId;  // decimal
    std::string errDescr;
};

// The gateway's error object {"errId": <number>, "errDescr": <text>};
// nullopt when the text is not such an object.
std::optional<GatewayError> readGatewayError(std::string_view answerText);

inline constexpr std::string_view kTunnelErrorDescription =
    "Ошибка 500 при выполнении запроса. \r\n\r\n Запущена ли программа GSecTLS?\r\n Проверьте "
    "настройки "
    "программы GSecTLS\r\n";

// A searched number or remark encoded for a URL query. Characters the
// encoding has no rule for are left out.
std::string encodeQueryValue(std::string_view utf8Text);

// Any value put into a URL (a path segment or a query value): every byte but
// the unreserved letters, digits and "-._~" is written as %XX, so that no
// value can add a segment or a parameter of its own.
std::string encodeUrlComponent(std::string_view text);

inline constexpr std::string_view kJsonObjectFailure = "JSON. Сбой создании объекта из текста !";

// The text shown for an error of the local signing service: the answer's
// "error" member (or the code) looked up in the service's error table, as
// "<code>\t<message>". A body that is not a JSON object shows
// kJsonObjectFailure and gives the code text alone.
std::string localServiceErrorText(std::string_view codeText, std::string_view rawAnswerBody,
                                  Prompts& prompts);

// The local signing service's error table: "code\tmessage\tremedy" rows in order.
const std::vector<std::string>& localServiceErrorTable();

// URLs of every gateway operation: the base URL ("WEB_SERVICE_URL", ending
// in "/") followed by the operation's path. Searched values and the remark
// are encoded by encodeQueryValue, every other value (GUIDs, identifiers,
// the customs post) by encodeUrlComponent, so that a value never changes the
// operation or adds parameters; dates go in as the program writes them
// ("2019-12-20T14:07:08").
class GatewayUrls {
public:
    explicit GatewayUrls(std::string baseUrl) : base_(std::move(baseUrl)) {}

    const std::string& baseUrl() const { return base_; }
    // The gateway's test stand, where sending adds a parameter.
    bool isTestStand() const { return base_.find("ecd-stage") != std::string::npos; }

    std::string sendDocument(const std::string& documentGuid, const std::string& customsPost,
                             const std::string& linkedDeclaration = {},
                             const std::string& remark = {}) const;
    // "request/<guid>", or "request/<guid>?<parameters>" when there are any.
    std::string sendEpd(const std::string& documentGuid, const std::string& parameters = {}) const;
    std::string revoke(std::int64_t requestId) const;
    std::string listBySendingDate(int offset, int limit) const;
    std::string listChangedSince(const std::string& dateUpdate, int limit) const;
    std::string listChangedBetween(const std::string& dateFrom, const std::string& dateTo,
                                   int limit) const;
    std::string searchByRegistrationNumber(const std::string& regNo, int limit) const;
    std::string searchByReleaseNumber(const std::string& appNo, int limit) const;
    std::string searchByFileGuid(const std::string& fileGuid, int limit) const;
    std::string request(const std::string& requestId) const;
    std::string goodsDeclarations(int offset, int limit) const;
    std::string files(const std::string& requestId) const;
    std::string file(const std::string& messageId) const;
    std::string userInfo() const;

private:
    std::string base_;
};

}  // namespace kordon::transport

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kordon::transport {

// Limits and trust of every connection the program opens. Read from the
// settings file (readTransportOptions) so that an installation can tune them.
struct TransportOptions {
    // Time allowed to open the connection (TCP and TLS handshake).
    std::chrono::seconds connectTimeout{15};
    // Time allowed for one whole exchange of the request transport, so that a
    // dead gateway cannot hang the program forever.
    std::chrono::seconds requestTimeout{120};
    // Both transports give up when fewer than `lowSpeedLimit` bytes per
    // second arrive for this long.
    std::chrono::seconds stallTimeout{60};
    // The request transport's lowest speed: one byte per second (its total
    // limit bounds the rest).
    long lowSpeedLimit = 1;
    // The largest answer of the request transport: the journal's JSON lists,
    // a gateway message (an ЭПД package of 15 MB as a signed message in
    // Base64 inside JSON comes to about 30 MB), an attribute certificate, the
    // local signing service's answer.
    std::size_t answerLimit = std::size_t{64} << 20;
    // The download transport: its largest file (the update site's version
    // file, a text of a few kilobytes), the longest a download may take,
    // and its lowest speed over stallTimeout.
    std::size_t downloadLimit = std::size_t{8} << 20;
    std::chrono::seconds downloadTimeout{300};
    long downloadLowSpeedLimit = 256;
    // An extra trust anchor (PEM file with one or more CA certificates) added
    // to the system's ones, e.g. for a local TLS tunnel or a test stand. The
    // server's certificate chain and host name are always checked.
    std::filesystem::path trustAnchorFile;
};

// A forwarding proxy with optional basic authentication.
struct ProxyEndpoint {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
};

// One request as it goes on the wire.
struct WireRequest {
    std::string method;  // "GET", "POST", "HEAD", ...
    std::string url;
    std::vector<std::string> headerLines;  // sent as given, in order
    std::string body;                      // sent for POST (and any method but GET/HEAD)
};

// One answer, or the reason why none came.
struct WireAnswer {
    bool received = false;
    int code = 0;
    std::string reason;
    std::vector<std::string> headers;  // header lines without the status line
    std::vector<std::string> cookies;  // "name=value" of every Set-Cookie line
    std::string body;
    std::string error;  // the library's text when nothing was received
    std::string cause;  // one short line for the user: why nothing was received
    // A limit of the exchange (size, total time, lowest speed) stopped the
    // answer: trying again would only repeat it.
    bool stoppedByLimit = false;
};

// Socket-level happenings of one send, for the download window's log.
enum class SocketEvent {
    ResolvingBegin = 0,
    ResolvingEnd = 1,
    SocketCreate = 2,
    SocketClose = 3,
    Bind = 4,
    Connect = 5,
    CanRead = 6,
    CanWrite = 7,
    Listen = 8,
    Accept = 9,
    ReadCount = 10,
    WriteCount = 11,
    Wait = 12,
    Error = 13,
};
using SocketEventSink = std::function<void(SocketEvent, const std::string& value)>;

struct SendSettings {
    TransportOptions options;
    // The download transport's limits (downloadLimit, downloadTimeout,
    // downloadLowSpeedLimit) instead of the request transport's
    // (answerLimit, requestTimeout, lowSpeedLimit).
    bool download = false;
    const ProxyEndpoint* proxy = nullptr;  // nullptr: direct, and no proxy from the environment
    SocketEventSink events;
};

// The causes told when a limit stops an answer.
std::string answerTooLargeCause(std::size_t limit);
std::string downloadTooLongCause(std::chrono::seconds limit);
std::string downloadTooSlowCause(long bytesPerSecond, std::chrono::seconds during);

// Sends one request without following redirects. Never throws for network,
// TLS or HTTP reasons; `received` tells whether an answer came.
WireAnswer sendOnce(const WireRequest& request, const SendSettings& settings);

inline bool isRedirectCode(int code) {
    return code == 301 || code == 302 || code == 303 || code == 305 || code == 307;
}

inline constexpr int kRedirectLimit = 10;

// What the program does with one redirect: follow it as it is, follow it
// without the credentials (the target is another host or port, which must
// not learn the gateway's token or user id), or refuse it (from https to
// plain http, which would put the request on the wire unprotected).
struct RedirectDecision {
    bool refused = false;
    bool dropCredentials = false;
    std::string refusal;  // the message for a refused redirect
};
RedirectDecision redirectPolicy(const std::string& currentUrl, const std::string& target);

// The header lines without the credentials a redirect to another host or
// port must not carry ("Authorization", "UserId"; names in any case).
std::vector<std::string> withoutCredentialLines(const std::vector<std::string>& lines);

inline constexpr std::string_view kInsecureRedirectMessage =
    "Переадресация с защищённого адреса (https) на незащищённый (http) отклонена: ";

struct RedirectOutcome {
    WireAnswer answer;
    bool limitExceeded = false;   // an eleventh redirect answer was returned
    std::string refusal;          // a redirect was refused: why; the answer is that redirect
    std::string lastRedirectUrl;  // the last target followed
    int redirectsFollowed = 0;
};

// Sends and follows redirect answers (301, 302, 303, 305, 307) up to ten
// times with the same method, body and header lines; cookies set by a
// redirecting answer are never carried to the target. Every hop goes through
// redirectPolicy: the credentials stay behind once the host or port changes,
// and a redirect from https to http ends the exchange with that answer. `onRedirect` sees each
// redirect answer that is followed and its target.
RedirectOutcome sendFollowingRedirects(
    WireRequest request, const SendSettings& settings,
    const std::function<void(const WireAnswer&, const std::string&)>& onRedirect = {});

// The redirect target of an answer: the value of the first header whose name
// (the part before the first colon) equals "location" in any case, from the
// second character after that colon; empty without one. A target relative to
// `currentUrl` is resolved against it.
std::string redirectTarget(const WireAnswer& answer, const std::string& currentUrl);

}  // namespace kordon::transport

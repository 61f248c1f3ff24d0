#include "transport/CurlExchange.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "transport/TextHelpers.h"
#include "transport/TransportLog.h"

namespace kordon::transport {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurlGlobal() {
    static CurlGlobal once;
    (void)once;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct Collector {
    WireAnswer* answer = nullptr;
    const SendSettings* settings = nullptr;
    bool resolved = false;
    std::size_t bodyLimit = 0;
    bool tooLarge = false;
};

std::string megabytes(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " МБ";
    return std::to_string(bytes) + " байт";
}

void emit(const Collector& collector, SocketEvent event, const std::string& value) {
    if (collector.settings->events)
        collector.settings->events(event, value);
}

std::string trimEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<Collector*>(user);
    WireAnswer& answer = *collector->answer;
    std::string line = trimEnd(std::string_view(data, size * count));
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer begins (after "100 Continue" or a proxy's own answer).
        answer.headers.clear();
        answer.cookies.clear();
        answer.reason.clear();
        size_t first = line.find(' ');
        if (first != std::string::npos) {
            size_t second = line.find(' ', first + 1);
            std::string code = line.substr(
                first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            long long value = 0;
            answer.code = parseWholeNumber(code, value) ? static_cast<int>(value) : 0;
            if (second != std::string::npos)
                answer.reason = line.substr(second + 1);
        }
        return size * count;
    }
    if (line.empty())
        return size * count;
    answer.headers.push_back(line);
    size_t colon = line.find(':');
    if (colon != std::string::npos && asciiLower(line.substr(0, colon)) == "set-cookie") {
        std::string cookie = line.substr(colon + 1);
        cookie = trimBlanks(cookie.substr(0, cookie.find(';')));
        if (!cookie.empty())
            answer.cookies.push_back(cookie);
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<Collector*>(user);
    std::string& body = collector->answer->body;
    if (size * count > collector->bodyLimit - body.size()) {
        // Anything short of the whole chunk makes the library stop the transfer.
        collector->tooLarge = true;
        return 0;
    }
    body.append(data, size * count);
    return size * count;
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* collector = static_cast<Collector*>(user);
    switch (type) {
        case CURLINFO_TEXT: {
            std::string_view text(data, size);
            if (text.rfind("Connected to", 0) == 0) {
                emit(*collector, SocketEvent::Connect, trimEnd(text.substr(13)));
            }
            break;
        }
        case CURLINFO_HEADER_IN:
        case CURLINFO_DATA_IN:
            emit(*collector, SocketEvent::ReadCount, std::to_string(size));
            break;
        case CURLINFO_HEADER_OUT:
        case CURLINFO_DATA_OUT:
            emit(*collector, SocketEvent::WriteCount, std::to_string(size));
            break;
        default:
            break;
    }
    return 0;
}

std::string addressText(const curl_sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (address->family == AF_INET) {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&address->addr);
        inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
    } else if (address->family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    return text;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* collector = static_cast<Collector*>(user);
    if (!collector->resolved) {
        collector->resolved = true;
        emit(*collector, SocketEvent::ResolvingEnd, addressText(address));
    }
    curl_socket_t socketHandle = socket(address->family, address->socktype, address->protocol);
    if (socketHandle != CURL_SOCKET_BAD)
        emit(*collector, SocketEvent::SocketCreate, "");
    return socketHandle;
}

int onCloseSocket(void* user, curl_socket_t socketHandle) {
    auto* collector = static_cast<Collector*>(user);
    emit(*collector, SocketEvent::SocketClose, "");
    return close(socketHandle);
}

// Adds the installation's extra trust anchor to the store curl has already
// filled with the system's certificates.
CURLcode onSslContext(CURL*, void* sslContext, void* user) {
    const auto* anchorFile = static_cast<const std::filesystem::path*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store == nullptr || X509_STORE_load_file(store, anchorFile->c_str()) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// Custom header entries for curl. Every line goes out unchanged, in order. Curl
// only sends an entry that has a colon, so a line without one travels inside
// the entry of the next line (or the previous one at the end), separated by
// CR LF, which curl passes through as it stands.
std::unique_ptr<curl_slist, ListDeleter> headerList(const std::vector<std::string>& lines) {
    std::vector<std::string> entries;
    std::string pending;
    for (const auto& line : lines) {
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            if (!pending.empty())
                pending += "\r\n";
            pending += line;
            continue;
        }
        std::string entry = line;
        // "Name:" with a blank value is curl's way to remove a header; "Name;"
        // is its way to send an empty one.
        if (trimBlanks(std::string_view(line).substr(colon + 1)).empty()) {
            entry = line.substr(0, colon) + ";";
        }
        if (!pending.empty()) {
            entry = pending + "\r\n" + entry;
            pending.clear();
        }
        entries.push_back(std::move(entry));
    }
    if (!pending.empty()) {
        if (entries.empty()) {
            entries.push_back(pending + "\r\nUser-Agent: Kordon");
        } else {
            entries.back() += "\r\n" + pending;
        }
    }
    // No "Expect: 100-continue" pause before a body.
    entries.emplace_back("Expect:");
    curl_slist* list = nullptr;
    for (const auto& entry : entries) {
        curl_slist* grown = curl_slist_append(list, entry.c_str());
        if (grown == nullptr)
            break;
        list = grown;
    }
    return std::unique_ptr<curl_slist, ListDeleter>(list);
}

std::string hostOf(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return {};
    std::string out = host;
    curl_free(host);
    return out;
}

// One short line that tells a user why no answer came: a refused
// certificate reads differently from a host that is not there.
std::string causeOf(CURLcode result, const std::string& libraryText) {
    switch (result) {
        case CURLE_PEER_FAILED_VERIFICATION: {
            std::string lower = asciiLower(libraryText);
            if (lower.find("subject name") != std::string::npos ||
                lower.find("host name") != std::string::npos ||
                lower.find("hostname") != std::string::npos)
                return "Имя сервера не совпадает с именем в его сертификате (TLS).";
            return "Сертификат сервера не прошёл проверку: издатель не входит в доверенные (TLS).";
        }
        case CURLE_SSL_CACERT_BADFILE:
            return "Не читается файл доверенных сертификатов (TrustAnchorFile).";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return "Не удалось установить защищённое соединение (TLS).";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Адрес сервера не найден.";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "Адрес прокси-сервера не найден.";
        case CURLE_COULDNT_CONNECT:
            return "Сервер не принимает соединение.";
        case CURLE_OPERATION_TIMEDOUT:
            return "Сервер не ответил за отведённое время.";
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "Неверный адрес сервера.";
        default:
            return "Сервер не прислал ответ.";
    }
}

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

// Scheme, host and port (the scheme's default port when none is written) of
// a URL; nullopt when it is no URL.
std::optional<Origin> originOf(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&handle](CURLUPart which, unsigned int flags) {
        char* text = nullptr;
        std::string out;
        if (curl_url_get(handle.get(), which, &text, flags) == CURLUE_OK && text != nullptr)
            out = text;
        curl_free(text);
        return out;
    };
    Origin origin{asciiLower(part(CURLUPART_SCHEME, 0)), asciiLower(part(CURLUPART_HOST, 0)),
                  part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    return origin;
}

bool isCredentialLine(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string name = trimBlanks(line.substr(0, colon));
    name = asciiLower(name);
    return name == "authorization" || name == "userid";
}

}  // namespace

std::string answerTooLargeCause(std::size_t limit) {
    return "Ответ сервера больше " + megabytes(limit) + ": приём прерван.";
}

std::string downloadTooLongCause(std::chrono::seconds limit) {
    return "Загрузка прервана: она идёт дольше " + std::to_string(limit.count()) + " с.";
}

std::string downloadTooSlowCause(long bytesPerSecond, std::chrono::seconds during) {
    return "Загрузка прервана: сервер передаёт меньше " + std::to_string(bytesPerSecond) +
           " байт в секунду дольше " + std::to_string(during.count()) + " с.";
}

RedirectDecision redirectPolicy(const std::string& currentUrl, const std::string& target) {
    RedirectDecision decision;
    auto from = originOf(currentUrl);
    auto to = originOf(target);
    if (from && to && from->scheme == "https" && to->scheme == "http") {
        decision.refused = true;
        decision.refusal = std::string(kInsecureRedirectMessage) + maskCredentials(target);
        return decision;
    }
    // Anything that cannot be shown to stay on the same host and port is
    // treated as leaving it.
    decision.dropCredentials = !from || !to || from->host != to->host || from->port != to->port;
    return decision;
}

std::vector<std::string> withoutCredentialLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (!isCredentialLine(line))
            out.push_back(line);
    }
    return out;
}

WireAnswer sendOnce(const WireRequest& request, const SendSettings& settings) {
    ensureCurlGlobal();
    WireAnswer answer;
    const TransportOptions& options = settings.options;
    Collector collector{&answer, &settings, false,
                        settings.download ? options.downloadLimit : options.answerLimit, false};
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        answer.error = "curl_easy_init failed";
        return answer;
    }
    CURL* curl = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    auto headers = headerList(request.headerLines);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);

    // Certificate chain and host name are always checked.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.options.trustAnchorFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &settings.options.trustAnchorFile);
    }

    curl_easy_setopt(
        curl, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::milliseconds(settings.options.connectTimeout).count()));
    const std::chrono::seconds totalTime =
        settings.download ? options.downloadTimeout : options.requestTimeout;
    const long lowSpeed = settings.download ? options.downloadLowSpeedLimit : options.lowSpeedLimit;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(totalTime).count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeed);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTimeout.count()));

    if (settings.proxy != nullptr && !settings.proxy->host.empty()) {
        std::string proxy = settings.proxy->host;
        if (!settings.proxy->port.empty())
            proxy += ":" + settings.proxy->port;
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!settings.proxy->user.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, settings.proxy->user.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, settings.proxy->password.c_str());
        }
    } else {
        // Direct: no proxy, not even one named by the environment.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }

    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        if (request.method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    if (settings.events) {
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &collector);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &collector);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &collector);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        emit(collector, SocketEvent::ResolvingBegin, hostOf(request.url));
    }

    CURLcode result = curl_easy_perform(curl);
    long connectCode = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (result != CURLE_OK && connectCode >= 300) {
        // The proxy refused the tunnel: its answer is the answer.
        emit(collector, SocketEvent::Error, errorBuffer);
        WireAnswer refused;
        refused.received = true;
        refused.code = static_cast<int>(connectCode);
        return refused;
    }
    if (result != CURLE_OK || answer.code == 0) {
        answer.error = errorBuffer[0] != 0 ? std::string(errorBuffer) : curl_easy_strerror(result);
        emit(collector, SocketEvent::Error, answer.error);
        WireAnswer failed;
        failed.error = answer.error;
        failed.cause = causeOf(result, answer.error);
        if (collector.tooLarge) {
            failed.cause = answerTooLargeCause(collector.bodyLimit);
            failed.stoppedByLimit = true;
        } else if (result == CURLE_OPERATION_TIMEDOUT && settings.download) {
            // The library stops a slow transfer with the same code as a long
            // one; its own words tell them apart.
            const bool slow = answer.error.find("too slow") != std::string::npos;
            failed.cause = slow ? downloadTooSlowCause(lowSpeed, options.stallTimeout)
                                : downloadTooLongCause(totalTime);
            failed.stoppedByLimit = true;
        }
        return failed;
    }
    answer.received = true;
    return answer;
}

std::string redirectTarget(const WireAnswer& answer, const std::string& currentUrl) {
    std::string value;
    for (const auto& line : answer.headers) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        if (asciiLower(line.substr(0, colon)) != "location")
            continue;
        value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        break;
    }
    if (value.empty())
        return value;
    // A relative target ("/next", "next") is taken relative to the current URL.
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, currentUrl.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, value.c_str(), 0) != CURLUE_OK) {
        return value;
    }
    char* resolved = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK)
        return value;
    std::string out = resolved;
    curl_free(resolved);
    return out;
}

RedirectOutcome sendFollowingRedirects(
    WireRequest request, const SendSettings& settings,
    const std::function<void(const WireAnswer&, const std::string&)>& onRedirect) {
    RedirectOutcome outcome;
    // Header lines and body go out the same on every hop; the cookie list is
    // empty at the start of an exchange and restored to that, so no cookie
    // set by a redirecting answer reaches the target.
    const std::vector<std::string> headerCopy = request.headerLines;
    const std::string bodyCopy = request.body;
    bool credentialsDropped = false;
    while (true) {
        outcome.answer = sendOnce(request, settings);
        if (!outcome.answer.received || !isRedirectCode(outcome.answer.code))
            return outcome;
        if (outcome.redirectsFollowed == kRedirectLimit) {
            outcome.limitExceeded = true;
            return outcome;
        }
        std::string target = redirectTarget(outcome.answer, request.url);
        RedirectDecision decision = redirectPolicy(request.url, target);
        if (decision.refused) {
            outcome.refusal = decision.refusal;
            return outcome;
        }
        if (onRedirect)
            onRedirect(outcome.answer, target);
        ++outcome.redirectsFollowed;
        outcome.lastRedirectUrl = target;
        // Once the credentials have stayed behind they never come back, even
        // when a later hop returns to the first host.
        if (decision.dropCredentials)
            credentialsDropped = true;
        request.url = target;
        request.headerLines = credentialsDropped ? withoutCredentialLines(headerCopy) : headerCopy;
        request.body = bodyCopy;
    }
}

}  // namespace kordon::transport

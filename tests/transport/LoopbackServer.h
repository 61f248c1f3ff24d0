#pragma once

// Real servers on the loopback interface for tests that speak HTTP(S): a
// scripted cpp-httplib server (plain or TLS), a raw TCP server that shows the
// exact bytes of a request and can answer anything (or nothing), a test
// certificate authority made at run time, and a forwarding proxy (tinyproxy)
// started on a free port with a configuration written by the test.

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kordon::testing {

// A certificate authority made for one test run, and server certificates it
// signs. Files are PEM, written into `folder`.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(std::filesystem::path folder);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The CA certificate, to be trusted by the client under test.
    const std::filesystem::path& caFile() const { return caFile_; }

    struct ServerFiles {
        std::filesystem::path certificate;
        std::filesystem::path privateKey;
    };
    // A server certificate for the given DNS names and IP addresses
    // ("localhost", "127.0.0.1"), valid from an hour ago for a day.
    ServerFiles issueServerCertificate(const std::string& name,
                                       const std::vector<std::string>& dnsNames,
                                       const std::vector<std::string>& ipAddresses);

private:
    struct Impl;
    std::filesystem::path folder_;
    std::filesystem::path caFile_;
    std::unique_ptr<Impl> impl_;
};

// What a scripted server saw of one request.
struct SeenRequest {
    std::string method;
    std::string path;  // with the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(const std::string& name) const;  // first value, "" when absent
    size_t headerCount(const std::string& name) const;
};

// A cpp-httplib server on 127.0.0.1 and a free port, plain or TLS. Script its
// routes through server() before start(); every request it handles is
// recorded.
class LoopbackServer {
public:
    LoopbackServer();  // plain HTTP
    LoopbackServer(const std::filesystem::path& certificate,
                   const std::filesystem::path& privateKey);  // TLS
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *server_; }
    void start();
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>" (https for TLS); `host` replaces the address.
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

    std::vector<SeenRequest> requests() const;
    size_t requestCount() const;

private:
    bool tls_ = false;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// A bare TCP server on 127.0.0.1 and a free port. For every connection it
// reads one request (head and a Content-Length body), records its exact
// bytes and sends what `respond` returns; an empty answer closes the
// connection without one, and `respond` may also sleep to play a dead server.
class RawLoopbackServer {
public:
    using Responder = std::function<std::string(const std::string& rawRequest)>;
    explicit RawLoopbackServer(Responder respond);
    ~RawLoopbackServer();
    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    std::vector<std::string> rawRequests() const;

private:
    void run();

    Responder respond_;
    int listenSocket_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// tinyproxy on 127.0.0.1 and a free port, with basic authentication when a
// user is given. The configuration and its log live in `folder`.
class ForwardProxy {
public:
    ForwardProxy(const std::filesystem::path& folder, const std::string& user = {},
                 const std::string& password = {});
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    int port() const { return port_; }
    std::string logText() const;

private:
    std::filesystem::path logFile_;
    int port_ = 0;
    int pid_ = -1;
};

// Splits a raw HTTP request into its head lines (without the request line)
// and body.
struct RawRequestParts {
    std::string requestLine;
    std::vector<std::string> headerLines;
    std::string body;
};
RawRequestParts splitRawRequest(const std::string& raw);

}  // namespace kordon::testing

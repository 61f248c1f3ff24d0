#pragma once
// The HTTP(S) side of the stand: cpp-httplib on 127.0.0.1, every request
// handed to the router as a StandRequest.

#include <functional>
#include <memory>
#include <string>

#include "gateway-stand/Router.h"

namespace httplib {
class Server;
}

namespace kordon::stand {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 0;                // 0: any free port
    std::string tlsCertificate;  // PEM; empty for plain HTTP
    std::string tlsKey;
    std::size_t maxBodyBytes = 32 * 1024 * 1024;
    int threads = 64;  // a keep-alive connection holds its thread between requests
};

class HttpServer {
public:
    HttpServer(const Router& router, HttpOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the socket; returns the port. Throws std::runtime_error.
    int bind();
    // Serves until stop(); call after bind().
    void serve();
    // Waits (up to five seconds) until serve() has started accepting.
    bool waitUntilServing() const;
    void stop();
    bool tls() const { return !options_.tlsCertificate.empty(); }

private:
    const Router& router_;
    HttpOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::function<void()> widenQueue_;  // of the bound socket: see HttpServer.cpp
};

}  // namespace kordon::stand

#include "gateway-stand/HttpServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace kordon::stand {

namespace {

StandRequest toStandRequest(const httplib::Request& in) {
    StandRequest out;
    out.method = in.method;
    out.path = in.path;
    for (const auto& [key, value] : in.params)
        out.query.emplace(key, value);  // the first value of a key wins
    for (const auto& [key, value] : in.headers)
        out.headers.emplace(key, value);
    out.body = in.body;
    out.remoteAddress = in.remote_addr;
    return out;
}

// cpp-httplib listens with a queue of five pending connections. When a burst
// of clients connects at once the queue overflows, the kernel falls back to
// SYN cookies, and a client whose cookie is refused is reset after it has
// sent its request: it gets no answer at all. Listening again on the bound
// socket widens the queue to the system's maximum.
template <class Base>
class WideQueueServer final : public Base {
public:
    using Base::Base;
    void widenQueue() {
        if (::listen(this->svr_sock_.load(), SOMAXCONN) != 0)
            throw std::runtime_error(
                std::string("cannot widen the queue of the listening socket: ") +
                std::strerror(errno));
    }
};

}  // namespace

HttpServer::HttpServer(const Router& router, HttpOptions options)
    : router_(router), options_(std::move(options)) {
    if (tls()) {
        auto server = std::make_unique<WideQueueServer<httplib::SSLServer>>(
            options_.tlsCertificate.c_str(), options_.tlsKey.c_str());
        widenQueue_ = [raw = server.get()] { raw->widenQueue(); };
        server_ = std::move(server);
    } else {
        auto server = std::make_unique<WideQueueServer<httplib::Server>>();
        widenQueue_ = [raw = server.get()] { raw->widenQueue(); };
        server_ = std::move(server);
    }
    if (!server_->is_valid())
        throw std::runtime_error("cannot start HTTPS: the certificate " + options_.tlsCertificate +
                                 " or the key " + options_.tlsKey + " does not load");
    const int threads = options_.threads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_payload_max_length(options_.maxBodyBytes);
    // Answers go out at once instead of waiting for the client's delayed ACK.
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_max_count(1000);
    server_->set_read_timeout(30, 0);
    server_->set_write_timeout(30, 0);
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        StandAnswer answer;
        try {
            answer = router_.dispatch(toStandRequest(request));
        } catch (const std::exception&) {
            answer = {500, "application/json; charset=utf-8",
                      R"({"errId":500,"errDescr":"Внутренняя ошибка шлюза"})"};
        }
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType.c_str());
    };
    // A request without Content-Length or Transfer-Encoding has no body, but
    // cpp-httplib would wait for the client to close the connection (the read
    // time-out) before handling a POST or PUT written that way. It is handled
    // here, before any body is read.
    server_->set_pre_routing_handler(
        [handle](const httplib::Request& request, httplib::Response& response) {
            const bool mayHaveBody =
                request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
            if (!mayHaveBody || request.has_header("Content-Length") ||
                request.has_header("Transfer-Encoding"))
                return httplib::Server::HandlerResponse::Unhandled;
            handle(request, response);
            return httplib::Server::HandlerResponse::Handled;
        });
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    server_->Delete(".*", handle);
}

HttpServer::~HttpServer() {
    stop();
}

int HttpServer::bind() {
    int port = options_.port;
    if (port == 0) {
        port = server_->bind_to_any_port(options_.host);
        if (port < 0)
            throw std::runtime_error("cannot listen on " + options_.host);
    } else if (!server_->bind_to_port(options_.host, port)) {
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(port) +
                                 " (is the port taken?)");
    }
    widenQueue_();
    return port;
}

void HttpServer::serve() {
    server_->listen_after_bind();
}

bool HttpServer::waitUntilServing() const {
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server_->is_running();
}

void HttpServer::stop() {
    if (server_)
        server_->stop();
}

}  // namespace kordon::stand

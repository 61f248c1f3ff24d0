#include "gateway-stand/HttpServer.h"

#include <httplib.h>

#include <chrono>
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

}  // namespace

HttpServer::HttpServer(const Router& router, HttpOptions options)
    : router_(router), options_(std::move(options)) {
    if (tls()) {
        server_ = std::make_unique<httplib::SSLServer>(options_.tlsCertificate.c_str(),
                                                       options_.tlsKey.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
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

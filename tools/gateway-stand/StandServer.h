#pragma once
// The whole stand in one object: configuration, database, routes, the HTTP(S)
// server and the ticker that runs the customs life. Tests run it in process.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gateway-stand/HttpServer.h"
#include "gateway-stand/Router.h"
#include "gateway-stand/StandContext.h"

namespace kordon::stand {

class GatewayStand {
public:
    // Opens (or creates) the database in the data folder; throws on errors.
    explicit GatewayStand(StandConfig config);
    ~GatewayStand();
    GatewayStand(const GatewayStand&) = delete;
    GatewayStand& operator=(const GatewayStand&) = delete;

    // Listens on 127.0.0.1 and starts serving and ticking; returns the port.
    int start();
    void stop();

    // "http://127.0.0.1:PORT" (https for TLS), after start().
    std::string hostUrl() const;
    // hostUrl() + "/ServiceISZL/ecd/v2/": the program's WEB_SERVICE_URL.
    std::string baseUrl() const;

    StandContext& context() { return *context_; }
    const Router& router() const { return router_; }

private:
    void tick();

    std::unique_ptr<StandContext> context_;
    Router router_;
    std::unique_ptr<HttpServer> http_;
    std::thread serving_;
    std::thread ticking_;
    std::mutex tickMutex_;
    std::condition_variable tickSignal_;
    bool stopping_ = false;
    int port_ = 0;
};

}  // namespace kordon::stand

/*
 * Ties the shared context, the routes and two threads into one running stand. The constructor
 * opens the database and registers the routes; start() binds the port, serves on one thread and,
 * once serving, lets a second one run the due customs steps about every 250 ms. stop() ends the
 * ticker before the server, and the destructor calls it so that both threads are joined before the
 * context goes.
 */
#include "gateway-stand/StandServer.h"

#include <libxml/parser.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "base/Base64.h"
#include "gateway-stand/Routes.h"

namespace kordon::stand {

namespace {

// A PEM file holds Base64 between its BEGIN and END lines; anything else is
// taken as DER.
Bytes certificateBytes(const std::string& bytes) {
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    // Only the first certificate block is read: the text from the end of its BEGIN marker to the
    // next END marker.
    auto start = bytes.find(begin);
    if (start == std::string::npos)
        return toBytes(bytes);
    start += begin.size();
    auto end = bytes.find("-----END CERTIFICATE-----", start);
    if (end == std::string::npos)
        throw ConfigError("a PEM certificate without its END line");
    return decodeBase64(bytes.substr(start, end - start));
}

}  // namespace

std::vector<Bytes> loadTrustedAuthorities(const StandConfig& config) {
    std::vector<Bytes> authorities;
    for (const auto& name : config.trustedAuthorities) {
        auto file = config.resolve(name);
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw ConfigError("cannot read the trusted authority's certificate " + file.string());
        std::stringstream bytes;
        bytes << in.rdbuf();
        try {
            authorities.push_back(certificateBytes(bytes.str()));
        } catch (const std::exception& e) {
            // Wraps the missing-END error as well, so the message names the file concerned.
            throw ConfigError("the trusted authority's certificate " + file.string() +
                              " cannot be read: " + e.what());
        }
    }
    return authorities;
}

// Members are built in declaration order, config first, so the later initialisers read the member
// and not the moved-from parameter. life comes last because it is given the storage, clock and
// schemas.
StandContext::StandContext(StandConfig configuration)
    : config(std::move(configuration)),
      updateSite{{}, config.newestVersion, config.updateNotice},
      storage(config.dataFolder / kDatabaseFileName),
      access(config),
      schemas(config.resolve(config.schemaFolder)),
      life(config, storage, clock, loadTrustedAuthorities(config), schemas) {}

GatewayStand::GatewayStand(StandConfig config) {
    // libxml2 wants its global set-up done before several threads use it, so this precedes both
    // threads.
    xmlInitParser();
    context_ = std::make_unique<StandContext>(std::move(config));
    registerDocumentRoutes(router_, *context_);
    registerListRoutes(router_, *context_);
    registerMessageRoutes(router_, *context_);
    registerServiceRoutes(router_, *context_);
    registerAdminRoutes(router_, *context_);
}

GatewayStand::~GatewayStand() {
    stop();
}

int GatewayStand::start() {
    HttpOptions options;
    options.port = context_->config.port;
    if (!context_->config.tlsCertificate.empty()) {
        options.tlsCertificate = context_->config.resolve(context_->config.tlsCertificate).string();
        options.tlsKey = context_->config.resolve(context_->config.tlsKey).string();
    }
    options.maxBodyBytes = context_->config.maxBodyBytes;
    http_ = std::make_unique<HttpServer>(router_, options);
    port_ = http_->bind();
    serving_ = std::thread([this] { http_->serve(); });
    if (!http_->waitUntilServing())
        throw std::runtime_error("the HTTP server did not start");
    // Reset before the ticker exists; a flag left from an earlier stop() would end it at once.
    stopping_ = false;
    ticking_ = std::thread([this] { tick(); });
    return port_;
}

void GatewayStand::tick() {
    std::unique_lock lock(tickMutex_);
    while (!stopping_) {
        // The steps run without the lock, so stop() can set the flag meanwhile.
        lock.unlock();
        try {
            context_->life.runDueSteps();
        } catch (const std::exception& e) {
            std::cerr << "gateway stand: " << e.what() << "\n";
        }
        lock.lock();
        // The predicate is tested before sleeping, so a stop set during the steps is not missed.
        tickSignal_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; });
    }
}

void GatewayStand::stop() {
    {
        std::lock_guard lock(tickMutex_);
        stopping_ = true;
    }
    tickSignal_.notify_all();
    if (ticking_.joinable())
        ticking_.join();
    if (http_)
        http_->stop();
    if (serving_.joinable())
        serving_.join();
}

std::string GatewayStand::hostUrl() const {
    const bool tls = !context_->config.tlsCertificate.empty();
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string GatewayStand::baseUrl() const {
    return hostUrl() + kBasePath;
}

}  // namespace kordon::stand

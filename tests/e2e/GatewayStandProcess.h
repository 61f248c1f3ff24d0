#pragma once
// The gateway stand as a separate process for end-to-end tests: a fresh data
// folder made by `kordon-gateway-stand init`, the stand started with `serve`
// on a free port, and stopped (or killed) by the test.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace kordon::testing {

struct StandCredentials {
    std::string token;   // TokenISZL
    std::string userId;  // UserIdServiceOAIS
    std::string adminToken;
    std::string replicaToken;
};

class GatewayStandProcess {
public:
    // Creates a new stand in `dataFolder` (port 0: a free port at every start).
    // `executable` defaults to the built program.
    explicit GatewayStandProcess(std::filesystem::path dataFolder,
                                 std::filesystem::path executable = defaultExecutable());
    ~GatewayStandProcess();
    GatewayStandProcess(const GatewayStandProcess&) = delete;
    GatewayStandProcess& operator=(const GatewayStandProcess&) = delete;

    // Before start(): a further user made by `add-user`, with its own token.
    StandCredentials addUser(const std::string& name, const std::string& unp,
                             const std::string& organisation);
    // Before start(): the stand trusts the authority of this certificate file.
    void trustAuthority(const std::filesystem::path& certificate);
    // Before start(): documents are checked against the schemas in this folder.
    void useSchemas(const std::filesystem::path& folder);

    // Starts `serve` and waits for the line with the base URL; throws on failure.
    void start();
    // SIGTERM and wait; true when it ended with exit code 0.
    bool stop();
    // SIGKILL: the stand dies without any chance to clean up.
    void kill();
    bool running() const { return pid_ > 0; }

    const StandCredentials& credentials() const { return credentials_; }
    // The program's WEB_SERVICE_URL, e.g. "http://127.0.0.1:40123/ServiceISZL/ecd/v2/".
    const std::string& baseUrl() const { return baseUrl_; }
    int port() const { return port_; }
    const std::filesystem::path& dataFolder() const { return dataFolder_; }

    static std::filesystem::path defaultExecutable();

private:
    void wait();
    void editConfiguration(const std::function<void(nlohmann::json&)>& edit);

    std::filesystem::path dataFolder_;
    std::filesystem::path executable_;
    StandCredentials credentials_;
    std::string baseUrl_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace kordon::testing

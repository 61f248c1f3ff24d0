// Requests from outside reach the gateway stand's routes: path parts, query
// values, the "isCMS" line and the body are all the caller's. One stand (its
// database in a temporary folder) takes every input through its router, as
// the HTTP server hands requests over; now and then the stand clock moves on
// so that the customs life checks what was stored. Every answer has a known
// status and, where it is JSON, is JSON.
//
// Input: byte 0 picks the route, byte 1 holds flags; then lines up to a blank
// line: the first the path parts ("/"-separated; "*" stands for a new GUID),
// the others query "name=value" pairs; the rest is the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/Guid.h"
#include "gateway-stand/StandServer.h"
#include "gateway-stand/TokenHash.h"

namespace {

using namespace kordon::stand;

const std::string kToken = "fuzz-user-token";
const std::string kUserId = "0F6C8A1E-5B7D-4C3A-9E2F-1A2B3C4D5E6F";
const std::string kAdminToken = "fuzz-admin-token";

struct Route {
    const char* method;
    const char* pattern;  // "{}" takes the next path part
    const char* token;
};

const Route kRoutes[] = {
    {"POST", "/ServiceISZL/ecd/v2/request/{}", "user"},
    {"POST", "/ServiceISZL/ecd/v2/revoke/{}", "user"},
    {"GET", "/ServiceISZL/ecd/v2/requests", "user"},
    {"GET", "/ServiceISZL/ecd/v2/request/{}", "user"},
    {"GET", "/ServiceISZL/ecd/v2/dt", "user"},
    {"GET", "/ServiceISZL/ecd/v2/files/{}", "user"},
    {"GET", "/ServiceISZL/ecd/v2/file/{}", "user"},
    {"GET", "/ServiceISZL/ecd/v2/user/info", "user"},
    {"GET", "/CertReplic/v1/certificate/{}", "admin"},
    {"POST", "/StandAdmin/requests/{}/events/{}", "admin"},
    {"POST", "/StandAdmin/users/{}/request/{}", "admin"},
    {"POST", "/StandAdmin/users/{}/revoke/{}", "admin"},
    {"GET", "/StandAdmin/requests/{}/history", "admin"},
};

GatewayStand& stand() {
    static std::unique_ptr<GatewayStand> instance = [] {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("kordon-fuzz-stand-" + kordon::newGuid());
        std::filesystem::create_directories(folder);
        static const std::filesystem::path removed = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        StandConfig config;
        config.dataFolder = folder;
        config.port = 0;
        config.users = {{tokenDigest(kToken), kUserId, "Декларант", "291456789", "ООО"}};
        config.adminTokenSha256 = tokenDigest(kAdminToken);
        config.replicaTokenSha256 = tokenDigest(kAdminToken);
        config.rateLimit = {1e9, 1e9};
        config.schemaFolder = (folder / "XSD").string();
        return std::make_unique<GatewayStand>(config);
    }();
    return *instance;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    GatewayStand& gateway = stand();
    const Route& route = kRoutes[data[0] % std::size(kRoutes)];
    const uint8_t flags = data[1];
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t blank = rest.find("\n\n");
    const std::string head = rest.substr(0, blank);
    StandRequest request;
    request.body = blank == std::string::npos ? std::string() : rest.substr(blank + 2);
    request.method = (flags & 1) ? (route.method[0] == 'G' ? "POST" : "GET") : route.method;
    request.remoteAddress = (flags & 2) ? "192.0.2.7" : "127.0.0.1";

    std::vector<std::string> lines = split(head, '\n');
    std::vector<std::string> parts = split(lines.front(), '/');
    std::size_t nextPart = 0;
    std::string path;
    for (const std::string& segment : split(route.pattern, '/')) {
        if (!path.empty() || !segment.empty())
            path += '/';
        if (segment != "{}") {
            path += segment;
            continue;
        }
        std::string part = nextPart < parts.size() ? parts[nextPart++] : std::string("1");
        path += part == "*" ? kordon::newGuid() : part;
    }
    request.path = path;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto equals = lines[i].find('=');
        request.query.emplace(lines[i].substr(0, equals),
                              equals == std::string::npos ? "" : lines[i].substr(equals + 1));
    }
    const bool admin = std::string(route.token) == "admin";
    request.headers["Authorization"] = "Bearer " + ((flags & 4) ? std::string("wrong")
                                                    : admin     ? kAdminToken
                                                                : kToken);
    request.headers["UserId"] = (flags & 8) ? "someone-else" : kUserId;
    if (flags & 16)
        request.headers["isCMS"] = "true";

    StandAnswer answer = gateway.router().dispatch(request);
    static const int known[] = {200, 400, 401, 403, 404, 405, 406, 409, 429, 500};
    if (std::find(std::begin(known), std::end(known), answer.status) == std::end(known))
        __builtin_trap();
    if (answer.contentType.rfind("application/json", 0) == 0 &&
        nlohmann::json::parse(answer.body, nullptr, false).is_discarded())
        __builtin_trap();

    // The customs life takes up what was stored.
    if (flags & 32) {
        gateway.context().clock.advance(3600);
        gateway.context().life.runDueSteps();
    }
    return 0;
}

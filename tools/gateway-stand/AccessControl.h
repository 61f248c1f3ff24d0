#pragma once
// Who may call the stand: the bearer token names a user (else 401), the
// "UserId" line must be that user's (else 403), and each token may make only
// so many requests a second (else 429).

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "gateway-stand/Router.h"
#include "gateway-stand/StandConfig.h"

namespace kordon::stand {

// Token bucket per token digest.
class RateLimiter {
public:
    explicit RateLimiter(RateLimit limit) : limit_(limit) {}
    bool allow(const std::string& key,
               std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    RateLimit limit_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// The token of an "Authorization: Bearer …" line; empty when there is none.
std::string bearerToken(const StandRequest& request);

class AccessControl {
public:
    AccessControl(const StandConfig& config) : config_(config), limiter_(config.rateLimit) {}

    // The caller's user, or the refusal to answer instead.
    struct Outcome {
        const StandUser* user = nullptr;
        std::optional<StandAnswer> refusal;
    };
    Outcome gatewayUser(const StandRequest& request);
    // The replica and admin routes: their own token (digest in the config).
    std::optional<StandAnswer> checkServiceToken(const StandRequest& request,
                                                 const std::string& tokenSha256);

private:
    const StandConfig& config_;
    RateLimiter limiter_;
};

}  // namespace kordon::stand

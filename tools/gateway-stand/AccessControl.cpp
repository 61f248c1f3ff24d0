#include "gateway-stand/AccessControl.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "gateway-stand/JsonAnswers.h"
#include "gateway-stand/TokenHash.h"

namespace kordon::stand {

bool RateLimiter::allow(const std::string& key, std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{limit_.burst, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        double elapsed = std::chrono::duration<double>(now - bucket.last).count();
        bucket.tokens = std::min(limit_.burst, bucket.tokens + elapsed * limit_.perSecond);
        bucket.last = now;
    }
    if (bucket.tokens < 1.0)
        return false;
    bucket.tokens -= 1.0;
    return true;
}

std::string bearerToken(const StandRequest& request) {
    const std::string* line = request.header("Authorization");
    if (!line)
        return {};
    std::string value = *line;
    auto notBlank = [](unsigned char c) { return c != ' ' && c != '\t'; };
    value.erase(value.begin(), std::find_if(value.begin(), value.end(), notBlank));
    static const std::string scheme = "Bearer ";
    if (value.size() <= scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), value.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        }))
        return {};
    std::string token = value.substr(scheme.size());
    token.erase(token.begin(), std::find_if(token.begin(), token.end(), notBlank));
    token.erase(std::find_if(token.rbegin(), token.rend(), notBlank).base(), token.end());
    return token;
}

namespace {

bool sameDigest(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string trimmed(std::string text) {
    auto notBlank = [](unsigned char c) { return c != ' ' && c != '\t'; };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notBlank));
    text.erase(std::find_if(text.rbegin(), text.rend(), notBlank).base(), text.end());
    return text;
}

bool sameGuid(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

AccessControl::Outcome AccessControl::gatewayUser(const StandRequest& request) {
    std::string token = bearerToken(request);
    if (token.empty())
        return {nullptr, errorAnswer(401, 401, "Не передан токен авторизации")};
    std::string digest = tokenDigest(token);
    const StandUser* user = nullptr;
    for (const auto& candidate : config_.users)
        if (sameDigest(candidate.tokenSha256, digest))
            user = &candidate;
    if (!user)
        return {nullptr, errorAnswer(401, 401, "Неверный токен авторизации")};
    const std::string* userId = request.header("UserId");
    if (!userId || !sameGuid(trimmed(*userId), user->userId))
        return {nullptr,
                errorAnswer(403, 403, "Идентификатор пользователя не соответствует токену")};
    if (!limiter_.allow(digest))
        return {nullptr, errorAnswer(429, 429, "Слишком много запросов")};
    return {user, std::nullopt};
}

std::optional<StandAnswer> AccessControl::checkServiceToken(const StandRequest& request,
                                                            const std::string& tokenSha256) {
    std::string token = bearerToken(request);
    if (token.empty() || tokenSha256.empty())
        return errorAnswer(401, 401, "Не передан токен авторизации");
    std::string digest = tokenDigest(token);
    if (!sameDigest(digest, tokenSha256))
        return errorAnswer(401, 401, "Неверный токен авторизации");
    if (!limiter_.allow(digest))
        return errorAnswer(429, 429, "Слишком много запросов");
    return std::nullopt;
}

}  // namespace kordon::stand

#pragma once
// An in-process gateway stand on a free loopback port with two users, and an
// HTTP client that speaks to it with the gateway's header lines.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "gateway-stand/StandServer.h"
#include "gateway-stand/TokenHash.h"
#include "support/TemporaryFolder.h"

namespace kordon::stand::testing {

struct TestUser {
    std::string token;
    std::string userId;
    std::string unp;
};

// Percent-encoding of a query value (every byte but letters and digits).
inline std::string encodeQuery(const std::string& text) {
    std::string out;
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Whether `text` has the shape of `pattern`: "9" stands for a digit, "X" for
// an upper-case hexadecimal digit, every other character for itself.
inline bool hasShape(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (pattern[i] == '9'   ? !std::isdigit(c)
            : pattern[i] == 'X' ? !(std::isdigit(c) || (c >= 'A' && c <= 'F'))
                                : text[i] != pattern[i])
            return false;
    }
    return true;
}

// The text between the first `open` and the next `close`.
inline std::string between(const std::string& text, const std::string& open,
                           const std::string& close) {
    auto start = text.find(open);
    if (start == std::string::npos)
        return {};
    start += open.size();
    auto end = text.find(close, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

inline const TestUser kAlice{"alice-token-0001", "0F6C8A1E-5B7D-4C3A-9E2F-1A2B3C4D5E6F",
                             "291456789"};
inline const TestUser kBob{"bob-token-0002", "7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9", "190000001"};
inline const std::string kAdminToken = "admin-token-0003";
inline const std::string kReplicaToken = "replica-token-0004";

// Seconds between the steps of the customs life in tests; nothing happens
// unless a test moves the stand clock.
inline StandConfig testConfig(const std::filesystem::path& folder) {
    StandConfig config;
    config.dataFolder = folder;
    config.port = 0;
    config.users = {
        {tokenDigest(kAlice.token), kAlice.userId, "Алиса Декларант", kAlice.unp,
         "ООО \"ТЕХНОСНАБ-ЗАПАД\""},
        {tokenDigest(kBob.token), kBob.userId, "Боб Декларант", kBob.unp, "ЧУП \"Другой\""}};
    config.adminTokenSha256 = tokenDigest(kAdminToken);
    config.replicaTokenSha256 = tokenDigest(kReplicaToken);
    config.timing = {5, 10, 30, 60};
    config.rateLimit = {100000, 100000};
    config.schemaFolder = kordon::testing::schemaDir().string();
    return config;
}

class StandTest : public ::testing::Test {
protected:
    void SetUp() override { startStand(testConfig(folder_.path())); }
    void TearDown() override { stand_.reset(); }

    void startStand(StandConfig config) {
        stand_.reset();
        stand_ = std::make_unique<GatewayStand>(std::move(config));
        stand_->start();
        client_ = std::make_unique<httplib::Client>(stand_->hostUrl());
        client_->set_read_timeout(60, 0);
    }

    static httplib::Headers gatewayHeaders(const TestUser& user, bool cms = false) {
        httplib::Headers h{{"Accept", "application/json"},
                           {"cache-control", "no-cache"},
                           {"Authorization", "Bearer " + user.token},
                           {"UserId", user.userId}};
        if (cms)
            h.emplace("isCMS", "true");
        return h;
    }

    httplib::Result get(const std::string& relative, const TestUser& user = kAlice) {
        return client_->Get((kBasePath + relative).c_str(), gatewayHeaders(user));
    }
    httplib::Result post(const std::string& relative, const std::string& body,
                         const TestUser& user = kAlice, bool cms = false) {
        return client_->Post(
            (kBasePath + relative).c_str(), gatewayHeaders(user, cms), body,
            cms ? "application/json; charset=UTF-8" : "application/xml; charset=UTF-8");
    }
    httplib::Result admin(const std::string& path, const std::string& body = {}) {
        httplib::Headers h{{"Authorization", "Bearer " + kAdminToken}};
        return client_->Post(path.c_str(), h, body, "application/xml");
    }
    // Moves the stand clock; every step that falls due runs at its moment.
    void advance(int seconds) {
        auto r = admin("/StandAdmin/clock/advance?seconds=" + std::to_string(seconds));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }
    // Stores a document as if it had passed the customs check; its request id.
    std::int64_t inject(const std::string& body, const std::string& query = "?pto_id=06536",
                        const TestUser& user = kAlice, std::string guid = {}) {
        if (guid.empty())
            guid = newGuidText();
        auto r = admin("/StandAdmin/users/" + user.userId + "/request/" + guid + query, body);
        EXPECT_TRUE(r);
        if (!r || r->status != 200) {
            ADD_FAILURE() << (r ? r->body : std::string("no answer"));
            return 0;
        }
        return nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
    }
    nlohmann::json json(const httplib::Result& r) {
        EXPECT_TRUE(r);
        if (!r)
            return {};
        return nlohmann::json::parse(r->body, nullptr, false);
    }
    nlohmann::json request(std::int64_t id, const TestUser& user = kAlice) {
        return json(get("request/" + std::to_string(id), user))["requests"];
    }
    // The messages of a request, newest first: (ln_id, ln_type).
    std::vector<std::pair<std::int64_t, int>> messages(std::int64_t id) {
        std::vector<std::pair<std::int64_t, int>> list;
        const auto answer = json(get("files/" + std::to_string(id)));
        for (const auto& m : answer["files"])
            list.emplace_back(m["ln_id"].get<std::int64_t>(), m["ln_type"].get<int>());
        return list;
    }
    // The body of the newest message of a type.
    std::string notice(std::int64_t id, int type) {
        for (const auto& [lnId, lnType] : messages(id))
            if (lnType == type) {
                auto r = get("file/" + std::to_string(lnId));
                return r ? r->body : std::string();
            }
        return {};
    }

    static std::string newGuidText();
    static std::string sharedDocument(const std::string& name);

    kordon::testing::TemporaryFolder folder_;
    std::unique_ptr<GatewayStand> stand_;
    std::unique_ptr<httplib::Client> client_;
};

inline std::string StandTest::newGuidText() {
    static int counter = 0;
    char text[40];
    std::snprintf(text, sizeof text, "5020DC4A-26E8-4EE4-BE13-%012d", ++counter);
    return text;
}

inline std::string StandTest::sharedDocument(const std::string& name) {
    return kordon::testing::readFileBytes(kordon::testing::testDataDir() / "documents" / name);
}

}  // namespace kordon::stand::testing

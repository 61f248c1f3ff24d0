// Authentication, user-id binding and rate limiting on every gateway route.

#include "StandFixture.h"

namespace kordon::stand::testing {
namespace {

class AccessTest : public StandTest {};

TEST_F(AccessTest, TokenAndUserIdDecideTheAnswerCode) {
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {"no token", {{"UserId", kAlice.userId}}, 401},
        {"not a bearer token",
         {{"Authorization", "Basic " + kAlice.token}, {"UserId", kAlice.userId}},
         401},
        {"unknown token", {{"Authorization", "Bearer nobody"}, {"UserId", kAlice.userId}}, 401},
        {"no user id", {{"Authorization", "Bearer " + kAlice.token}}, 403},
        {"another user's id",
         {{"Authorization", "Bearer " + kAlice.token}, {"UserId", kBob.userId}},
         403},
        {"own id in lower case",
         {{"Authorization", "Bearer " + kAlice.token},
          {"UserId", "0f6c8a1e-5b7d-4c3a-9e2f-1a2b3c4d5e6f"}},
         200},
        {"own id", {{"Authorization", "Bearer " + kAlice.token}, {"UserId", kAlice.userId}}, 200},
    };
    const char* paths[] = {"requests?offset=0&limit=20&reqDecisions=true",
                           "user/info",
                           "dt?offset=0&limit=10",
                           "request/1",
                           "files/1",
                           "file/1"};
    for (const auto& c : cases)
        for (const char* path : paths) {
            auto r = client_->Get((std::string(kBasePath) + path).c_str(), c.headers);
            ASSERT_TRUE(r);
            int expected = c.status;
            if (expected == 200 && std::string(path).find("/1") != std::string::npos)
                expected = 404;  // authorised, but no such request of this user
            EXPECT_EQ(r->status, expected) << c.name << " " << path;
            if (r->status != 200) {
                auto error = nlohmann::json::parse(r->body);
                EXPECT_TRUE(error["errId"].is_number());
                EXPECT_TRUE(error["errDescr"].is_string());
            }
        }
    // A send is refused before the body is looked at.
    auto r = client_->Post(
        (std::string(kBasePath) + "request/" + newGuidText() + "?pto_id=06536").c_str(),
        httplib::Headers{{"UserId", kAlice.userId}}, "<a/>", "application/xml");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

TEST_F(AccessTest, UserInfoNamesTheTokensUser) {
    auto info = json(get("user/info", kBob));
    EXPECT_EQ(info["name"], "Боб Декларант");
    EXPECT_EQ(info["unp"], kBob.unp);
    EXPECT_EQ(info["org"], "ЧУП \"Другой\"");
}

TEST_F(AccessTest, EachTokenHasItsOwnRateLimit) {
    auto config = testConfig(folder_.path());
    config.rateLimit = {0.01, 3};  // three at once, then hardly any
    startStand(config);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get("user/info")->status, 200);
    auto limited = get("user/info");
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(nlohmann::json::parse(limited->body)["errId"], 429);
    // Another token is not affected.
    EXPECT_EQ(get("user/info", kBob)->status, 200);
}

TEST_F(AccessTest, AdminRoutesNeedTheAdminToken) {
    auto r = client_->Post("/StandAdmin/clock/advance?seconds=10",
                           httplib::Headers{{"Authorization", "Bearer " + kAlice.token}}, "",
                           "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(admin("/StandAdmin/clock/advance?seconds=10")->status, 200);
    EXPECT_EQ(admin("/StandAdmin/clock/advance?seconds=-5")->status, 400);
}

TEST(RateLimiterTest, RefillsAtTheConfiguredRate) {
    RateLimiter limiter({2.0, 2.0});
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(limiter.allow("k", t0));
    EXPECT_TRUE(limiter.allow("k", t0));
    EXPECT_FALSE(limiter.allow("k", t0));
    EXPECT_TRUE(limiter.allow("k", t0 + std::chrono::milliseconds(600)));  // 1.2 tokens back
    EXPECT_FALSE(limiter.allow("k", t0 + std::chrono::milliseconds(700)));
    EXPECT_TRUE(limiter.allow("other", t0));
}

}  // namespace
}  // namespace kordon::stand::testing

// One user never sees, changes or learns of another user's documents.

#include "StandFixture.h"

namespace kordon::stand::testing {
namespace {

class IsolationTest : public StandTest {};

TEST_F(IsolationTest, AnotherUserSeesNothingOfTheFirstUsersDocuments) {
    const std::string guid = newGuidText();
    auto sent =
        post("request/" + guid + "?pto_id=06536", sharedDocument("goods-declaration-r055.xml"));
    ASSERT_EQ(sent->status, 200);
    const auto id = nlohmann::json::parse(sent->body)["request"][0]["id"].get<std::int64_t>();
    const auto lnId = messages(id).at(0).first;
    advance(3600);
    const auto ids = std::to_string(id);

    for (const std::string& query : std::vector<std::string>{
             "requests?offset=0&limit=20&reqDecisions=true",
             "requests?date_from=2000-01-01T00:00:00&date_to=2999-12-31T23:59:59&limit=20",
             "requests?file_guid=" + guid + "&limit=20", "dt?offset=0&limit=20"}) {
        auto r = get(query, kBob);
        ASSERT_EQ(r->status, 200) << query;
        EXPECT_TRUE(nlohmann::json::parse(r->body)["requests"].empty()) << query;
    }
    // Nothing of the other user's changed "since": the answer of no change.
    EXPECT_EQ(get("requests?date_update=2000-01-01T00:00:00&limit=10", kBob)->status, 404);
    EXPECT_EQ(get("request/" + ids, kBob)->status, 404);
    EXPECT_EQ(get("files/" + ids, kBob)->status, 404);
    EXPECT_EQ(get("file/" + std::to_string(lnId), kBob)->status, 404);
    EXPECT_EQ(
        post("revoke/" + ids, sharedDocument("5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml"), kBob)
            ->status,
        404);
    // The same GUID is free for the other user: its existence is not revealed.
    EXPECT_EQ(post("request/" + guid + "?pto_id=06536",
                   sharedDocument("goods-declaration-r055.xml"), kBob)
                  ->status,
              200);
    // And the first user still sees exactly their own document.
    auto own = json(get("requests?offset=0&limit=20"))["requests"];
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["id"], id);
}

}  // namespace
}  // namespace kordon::stand::testing

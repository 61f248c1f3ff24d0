// The list queries: paging, searches, the single request and the shapes the
// program reads.

#include "StandFixture.h"

namespace kordon::stand::testing {
namespace {

// The tests fill the stand with a few documents, ask for them through the list queries and compare
// the ids, member names and status codes that come back. Documents come in two ways:
// sendDeclaration posts an unsigned one, which is rejected once its check is due, while inject
// stores one that goes on to be released. Tests that depend on a status therefore choose between
// the two and move time with advance before they ask.
class ListTest : public StandTest {
protected:
    // Returns the id that the stand gave the new document. The status check is an EXPECT because
    // the fatal ASSERT macros cannot be used in a function that returns a value.
    std::int64_t sendDeclaration(const std::string& query = "?pto_id=06536") {
        auto r =
            post("request/" + newGuidText() + query, sharedDocument("goods-declaration-r055.xml"));
        EXPECT_EQ(r->status, 200) << r->body;
        return nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
    }
};

TEST_F(ListTest, RequestObjectsCarryTheTwentyMembersInOrder) {
    sendDeclaration();
    auto r = get("requests?offset=0&limit=20&reqDecisions=true");
    ASSERT_EQ(r->status, 200);
    // Plain json sorts its keys, so the order of the members can be checked only with
    // ordered_json, which keeps the order of the text.
    auto list = nlohmann::ordered_json::parse(r->body);
    // The size of an object is its number of members, so requests must be the only one at the top
    // level.
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list["requests"].size(), 1u);
    std::vector<std::string> names;
    for (const auto& [key, value] : list["requests"][0].items())
        names.push_back(key);
    // The names come to 21: the twenty that a row has in either case, and decisions_info, which is
    // there because the query asks for decisions.
    const std::vector<std::string> expected = {"id",
                                               "status_id",
                                               "reg_no",
                                               "app_no",
                                               "date_update",
                                               "date_reg",
                                               "date_app",
                                               "date_arrival",
                                               "date_storage",
                                               "storage_no",
                                               "date_vehicleReg",
                                               "vehicleReg_no",
                                               "file_guid",
                                               "ed_type",
                                               "date_of",
                                               "remark",
                                               "doc_guid",
                                               "pto_code",
                                               "g05",
                                               "lnp",
                                               "decisions_info"};
    EXPECT_EQ(names, expected);
    // Without reqDecisions there are no decisions.
    auto plain =
        json(get("requests?date_from=2000-01-01T00:00:00&date_to=2999-12-31T23:59:59&limit=20"));
    EXPECT_FALSE(plain["requests"][0].contains("decisions_info"));
}

TEST_F(ListTest, PagesGoNewestFirst) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(sendDeclaration());
    auto page = [&](int offset, int limit) {
        std::vector<std::int64_t> got;
        // The answer is held in a variable because a loop straight over a member of the temporary
        // would read it after its end.
        const auto answer = json(get("requests?offset=" + std::to_string(offset) +
                                     "&limit=" + std::to_string(limit) + "&reqDecisions=true"));
        for (const auto& row : answer["requests"])
            got.push_back(row["id"].get<std::int64_t>());
        return got;
    };
    // ids is in the order of sending, so the newest of the five is ids[4]. The offset counts rows,
    // not pages: 2 skips ids[4] and ids[3], and 4 leaves only ids[0].
    EXPECT_EQ(page(0, 2), (std::vector<std::int64_t>{ids[4], ids[3]}));
    EXPECT_EQ(page(2, 2), (std::vector<std::int64_t>{ids[2], ids[1]}));
    EXPECT_EQ(page(4, 2), (std::vector<std::int64_t>{ids[0]}));
    // An offset past the end is no error and gives an empty list.
    EXPECT_TRUE(page(6, 2).empty());
}

TEST_F(ListTest, SearchesFindTheirDocument) {
    const auto first = inject(sharedDocument("goods-declaration-r055.xml"));
    const auto second = sendDeclaration();
    advance(3600);  // the injected declaration is released; the sent one (unsigned) rejected
    auto row = request(first);
    ASSERT_EQ(row["status_id"], 8);
    const std::string regNo = row["reg_no"];
    const std::string appNo = row["app_no"];
    EXPECT_TRUE(hasShape(regNo, "BY/999999/999999999")) << regNo;
    auto ids = [&](const std::string& query) {
        std::vector<std::int64_t> got;
        auto r = get(query);
        EXPECT_EQ(r->status, 200) << query << ": " << r->body;
        const auto answer = nlohmann::json::parse(r->body);
        for (const auto& item : answer["requests"])
            got.push_back(item["id"].get<std::int64_t>());
        return got;
    };
    // Escaping the slash is enough for a number of the shape BY/999999/999999999; app_no goes
    // through encodeQuery instead.
    auto encoded = [](std::string text) {
        std::string out;
        for (char c : text)
            out += c == '/' ? std::string("%2F") : std::string(1, c);
        return out;
    };
    // Comparing with a whole list of one id shows both that the document is found and that the
    // other one is left out.
    EXPECT_EQ(ids("requests?reg_no=" + encoded(regNo) + "&limit=20"),
              std::vector<std::int64_t>{first});
    EXPECT_EQ(ids("requests?app_no=" + encodeQuery(appNo) + "&limit=20"),
              std::vector<std::int64_t>{first});
    const std::string guid = request(second)["file_guid"];
    EXPECT_EQ(ids("requests?file_guid=" + guid + "&limit=20"), std::vector<std::int64_t>{second});
    // A well-formed number that matches nothing gives 200 with an empty list, as ids checks the
    // status too. The search by date_update below differs and answers 404.
    EXPECT_TRUE(ids("requests?reg_no=BY%2F000000%2F000000000&limit=20").empty());
    // Changed since a moment: both changed after the start; none after the end.
    EXPECT_EQ(ids("requests?date_update=2000-01-01T00:00:00&limit=10").size(), 2u);
    // Nothing changed since then: no list but 404, as the gateway answers.
    auto unchanged = get("requests?date_update=2999-01-01T00:00:00&limit=10");
    EXPECT_EQ(unchanged->status, 404);
    EXPECT_TRUE(nlohmann::json::parse(unchanged->body)["errDescr"].is_string());
    EXPECT_EQ(
        ids("requests?date_from=2000-01-01T00:00:00&date_to=2999-12-31T23:59:59&limit=20").size(),
        2u);
}

TEST_F(ListTest, WrongParametersAreRefused) {
    // Bad values are refused and not adjusted: a limit of 0 does not become a default, and 100000
    // is not cut down. One end of a period without the other is refused too. 2026 is no leap year,
    // so its 29 February does not exist, and neither hour 24 nor second 60 is taken.
    for (const char* query :
         {"requests?offset=0&limit=0", "requests?offset=-1&limit=20", "requests?offset=0&limit=abc",
          "requests?date_update=20.12.2019&limit=10",
          "requests?date_from=2019-12-20T00:00:00&limit=10",
          "requests?date_from=2019-12-20T00:00:00&date_to=x&limit=10", "dt?offset=0&limit=100000",
          "request/abc",
          // Empty searches would list every document without that number.
          "requests?reg_no=&limit=20", "requests?app_no=&limit=20", "requests?file_guid=&limit=20",
          // Moments that do not exist.
          "requests?date_update=2026-13-45T99:99:99&limit=10",
          "requests?date_update=2026-02-29T00:00:00&limit=10",
          "requests?date_update=2026-12-16T24:00:00&limit=10",
          "requests?date_from=2026-12-16T00:60:00&date_to=2026-12-16T23:59:59&limit=10",
          "requests?date_from=2026-12-16T00:00:00&date_to=2026-12-16T23:59:60&limit=10"}) {
        auto r = get(query);
        EXPECT_EQ(r->status, 400) << query;
        // A refusal is still JSON with a text in errDescr.
        EXPECT_TRUE(nlohmann::json::parse(r->body)["errDescr"].is_string()) << query;
    }
}

TEST_F(ListTest, ALeapDayIsAMoment) {
    // Without a document the query would answer 404 for no change, whether or not the leap day was
    // understood.
    sendDeclaration();
    EXPECT_EQ(get("requests?date_update=2024-02-29T23:59:59&limit=10")->status, 200);
}

TEST_F(ListTest, SingleRequestIsOneObjectUnderRequests) {
    const auto id = sendDeclaration();
    auto r = get("request/" + std::to_string(id));
    ASSERT_EQ(r->status, 200);
    auto single = nlohmann::json::parse(r->body);
    // The list queries hold an array under this same name, so a reader has to tell the two answers
    // apart by the query it made.
    ASSERT_TRUE(single["requests"].is_object());
    EXPECT_EQ(single["requests"]["id"], id);
    EXPECT_EQ(get("request/999999999")->status, 404);
}

TEST_F(ListTest, DeclarationListHoldsOnlyGoodsDeclarations) {
    // Stored as if it had passed the customs check, so that customs accepts it.
    const auto declaration = inject(sharedDocument("goods-declaration-r055.xml"));
    // This document and the next are of other kinds, which the list must leave out.
    post("request/" + newGuidText() + "?pto_id=06611",
         sharedDocument("transit-declaration-r048.xml"));
    post("request/" + newGuidText(), sharedDocument("epd-archive-request.xml"));
    // Not accepted yet: the declaration has no НАСТД identifier a ДТС could name.
    EXPECT_EQ(json(get("dt?offset=0&limit=20"))["requests"].size(), 0u);
    // 600 s is more than the 105 s that a declaration needs for its whole life. The next one is
    // sent only after this step, so it has not been accepted when the list is read.
    advance(600);
    const auto later = sendDeclaration();  // sent after the first was accepted
    auto rows = json(get("dt?offset=0&limit=20"))["requests"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], declaration);
    EXPECT_NE(rows[0]["id"], later);
    EXPECT_EQ(rows[0]["ed_type"], "ЭГТД");
    EXPECT_FALSE(rows[0]["doc_guid"].get<std::string>().empty());
}

}  // namespace
}  // namespace kordon::stand::testing

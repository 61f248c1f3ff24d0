// The list of goods declarations a ДТС is linked to, against a gateway stand
// that holds seven declarations of the user: paging on its own offset, the
// page size typed in the picker, and a failed query.
#include <gtest/gtest.h>

#include <set>

#include "StandFixture.h"
#include "base/Guid.h"
#include "journal/JournalQueries.h"

namespace kordon::testing {
namespace {

using journal::DeclarationList;

constexpr int kDeclarations = 7;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> fileGuids(const DeclarationList& list) {
    std::vector<std::string> guids;
    for (const auto& row : list.table().rows())
        guids.push_back(row.file_guid);
    return guids;
}

class DeclarationListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int i = 0; i < kDeclarations; ++i) {
            const std::string guid = newGuid();
            SharedStand::get().seedDocument(sharedDocument("goods-declaration-r055.xml"), guid,
                                            "pto_id=06650&remark=D" + std::to_string(i));
            seeded().insert(guid);
        }
        // Customs accepts them and gives each the identifier a ДТС names;
        // only then are they offered.
        ASSERT_EQ(SharedStand::get().advance(600), 200);
    }
    static std::set<std::string>& seeded() {
        static std::set<std::string> guids;
        return guids;
    }

    GatewayRig rig;
    journal::QueryState state;  // the main window's query state with the shared page size
    DeclarationList list{rig.environment(), state};
};

TEST_F(DeclarationListTest, ShortFirstPageDisablesNextAtOnce) {
    state.pageLimit = 10;
    state.dtListOffset = 30;  // left over from an earlier opening
    rig.countdown.restart();
    ASSERT_TRUE(list.open());
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=0&limit=10"));
    EXPECT_EQ(list.table().size(), 7u);
    EXPECT_FALSE(list.nextEnabled());
    EXPECT_EQ(list.nextCaption(), "-> 11-20");
    EXPECT_EQ(list.title(), "Список ЭДТ");
    // The journal's countdown stops at 0 and the list does not start it again.
    EXPECT_FALSE(rig.countdown.running());
    EXPECT_EQ(rig.countdown.panelText(), "0");

    const int before = rig.requests;
    list.next();
    EXPECT_EQ(rig.requests, before);
    EXPECT_FALSE(list.nextEnabled());
    list.first();  // the same short page again
    EXPECT_EQ(rig.requests, before + 1);
    EXPECT_FALSE(list.nextEnabled());
    EXPECT_FALSE(rig.countdown.running());

    // A page exactly as long as the page size may have a successor.
    list.choosePageSize("7");
    EXPECT_EQ(list.table().size(), 7u);
    EXPECT_TRUE(list.nextEnabled());
    list.next();
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=7&limit=7"));
    EXPECT_EQ(list.table().size(), 0u);
    EXPECT_FALSE(list.nextEnabled());
    EXPECT_TRUE(rig.prompts.records().empty());
}

TEST_F(DeclarationListTest, PagesThroughEveryDeclarationOnce) {
    state.pageLimit = 3;
    ASSERT_TRUE(list.open());
    EXPECT_EQ(list.nextCaption(), "-> 4-6");
    std::vector<std::string> firstPage = fileGuids(list);
    std::set<std::string> seen(firstPage.begin(), firstPage.end());
    list.next();
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=3&limit=3"));
    EXPECT_EQ(list.nextCaption(), "-> 7-9");
    EXPECT_TRUE(list.nextEnabled());
    for (const auto& guid : fileGuids(list))
        seen.insert(guid);
    list.next();
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=6&limit=3"));
    EXPECT_EQ(list.table().size(), 1u);
    EXPECT_FALSE(list.nextEnabled());
    for (const auto& guid : fileGuids(list))
        seen.insert(guid);
    EXPECT_EQ(seen, seeded());

    // Back moves two page sizes back, never below the first page.
    list.back();
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=3&limit=3"));
    EXPECT_TRUE(list.nextEnabled());
    list.back();
    list.back();
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=0&limit=3"));
    EXPECT_EQ(fileGuids(list), firstPage);
}

TEST_F(DeclarationListTest, TypedPageSizeStartsAgainFromTheFirstPage) {
    state.pageLimit = 3;
    ASSERT_TRUE(list.open());
    std::vector<std::string> firstPage = fileGuids(list);
    list.next();
    list.next();
    EXPECT_FALSE(list.nextEnabled());

    list.choosePageSize(" 5 ");  // typed, then Enter
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=0&limit=5"));
    EXPECT_EQ(state.pageLimit, 5);  // the main window's page size too
    EXPECT_EQ(list.table().size(), 5u);
    EXPECT_TRUE(list.nextEnabled());
    EXPECT_EQ(list.nextCaption(), "-> 6-10");
    std::vector<std::string> bigger = fileGuids(list);
    EXPECT_TRUE(std::equal(firstPage.begin(), firstPage.end(), bigger.begin()));

    // What is not a page size changes nothing and sends nothing.
    const int before = rig.requests;
    for (const char* text : {"", "пять", "0", "-10", "5x"}) {
        list.choosePageSize(text);
        EXPECT_EQ(state.pageLimit, 5) << text;
    }
    EXPECT_EQ(rig.requests, before);
    EXPECT_EQ(list.nextCaption(), "-> 6-10");
}

TEST_F(DeclarationListTest, FailedQueryIsReportedAndTheShownPageStays) {
    bool refused = false;
    transport::GatewayClient client(
        rig.transport,
        [&] {
            const auto& credentials = SharedStand::get().process().credentials();
            return transport::GatewayCredentials{refused ? "wrong-token" : credentials.token,
                                                 credentials.userId};
        },
        transport::GatewayHooks{nullptr, [&] { rig.countdown.pause(); }});
    journal::JournalEnvironment environment{.prompts = rig.prompts,
                                            .clock = rig.clock,
                                            .client = client,
                                            .countdown = rig.countdown,
                                            .baseUrl = SharedStand::get().baseUrl(),
                                            .cancellation = {}};
    DeclarationList refusing(environment, state);
    state.pageLimit = 3;
    ASSERT_TRUE(refusing.open());
    std::vector<std::string> firstPage = fileGuids(refusing);

    refused = true;
    refusing.next();
    ASSERT_EQ(rig.prompts.records().size(), 1u);
    const PromptMessage& shown = rig.prompts.lastMessage();
    EXPECT_EQ(shown.caption, "Информация");
    EXPECT_EQ(shown.icon, PromptIcon::Information);
    EXPECT_EQ(shown.text, transport::gatewayAnswerMessage("401", ""));
    EXPECT_EQ(fileGuids(refusing), firstPage);
    EXPECT_EQ(refusing.nextCaption(), "-> 4-6");

    // Pressing "-> ..." again asks for the page the caption names.
    refused = false;
    refusing.next();
    EXPECT_TRUE(contains(refusing.lastUrl(), "dt?offset=3&limit=3"));
    EXPECT_EQ(refusing.table().size(), 3u);
    EXPECT_EQ(refusing.nextCaption(), "-> 7-9");
}

}  // namespace
}  // namespace kordon::testing

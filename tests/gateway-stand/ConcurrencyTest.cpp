// Many clients at once: no document is lost, none is mixed up with another.

#include <atomic>
#include <thread>

#include "StandFixture.h"

namespace kordon::stand::testing {
namespace {

// Fifty threads each post one declaration and read a list at the same time; after all of them are
// joined, the main thread fetches every stored document back and compares it with what was sent.
// Each thread writes only the element of codes with its own index, so that vector needs no lock,
// while the shared count of list errors is atomic.
class ConcurrencyTest : public StandTest {};

TEST_F(ConcurrencyTest, FiftyConcurrentSendsAreAllKeptIntact) {
    const std::string declaration = sharedDocument("goods-declaration-r055.xml");
    constexpr int kSends = 50;
    std::vector<std::string> guids(kSends), bodies(kSends);
    std::vector<int> codes(kSends, 0);
    std::vector<std::thread> threads;
    std::atomic<int> listErrors{0};
    for (int i = 0; i < kSends; ++i) {
        guids[i] = newGuidText();
        // The GUID in the trailing comment makes each body unique, so a source returned for the
        // wrong document fails the comparison at the end.
        bodies[i] = declaration + "<!-- " + guids[i] + " -->";
    }
    for (int i = 0; i < kSends; ++i)
        threads.emplace_back([&, i] {
            httplib::Client client(stand_->hostUrl());
            client.set_read_timeout(60, 0);
            auto r = client.Post(
                (std::string(kBasePath) + "request/" + guids[i] + "?pto_id=06536").c_str(),
                gatewayHeaders(i % 2 ? kAlice : kBob), bodies[i], "application/xml");
            // No answer is kept as -1, which then fails the check for 200.
            codes[i] = r ? r->status : -1;
            // Lists read while others write.
            auto list = client.Get((std::string(kBasePath) + "requests?offset=0&limit=20").c_str(),
                                   gatewayHeaders(kAlice));
            if (!list || list->status != 200)
                ++listErrors;
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kSends; ++i)
        EXPECT_EQ(codes[i], 200) << i;
    EXPECT_EQ(listErrors.load(), 0);
    EXPECT_EQ(stand_->context().storage.countRequests(), kSends);
    for (int i = 0; i < kSends; ++i) {
        // Same parity rule as in the senders: odd numbers are kAlice's, even ones kBob's.
        const TestUser& user = i % 2 ? kAlice : kBob;
        auto rows = json(get("requests?file_guid=" + guids[i] + "&limit=5", user))["requests"];
        ASSERT_EQ(rows.size(), 1u) << i;
        const auto id = rows[0]["id"].get<std::int64_t>();
        auto files = json(get("files/" + std::to_string(id), user))["files"];
        ASSERT_EQ(files.size(), 1u);
        auto source = get("file/" + std::to_string(files[0]["ln_id"].get<std::int64_t>()), user);
        EXPECT_EQ(source->body, bodies[i]) << i;
    }
}

}  // namespace
}  // namespace kordon::stand::testing

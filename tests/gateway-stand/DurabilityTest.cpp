// The stand killed in the middle of a batch of sends keeps every document it
// had acknowledged, byte for byte, and goes on after a restart.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "e2e/GatewayStandProcess.h"
#include "support/TemporaryFolder.h"

namespace kordon::stand::testing {
namespace {

using kordon::testing::GatewayStandProcess;

// Four threads send declarations to a stand running as its own process, the process is killed
// while they send, and after a restart each document answered with 200 is fetched and compared
// with the body sent. The threads share the list of acknowledged sends under a mutex, an atomic
// counter and a stop flag. Once they are joined, the main thread reads the list without the lock.
httplib::Headers headers(const GatewayStandProcess& stand) {
    return {{"Accept", "application/json"},
            {"Authorization", "Bearer " + stand.credentials().token},
            {"UserId", stand.credentials().userId}};
}

// The port is asked of the stand at each call, so a client built after the restart uses the port
// the stand then reports.
std::string hostOf(const GatewayStandProcess& stand) {
    return "http://127.0.0.1:" + std::to_string(stand.port());
}

TEST(DurabilityTest, KillingTheStandMidBatchLosesNoAcknowledgedDocument) {
    kordon::testing::TemporaryFolder folder;
    GatewayStandProcess stand(folder.path() / "stand");
    stand.start();
    const std::string declaration = kordon::testing::readFileBytes(
        kordon::testing::testDataDir() / "documents" / "goods-declaration-r055.xml");

    struct Sent {
        std::string guid, body;
        std::int64_t id;
    };
    std::mutex mutex;
    std::vector<Sent> acknowledged;
    std::atomic<int> counter{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            httplib::Client client(hostOf(stand));
            client.set_read_timeout(10, 0);
            while (!stop) {
                char guid[40];
                // The atomic increment gives each send its own number across the four threads.
                // Padded to twelve digits, 7 becomes 000000000007; the 36 characters and the
                // terminator fit into the 40 bytes.
                std::snprintf(guid, sizeof guid, "6A7B8C9D-0E1F-4A2B-8C3D-%012d", ++counter);
                std::string body = declaration + "<!-- " + guid + " -->";
                auto r = client.Post(
                    ("/ServiceISZL/ecd/v2/request/" + std::string(guid) + "?pto_id=06536").c_str(),
                    headers(stand), body, "application/xml");
                if (!r)
                    break;  // the stand is gone
                // Only a 200 counts as acknowledged. A send cut off by the kill may or may not
                // have been stored, so nothing is expected of it.
                if (r->status == 200) {
                    auto id =
                        nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
                    std::lock_guard lock(mutex);
                    acknowledged.push_back({guid, std::move(body), id});
                }
            }
        });
    // Kill once a good part of the batch is through, while sends are under way.
    for (int i = 0; i < 600; ++i) {
        {
            std::lock_guard lock(mutex);
            if (acknowledged.size() >= 40)
                break;
        }
        // Sleeping outside the lock lets the senders record their results. 600 rounds of 50 ms
        // wait about 30 s at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The kill comes before the stop flag, so that the senders are still sending when the process
    // dies.
    stand.kill();
    stop = true;
    for (auto& t : senders)
        t.join();
    ASSERT_GE(acknowledged.size(), 40u);

    stand.start();
    httplib::Client client(hostOf(stand));
    for (const auto& sent : acknowledged) {
        auto r = client.Get(("/ServiceISZL/ecd/v2/request/" + std::to_string(sent.id)).c_str(),
                            headers(stand));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << sent.guid;
        EXPECT_EQ(nlohmann::json::parse(r->body)["requests"]["file_guid"], sent.guid);
        auto files = nlohmann::json::parse(
            client
                .Get(("/ServiceISZL/ecd/v2/files/" + std::to_string(sent.id)).c_str(),
                     headers(stand))
                ->body);
        // The last entry of the list is taken as the sent document, so entries ahead of it do not
        // disturb the comparison.
        auto source =
            client.Get(("/ServiceISZL/ecd/v2/file/" +
                        std::to_string(files["files"].back()["ln_id"].get<std::int64_t>()))
                           .c_str(),
                       headers(stand));
        EXPECT_EQ(source->body, sent.body) << sent.guid;
    }
    // The restarted stand takes new documents.
    auto again =
        client.Post("/ServiceISZL/ecd/v2/request/6A7B8C9D-0E1F-4A2B-8C3D-999999999999?pto_id=06536",
                    headers(stand), declaration, "application/xml");
    // The int counter above cannot reach twelve nines, so this GUID is new to the stand.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_TRUE(stand.stop()) << "SIGTERM ends the stand cleanly";
}

}  // namespace
}  // namespace kordon::stand::testing

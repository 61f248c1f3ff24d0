// Load on the gateway stand over loopback HTTP: every thread is one client
// with its own keep-alive connection. A request that is not answered 200
// stops the run with an error, so a reported rate is a rate without errors.
// The run is bounded: a fixed number of requests per client, and every
// request gives up after a few seconds. After the concurrent sends the stand
// is asked for every document it acknowledged: none may be missing or changed.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>

#include "gateway-stand/StandServer.h"
#include "gateway-stand/TokenHash.h"

namespace {

using namespace kordon::stand;

const char* kToken = "bench-token";
const char* kUserId = "0F6C8A1E-5B7D-4C3A-9E2F-1A2B3C4D5E6F";
constexpr int kPrefilledDocuments = 200;

std::string declaration() {
    std::ifstream in(
        std::filesystem::path(KORDON_TEST_DATA_DIR) / "documents/goods-declaration-r055.xml",
        std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A client with bounded waits: no request of the benchmark hangs.
std::unique_ptr<httplib::Client> client(const std::string& host) {
    auto c = std::make_unique<httplib::Client>(host);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_connection_timeout(5, 0);
    c->set_read_timeout(15, 0);
    c->set_write_timeout(15, 0);
    return c;
}

struct Acknowledged {
    std::string guid;
    std::int64_t id = 0;
    std::string body;
};

// One stand for the whole program, with some documents already sent.
struct Stand {
    std::filesystem::path folder;
    std::unique_ptr<GatewayStand> stand;
    std::string document = declaration();
    std::atomic<long> sequence{0};
    std::mutex mutex;
    std::vector<Acknowledged> acknowledged;  // by the concurrent sends

    Stand() {
        std::random_device random;
        folder =
            std::filesystem::temp_directory_path() / ("bench-stand-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        StandConfig config;
        config.dataFolder = folder;
        config.port = 0;
        config.users = {{tokenDigest(kToken), kUserId, "Bench", "291456789", "Bench"}};
        config.rateLimit = {1e9, 1e9};
        config.timing = {100000, 100000, 100000, 100000};
        stand = std::make_unique<GatewayStand>(config);
        stand->start();
        auto c = client(stand->hostUrl());
        for (int i = 0; i < kPrefilledDocuments; ++i)
            if (send(*c).status != 200)
                throw std::runtime_error("the stand refused a document while being filled");
    }
    ~Stand() {
        stand.reset();
        std::filesystem::remove_all(folder);
    }
    static httplib::Headers headers() {
        return {{"Accept", "application/json"},
                {"Authorization", std::string("Bearer ") + kToken},
                {"UserId", kUserId}};
    }
    struct SendResult {
        int status = -1;  // -1: no HTTP answer
        std::string why;
        Acknowledged sent;
    };
    SendResult send(httplib::Client& c) {
        char guid[40];
        std::snprintf(guid, sizeof guid, "6A7B8C9D-0E1F-4A2B-8C3D-%012ld", ++sequence);
        SendResult result;
        // Each document differs from every other, so a mixed-up store shows.
        result.sent = {guid, 0, document + "<!-- " + guid + " -->"};
        auto r =
            c.Post(("/ServiceISZL/ecd/v2/request/" + std::string(guid) + "?pto_id=06536").c_str(),
                   headers(), result.sent.body, "application/xml");
        if (!r) {
            result.why = "no answer: " + httplib::to_string(r.error());
            return result;
        }
        result.status = r->status;
        if (r->status != 200) {
            result.why = "answered " + std::to_string(r->status) + ": " + r->body;
            return result;
        }
        result.sent.id = nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
        return result;
    }
};

Stand& stand() {
    static Stand instance;
    return instance;
}

void BM_ListRequests(benchmark::State& state) {
    auto c = client(stand().stand->hostUrl());
    for (auto _ : state) {
        auto r = c->Get("/ServiceISZL/ecd/v2/requests?offset=0&limit=20&reqDecisions=true",
                        Stand::headers());
        if (!r || r->status != 200) {
            std::fprintf(stderr, "list: %s\n",
                         r ? ("answered " + std::to_string(r->status)).c_str()
                           : httplib::to_string(r.error()).c_str());
            state.SkipWithError("a list request failed");
            break;
        }
        benchmark::DoNotOptimize(r->body.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListRequests)->Threads(1)->Threads(8)->UseRealTime()->Iterations(2000);

void BM_SendDocuments(benchmark::State& state) {
    auto c = client(stand().stand->hostUrl());
    std::vector<Acknowledged> mine;
    for (auto _ : state) {
        auto result = stand().send(*c);
        if (result.status != 200) {
            std::fprintf(stderr, "send: %s\n", result.why.c_str());
            state.SkipWithError("a send failed");
            break;
        }
        mine.push_back(std::move(result.sent));
    }
    state.SetItemsProcessed(state.iterations());
    std::lock_guard lock(stand().mutex);
    for (auto& sent : mine)
        stand().acknowledged.push_back(std::move(sent));
}
BENCHMARK(BM_SendDocuments)->Threads(1)->Threads(50)->UseRealTime()->Iterations(20);

// Every acknowledged send is kept, byte for byte, under its own GUID.
void BM_AcknowledgedSendsAreKept(benchmark::State& state) {
    auto c = client(stand().stand->hostUrl());
    std::int64_t lost = 0;
    std::size_t checked = 0;
    for (auto _ : state) {
        std::lock_guard lock(stand().mutex);
        for (const auto& sent : stand().acknowledged) {
            const std::string id = std::to_string(sent.id);
            auto row = c->Get(("/ServiceISZL/ecd/v2/request/" + id).c_str(), Stand::headers());
            auto files = c->Get(("/ServiceISZL/ecd/v2/files/" + id).c_str(), Stand::headers());
            bool kept = row && row->status == 200 && files && files->status == 200 &&
                        nlohmann::json::parse(row->body)["requests"]["file_guid"] == sent.guid;
            if (kept) {
                auto lnId = nlohmann::json::parse(files->body)["files"].back()["ln_id"].dump();
                auto body = c->Get(("/ServiceISZL/ecd/v2/file/" + lnId).c_str(), Stand::headers());
                kept = body && body->status == 200 && body->body == sent.body;
            }
            if (!kept) {
                ++lost;
                std::fprintf(stderr, "lost: %s (request %s)\n", sent.guid.c_str(), id.c_str());
            }
            ++checked;
        }
    }
    state.counters["acknowledged"] = static_cast<double>(checked);
    state.counters["lost"] = static_cast<double>(lost);
    if (checked == 0)
        state.SkipWithError("no send was acknowledged");
    else if (lost != 0)
        state.SkipWithError("an acknowledged document is missing or changed");
}
BENCHMARK(BM_AcknowledgedSendsAreKept)->Iterations(1)->UseRealTime();

}  // namespace

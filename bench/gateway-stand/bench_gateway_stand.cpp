// Load on the gateway stand over loopback HTTP: every thread is one client
// with its own keep-alive connection. A request that is not answered 200
// stops the run with an error, so a reported rate is a rate without errors.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "gateway-stand/StandServer.h"
#include "gateway-stand/TokenHash.h"

namespace {

using namespace kordon::stand;

const char* kToken = "bench-token";
const char* kUserId = "0F6C8A1E-5B7D-4C3A-9E2F-1A2B3C4D5E6F";

std::string declaration() {
    std::ifstream in(
        std::filesystem::path(KORDON_SHARED_DIR) / "testdata/documents/goods-declaration-r055.xml",
        std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One stand for the whole program, with 200 documents already sent.
struct Stand {
    std::filesystem::path folder;
    std::unique_ptr<GatewayStand> stand;
    std::string document = declaration();
    std::atomic<long> sequence{0};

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
        httplib::Client client(stand->hostUrl());
        for (int i = 0; i < 200; ++i)
            send(client);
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
    int send(httplib::Client& client) {
        char guid[40];
        std::snprintf(guid, sizeof guid, "6A7B8C9D-0E1F-4A2B-8C3D-%012ld", ++sequence);
        auto r = client.Post(
            ("/ServiceISZL/ecd/v2/request/" + std::string(guid) + "?pto_id=06536").c_str(),
            headers(), document, "application/xml");
        return r ? r->status : -1;
    }
};

Stand& stand() {
    static Stand instance;
    return instance;
}

void BM_ListRequests(benchmark::State& state) {
    httplib::Client client(stand().stand->hostUrl());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(60, 0);
    for (auto _ : state) {
        auto r = client.Get("/ServiceISZL/ecd/v2/requests?offset=0&limit=20&reqDecisions=true",
                            Stand::headers());
        if (!r || r->status != 200) {
            state.SkipWithError("a list request failed");
            break;
        }
        benchmark::DoNotOptimize(r->body.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListRequests)->Threads(1)->Threads(8)->UseRealTime()->Iterations(2000);

void BM_SendDocuments(benchmark::State& state) {
    httplib::Client client(stand().stand->hostUrl());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(60, 0);
    for (auto _ : state) {
        if (int code = stand().send(client); code != 200) {
            std::fprintf(stderr, "send answered %d\n", code);
            state.SkipWithError("a send failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendDocuments)->Threads(1)->Threads(50)->UseRealTime()->Iterations(20);

}  // namespace

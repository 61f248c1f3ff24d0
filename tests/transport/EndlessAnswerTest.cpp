// A server whose answer never ends: the request transport stops at its
// answer limit, the download transport at its size, time and speed limits,
// each with a message that says which, and kordon-tool journal against such
// a gateway ends with that message, quickly and in little memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "LoopbackServer.h"
#include "TransportTestSupport.h"
#include "support/ProgramRun.h"
#include "transport/DownloadTransport.h"

namespace kordon::transport {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

// Every GET and POST is answered 200 with a body that never ends: `chunk`
// bytes at a time, `pause` between them.
void serveEndlessly(LoopbackServer& server, std::size_t chunk,
                    std::chrono::milliseconds pause = 0ms) {
    const auto handler = [chunk, pause](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/json", [chunk, pause](std::size_t, httplib::DataSink& sink) {
                const std::string bytes(chunk, ' ');
                if (pause > 0ms)
                    std::this_thread::sleep_for(pause);
                return sink.write(bytes.data(), bytes.size());  // false once the client left
            });
    };
    server.server().Get(R"(/.*)", handler);
    server.server().Post(R"(/.*)", handler);
    server.start();
}

TEST(EndlessAnswer, TheRequestTransportStopsAtItsAnswerLimit) {
    EXPECT_EQ(TransportOptions{}.answerLimit, std::size_t{64} << 20);
    testing::TransportBench bench;
    TransportOptions options;
    options.answerLimit = std::size_t{1} << 20;
    bench.transport.setOptions(options);
    LoopbackServer server;
    serveEndlessly(server, 64 * 1024);
    const auto start = std::chrono::steady_clock::now();
    const HttpAnswer answer =
        bench.transport.executeHttpMethod({server.url("/list"), "GET", {}, {}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(answer.ResultCode, kNoAnswerCode);
    EXPECT_EQ(answer.FailureCause, "Ответ сервера больше 1 МБ: приём прерван.");
    EXPECT_TRUE(answer.HTTP_Document.empty());
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(EndlessAnswer, TheDownloadTransportStopsAtItsSizeTimeAndSpeedLimits) {
    struct Case {
        const char* name;
        std::size_t chunk;
        std::chrono::milliseconds pause;
        std::function<void(TransportOptions&)> limit;
        std::string cause;
    };
    const Case cases[] = {
        {"an endless file", 64 * 1024, 0ms,
         [](TransportOptions& o) { o.downloadLimit = std::size_t{1} << 20; },
         "Ответ сервера больше 1 МБ: приём прерван."},
        {"a download that takes too long", 16 * 1024, 20ms,
         [](TransportOptions& o) {
             o.downloadLimit = std::size_t{1} << 30;
             o.downloadTimeout = 2s;
         },
         "Загрузка прервана: она идёт дольше 2 с."},
        {"a trickle", 1, 200ms,
         [](TransportOptions& o) {
             o.downloadLowSpeedLimit = 100;
             o.stallTimeout = 1s;
         },
         "Загрузка прервана: сервер передаёт меньше 100 байт в секунду дольше 1 с."},
    };
    EXPECT_EQ(TransportOptions{}.downloadLimit, std::size_t{8} << 20);
    EXPECT_EQ(TransportOptions{}.downloadTimeout, 300s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        testing::ManualClock clock{testing::localMoment(2026, 12, 16, 10, 30, 15)};
        testing::ScriptedPrompts prompts;
        std::vector<std::string> lines;
        TransportOptions options;
        c.limit(options);
        DownloadTransport transport(
            clock, prompts, {[&lines](const std::string& line) { lines.push_back(line); }, {}},
            options);
        LoopbackServer server;
        serveEndlessly(server, c.chunk, c.pause);
        const auto target = folder.write("hist.txt", "the version file of yesterday");
        const auto start = std::chrono::steady_clock::now();
        const THttpsResult file =
            transport.HTTPS_GetPageToFile(server.url("/hist.txt"), {}, target);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
        EXPECT_FALSE(file.Ok);
        EXPECT_EQ(file.Mess, c.cause);
        EXPECT_EQ(server.requestCount(), 1u) << "a stopped download is not tried again";
        EXPECT_EQ(testing::readFileBytes(target), "the version file of yesterday");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with(c.cause)) << lines.back();
        // The page operation tells the user which limit stopped it.
        const THttpsResult page = transport.HTTPS_GetPage(server.url("/page"), "GET", {});
        EXPECT_FALSE(page.Ok);
        EXPECT_EQ(prompts.lastMessage().text, c.cause + "\r\n" + server.url("/page"));
    }
}

// kordon-tool journal against a gateway whose list never ends: the program's
// own limit (64 MB) stops it with the message, within 30 s and under 300 MB.
TEST(EndlessAnswer, KordonToolJournalEndsWithTheMessage) {
    LoopbackServer server;
    serveEndlessly(server, 256 * 1024);
    testing::TemporaryFolder folder;
    const auto ini =
        folder.write("Shlagbaum.ini", "[OAIS]\r\nWEB_SERVICE_URL=" + server.url("/") +
                                          "\r\nTokenISZL=t\r\nUserIdServiceOAIS=u\r\n");
    // A sanitizer build keeps the blocks a program frees in a quarantine of
    // its own; without it what is measured is the program's use.
    ::setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 0);
    const auto start = std::chrono::steady_clock::now();
    const testing::ProgramRun run =
        testing::runProgram(KORDON_TOOL, {"journal", "--ini", ini.string()}, folder);
    const auto took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("Ответ сервера больше 64 МБ: приём прерван."), std::string::npos)
        << run.err;
    EXPECT_LT(took, 30s);
    EXPECT_LT(usage.ru_maxrss, 300 * 1024) << "kilobytes";
}

}  // namespace
}  // namespace kordon::transport

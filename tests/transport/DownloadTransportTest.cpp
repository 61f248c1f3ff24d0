/*
 * Runs DownloadTransport against servers on the loopback interface and checks results, retries,
 * redirects, proxy use and logging. A DownloadBench joins a transport to a manual clock, scripted
 * prompts and two callbacks that collect log lines and progress totals. A typical test registers
 * its handlers, starts the server, makes the request, then compares the THttpsResult with what the
 * server and the bench recorded. The tests that speak TLS build a second transport from the
 * bench's clock and prompts, because the trusted certificate has to be given when a transport is
 * constructed.
 */
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "TransportTestSupport.h"
#include "transport/DownloadTransport.h"

namespace kordon::transport {
namespace {

using testing::LoopbackServer;

// The transport is declared last because its initialiser uses the members above it; it is also
// destroyed first, while the lists its callbacks write to still exist. The callbacks hold the
// address of the bench, so a bench must stay where it was built and not be copied or moved.
struct DownloadBench {
    testing::TemporaryFolder folder;
    testing::ManualClock clock{testing::localMoment(2026, 12, 16, 10, 30, 15)};
    testing::ScriptedPrompts prompts;
    std::vector<std::string> lines;
    std::vector<std::uint64_t> progress;
    DownloadTransport transport{
        clock, prompts,
        DownloadObserver{[this](const std::string& line) { lines.push_back(line); },
                         [this](std::uint64_t total) { progress.push_back(total); }}};

    // Counts attempts by the log line that marks the start of an HTTP call. Tests compare it with
    // the server's request count, and where no server is listening it is the one count there is.
    size_t attemptLines() const {
        size_t count = 0;
        for (const auto& line : lines) {
            if (line.find("===========   HTTP.HTTPMethod(Method,URL); =============") !=
                std::string::npos)
                ++count;
        }
        return count;
    }
    // Joined into one string, the log can be searched with a single find and printed whole when a
    // check fails.
    std::string allLines() const {
        std::string out;
        for (const auto& line : lines)
            out += line + "\n";
        return out;
    }
};

// Answers of 500 and 503 are asked for again until three attempts are used up, while 404, 400 and
// 200 are final at once.
TEST(DownloadTransport, ServerErrorsAreTriedThreeTimesClientErrorsOnce) {
    struct Case {
        int code;
        size_t attempts;
    };
    for (const Case& c : {Case{503, 3}, Case{500, 3}, Case{404, 1}, Case{400, 1}, Case{200, 1}}) {
        // A new bench and server per case let both counters start at zero.
        DownloadBench bench;
        LoopbackServer server;
        server.server().Get("/page", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.code;
            res.set_content("answer " + std::to_string(c.code), "text/plain");
        });
        server.start();
        THttpsResult result = bench.transport.HTTPS_GetPage(server.url("/page"), "GET", {});
        EXPECT_EQ(server.requestCount(), c.attempts) << c.code;
        EXPECT_EQ(bench.attemptLines(), c.attempts) << c.code;
        // Ok says that an answer arrived, not that it was a good one: it is true even for a 503
        // that came three times, so callers must look at ResultCode. An error status alone shows
        // no message either.
        EXPECT_TRUE(result.Ok);
        EXPECT_EQ(result.ResultCode, c.code);
        // Only a 200 fills the document.
        EXPECT_EQ(result.HTTP_Document, c.code == 200 ? "answer 200\r\n" : "") << c.code;
        EXPECT_TRUE(bench.prompts.messageTexts().empty());
    }
}

TEST(DownloadTransport, FileOperationWritesTheBodyOfA404) {
    DownloadBench bench;
    LoopbackServer server;
    server.server().Get("/update.zip", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html>not here</html>", "text/html");
    });
    server.start();
    // The old content is 24 bytes and the new body 21, so overwriting without truncation would
    // leave the last three old bytes behind and the comparison below would fail.
    auto target = bench.folder.write("update.zip", "old content that must go");
    THttpsResult result =
        bench.transport.HTTPS_GetPageToFile(server.url("/update.zip"), {}, target);
    // The page call leaves its document empty on a 404, but the file call stores the error body in
    // the target. A caller must therefore check ResultCode before using the file.
    EXPECT_EQ(result.ResultCode, 404);
    EXPECT_EQ(testing::readFileBytes(target), "<html>not here</html>");
    // No file with the .part suffix may be left beside the target once the call is done.
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
    EXPECT_EQ(bench.lines.front(), "Вызов HTTPS_GetPage(URL, Proxy);");
}

TEST(DownloadTransport, PageCarriesLinesHeadersCharsetCookiesAndProgress) {
    DownloadBench bench;
    LoopbackServer server;
    server.server().Get("/version.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "visit=1; Path=/");
        // The body mixes a bare line feed, a CRLF pair and a last line without an ending. All
        // three lines must come out ending in CRLF, so the document is longer than what was sent.
        res.set_content("1.2.3\nnotes\r\nend", "text/plain; Charset=Windows-1251");
    });
    server.start();
    THttpsResult result = bench.transport.HTTPS_GetPage(server.url("/version.txt"), "GET", {});
    EXPECT_TRUE(result.Ok);
    EXPECT_EQ(result.ResultString, "OK");
    EXPECT_EQ(result.HTTP_Document, "1.2.3\r\nnotes\r\nend\r\n");
    // The charset is given in lower case although the header wrote it with capitals; HTTP_Headers
    // keeps the server's spelling.
    EXPECT_EQ(result.Charset, "windows-1251");
    // The cookie is reduced to its name and value, without attributes such as Path.
    EXPECT_EQ(result.Http_Cookies, "visit=1");
    EXPECT_NE(result.HTTP_Headers.find("Content-Type: text/plain; Charset=Windows-1251"),
              std::string::npos);
    EXPECT_EQ(result.Mess, "");
    // Socket events are logged and the progress total covers at least the body.
    std::string log = bench.allLines();
    for (const char* event :
         {"THookSocketReason = HR_ResolvingBegin value = 127.0.0.1",
          "THookSocketReason = HR_SocketCreate", "THookSocketReason = HR_Connect",
          "THookSocketReason = HR_WriteCount value = ",
          "THookSocketReason = HR_ReadCount value = "}) {
        EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
    }
    // The first 24 characters of the second log line are the bench clock's moment, down to
    // milliseconds, and a closing blank.
    EXPECT_EQ(bench.lines.at(1).substr(0, 24), "2026_12_16 10:30:15:000 ");
    // This must be an ASSERT: calling back() on an empty vector is undefined, so the test has to
    // stop here.
    ASSERT_FALSE(bench.progress.empty());
    // The body has 16 bytes, so a final total of 17 or more means that more than the body is
    // counted.
    EXPECT_GE(bench.progress.back(), 17u);
    EXPECT_EQ(progressLabel(bench.progress.back()),
              std::to_string(bench.progress.back()) + " bytes");
}

TEST(DownloadTransport, RedirectsUpdateTheResultAndTheLimitSetsMess) {
    DownloadBench bench;
    LoopbackServer server;
    server.server().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        // Hops 0 and 1 redirect to the next number and hop 2 answers, so the request passes
        // through two redirects.
        int hop = std::stoi(req.matches[1]);
        if (hop == 2) {
            res.set_content("arrived", "text/plain");
            return;
        }
        res.status = 301;
        res.set_header("Location", server.url("/hop/" + std::to_string(hop + 1)));
    });
    server.server().Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        // This Location is a bare path and the one above a full address, so both forms have to be
        // resolved.
        res.set_header("Location", "/loop");
    });
    server.start();
    THttpsResult result = bench.transport.HTTPS_GetPage(server.url("/hop/0"), "GET", {});
    EXPECT_EQ(result.ResultCode, 200);
    // RedirectURL holds the last address reached, not the first one redirected to.
    EXPECT_EQ(result.RedirectURL, server.url("/hop/2"));
    EXPECT_EQ(result.HTTP_Document, "arrived\r\n");

    result = bench.transport.HTTPS_GetPage(server.url("/loop"), "GET", {});
    // When the limit is reached the last 302 stays as the result, and Mess is what tells the
    // caller that the chain was given up.
    EXPECT_EQ(result.ResultCode, 302);
    EXPECT_EQ(result.Mess, "Превышен лимит редиректов");
    EXPECT_TRUE(bench.prompts.messageTexts().empty());  // no message box on this path
}

TEST(DownloadTransport, ARedirectFromHttpsToHttpIsRefusedWithMess) {
    DownloadBench bench;
    testing::TestCertificateAuthority authority(bench.folder.path() / "pki");
    auto files = authority.issueServerCertificate("loopback", {"localhost"}, {"127.0.0.1"});
    LoopbackServer plain;
    plain.server().Get("/update.zip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("unchecked code", "application/zip");
    });
    plain.start();
    // Two servers are needed: the HTTPS one sends the redirect, and the plain one shows by its
    // request count whether it was followed.
    LoopbackServer secure(files.certificate, files.privateKey);
    secure.server().Get("/update.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", plain.url("/update.zip"));
    });
    secure.start();
    TransportOptions options;
    // The server's certificate comes from the test's own authority, so the handshake succeeds only
    // if the transport is told to trust that authority.
    options.trustAnchorFile = authority.caFile();
    DownloadTransport transport(bench.clock, bench.prompts, {}, options);

    const auto file = bench.folder.path() / "update.zip";
    THttpsResult result = transport.HTTPS_GetPageToFile(secure.url("/update.zip"), {}, file);
    // A count of zero shows that the refusal comes before a request goes out, not merely that the
    // answer is thrown away.
    EXPECT_EQ(plain.requestCount(), 0u);
    EXPECT_EQ(result.ResultCode, 302);
    // The refused address appears in Mess, while RedirectURL stays empty because the redirect was
    // not followed.
    EXPECT_EQ(result.Mess, std::string(kInsecureRedirectMessage) + plain.url("/update.zip"));
    EXPECT_EQ(result.RedirectURL, "");
}

TEST(DownloadTransport, NoAnswerIsTriedThreeTimesAndShowsTheConnectionError) {
    DownloadBench bench;
    // Nothing listens on this port, so the connection itself fails and there is no status code to
    // judge by.
    std::string url = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort()) + "/file";
    THttpsResult result = bench.transport.HTTPS_GetPage(url, "GET", {});
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(bench.attemptLines(), 3u);
    // Three attempts lead to one message, so the user is not shown the same error for each retry.
    EXPECT_EQ(bench.prompts.messageTexts(),
              std::vector<std::string>{"Ошибка ! Не могу подключиться к сайту !\r\n" + url +
                                       "\r\nПроверьте настройки подключения к интернету."});
    EXPECT_NE(bench.allLines().find("THookSocketReason = HR_Error   LastErrorDesc = <'"),
              std::string::npos);

    // The file operation leaves an existing file alone when nothing came.
    auto target = bench.folder.write("keep.bin", "kept");
    bench.transport.HTTPS_GetPageToFile(url, {}, target);
    EXPECT_EQ(testing::readFileBytes(target), "kept");
}

TEST(DownloadTransport, GoesThroughAForwardProxyWithBasicAuthentication) {
    DownloadBench bench;
    LoopbackServer server;
    server.server().Get("/through", [](const httplib::Request& req, httplib::Response& res) {
        // The origin echoes the proxy header it received, so credentials passed on by the proxy
        // would show up in the document.
        res.set_content(
            "via proxy; auth seen by origin: " + req.get_header_value("Proxy-Authorization"),
            "text/plain");
    });
    server.start();
    testing::ForwardProxy proxy(bench.folder.path() / "proxy", "declarant", "Pr0xy-Pa55");
    TProxy settings{"127.0.0.1", std::to_string(proxy.port()), "declarant", "Pr0xy-Pa55"};

    THttpsResult result = bench.transport.HTTPS_GetPage(server.url("/through"), "GET", settings);
    EXPECT_EQ(result.ResultCode, 200) << proxy.logText();
    // The proxy consumed the credentials; the origin never saw them.
    EXPECT_EQ(result.HTTP_Document, "via proxy; auth seen by origin: \r\n");
    EXPECT_EQ(server.requestCount(), 1u);
    // The logged port must be the proxy's and not the server's, which shows where the socket was
    // really opened.
    EXPECT_NE(bench.allLines().find("HR_Connect value = 127.0.0.1 (127.0.0.1) port " +
                                    std::to_string(proxy.port())),
              std::string::npos)
        << bench.allLines();

    TProxy wrongPassword = settings;
    wrongPassword.ProxyPass = "wrong";
    result = bench.transport.HTTPS_GetPage(server.url("/through"), "GET", wrongPassword);
    // tinyproxy refuses with 401 rather than 407; either way the origin is not reached.
    EXPECT_TRUE(result.ResultCode == 407 || result.ResultCode == 401) << result.ResultCode;
    // The count is still 1 from the first call, so the refused request never reached the origin.
    EXPECT_EQ(server.requestCount(), 1u);

    // The bench's log covers both calls, including the one with the right password, which must not
    // be written there.
    EXPECT_EQ(bench.allLines().find("Pr0xy-Pa55"), std::string::npos);
}

TEST(DownloadTransport, TlsThroughTheProxyTunnel) {
    DownloadBench bench;
    testing::TestCertificateAuthority authority(bench.folder.path() / "pki");
    auto files = authority.issueServerCertificate("update-site", {"localhost"}, {"127.0.0.1"});
    LoopbackServer server(files.certificate, files.privateKey);
    server.server().Get("/notes", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("tls", "text/plain");
    });
    server.start();
    testing::ForwardProxy proxy(bench.folder.path() / "proxy", "u", "p");
    TransportOptions options;
    options.trustAnchorFile = authority.caFile();
    DownloadTransport transport(bench.clock, bench.prompts, {}, options);
    // An https address behind a proxy goes through a CONNECT tunnel, so the certificate checked is
    // still the origin's. It was issued for localhost, the host name used here.
    THttpsResult result =
        transport.HTTPS_GetPage(server.url("/notes", "localhost"), "GET",
                                {"127.0.0.1", std::to_string(proxy.port()), "u", "p"});
    EXPECT_EQ(result.ResultCode, 200) << proxy.logText();
    EXPECT_EQ(result.HTTP_Document, "tls\r\n");

    // A refused tunnel is the proxy's answer, tried once like any 4xx.
    result = transport.HTTPS_GetPage(server.url("/notes", "localhost"), "GET",
                                     {"127.0.0.1", std::to_string(proxy.port()), "u", "wrong"});
    // Ok is true because the proxy did answer. The origin's count below stays at 1 from the
    // successful call.
    EXPECT_TRUE(result.Ok);
    EXPECT_TRUE(result.ResultCode == 407 || result.ResultCode == 401) << result.ResultCode;
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(DownloadTransport, HeadAsksForHeadersOnly) {
    DownloadBench bench;
    LoopbackServer server;
    // A GET handler is enough, since httplib serves HEAD requests from it too and leaves out the
    // body.
    server.server().Get("/big.zip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'z'), "application/zip");
    });
    server.start();
    THttpsResult result = bench.transport.HTTPS_GetPage(server.url("/big.zip"), "HEAD", {});
    EXPECT_EQ(result.ResultCode, 200);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
    EXPECT_EQ(result.HTTP_Document, "");
    // The length header still announces 5000 bytes although the document is empty, so a caller can
    // learn the size without a download.
    EXPECT_NE(result.HTTP_Headers.find("Content-Length: 5000"), std::string::npos);
}

TEST(DownloadTransport, TextRules) {
    EXPECT_EQ(hookSocketReasonName(0), "HR_ResolvingBegin");
    EXPECT_EQ(hookSocketReasonName(12), "HR_Wait");
    // Numbers outside the table, above or below it, give a placeholder instead of failing.
    EXPECT_EQ(hookSocketReasonName(14), "???");
    EXPECT_EQ(hookSocketReasonName(-1), "???");
    struct CharsetCase {
        std::vector<std::string> headers;
        std::string charset;
    };
    // The rows fix a loose rule: a header counts if it contains content-type anywhere, in any
    // letter case, and the text after its equals sign is taken in lower case. The last such header
    // wins even when it names no charset, so KOI8-R in the second row is replaced by nothing.
    const CharsetCase cases[] = {
        {{"Content-Type: text/html; charset=UTF-8"}, "utf-8"},
        {{"content-type: text/html; charset=KOI8-R", "X-Other: a=b", "CONTENT-TYPE: text/plain"},
         ""},
        {{"Content-Type: text/plain; charset=a", "Content-Type: text/plain; charset=B"}, "b"},
        {{"X-Content-Type-Options: nosniff=1"}, "1"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(charsetOf(c.headers), c.charset);
    EXPECT_EQ(bodyAsTextLines(""), "");
    // A line feed, a carriage return and a CRLF pair each end one line. The blank line between c
    // and d is kept, and d gains an ending it did not have; empty input above stays empty.
    EXPECT_EQ(bodyAsTextLines("a\nb\rc\r\n\r\nd"), "a\r\nb\r\nc\r\n\r\nd\r\n");
}

}  // namespace
}  // namespace kordon::transport

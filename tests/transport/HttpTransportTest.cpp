#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "LoopbackServer.h"
#include "TransportTestSupport.h"
#include "base/TextCodec.h"

namespace kordon::transport {
namespace {

using testing::LoopbackServer;
using testing::RawLoopbackServer;
using testing::TransportBench;

constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

HttpRequest get(const std::string& url, std::vector<std::string> header = {}) {
    return HttpRequest{url, "GET", std::move(header), {}};
}

TEST(HttpTransport, PostSendsTheFileBytesUnchangedAndAnEmptyFileAsAnEmptyBody) {
    TransportBench bench;
    LoopbackServer server;
    server.server().Post("/upload", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.start();
    static const char raw[] = "line1\r\nline2\n\0\xFF\xD0\x90 end  ";
    const std::string binary(raw, sizeof raw - 1);
    for (const std::string& body : {std::string(), binary}) {
        HttpAnswer answer =
            bench.transport.executeHttpMethod({server.url("/upload"),
                                               "POST",
                                               {"Content-Type: application/xml; charset=UTF-8"},
                                               bench.bodyFile(body)});
        EXPECT_EQ(answer.ResultCode, 200);
        auto seen = server.requests().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body, body);
        EXPECT_EQ(seen.header("Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(seen.headerCount("Content-Type"), 1u);
        EXPECT_EQ(seen.header("Content-Type"), "application/xml; charset=UTF-8");
    }
}

TEST(HttpTransport, PostWithoutContentTypeCarriesTheClientsOwn) {
    TransportBench bench;
    RawLoopbackServer server([](const std::string&) { return std::string(kOk); });
    bench.transport.executeHttpMethod(
        {server.url("/"), "POST", {"Accept:application/json"}, bench.bodyFile("x")});
    auto parts = testing::splitRawRequest(server.rawRequests().at(0));
    EXPECT_EQ(parts.requestLine, "POST / HTTP/1.1");
    EXPECT_NE(std::find(parts.headerLines.begin(), parts.headerLines.end(),
                        "Content-Type: text/plain; charset=UTF-8"),
              parts.headerLines.end());
    EXPECT_EQ(parts.body, "x");
}

TEST(HttpTransport, HeaderLinesGoOutUnchangedInOrderAndEmptyOnesAreDropped) {
    TransportBench bench;
    RawLoopbackServer server([](const std::string&) { return std::string(kOk); });
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> expected;  // the caller's lines as they must arrive, in order
    };
    const Case cases[] = {
        {{"Accept:application/json", "", "NoColonHere", "X-Trailing:  two blanks", "UserId: 42"},
         {"Accept:application/json", "NoColonHere", "X-Trailing:  two blanks", "UserId: 42"}},
        {{"OnlyLineWithoutColon"}, {"OnlyLineWithoutColon"}},
        {{"X-First: 1", "last line without colon"}, {"X-First: 1", "last line without colon"}},
    };
    for (const auto& c : cases) {
        size_t before = server.rawRequests().size();
        HttpAnswer answer = bench.transport.executeHttpMethod(get(server.url("/h"), c.lines));
        ASSERT_EQ(answer.ResultCode, 200);
        auto parts = testing::splitRawRequest(server.rawRequests().at(before));
        std::vector<std::string> callerLines;
        for (const auto& line : parts.headerLines) {
            for (const auto& wanted : c.expected) {
                if (line == wanted)
                    callerLines.push_back(line);
            }
        }
        EXPECT_EQ(callerLines, c.expected);
        for (const auto& line : parts.headerLines)
            EXPECT_FALSE(line.empty());
        // No body on a GET.
        EXPECT_EQ(parts.body, "");
    }
}

TEST(HttpTransport, PostAnsweredWith303IsPostedAgainWithTheSameBodyAndHeaders) {
    TransportBench bench;
    LoopbackServer server;
    server.server().Post("/first", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 303;
        res.set_header("Location", server.url("/second"));
    });
    server.server().Post("/second", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("done", "text/plain");
    });
    server.start();
    HttpAnswer answer =
        bench.transport.executeHttpMethod({server.url("/first"),
                                           "POST",
                                           {"X-Mark: kept", "Content-Type: application/xml"},
                                           bench.bodyFile("<doc/>")});
    EXPECT_EQ(answer.ResultCode, 200);
    EXPECT_EQ(answer.HTTP_DocumentCoding, "done");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].path, "/second");
    EXPECT_EQ(seen[1].body, "<doc/>");
    EXPECT_EQ(seen[1].header("X-Mark"), "kept");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/xml");
}

TEST(HttpTransport, CookiesOfARedirectingAnswerAreNotSentToTheTarget) {
    TransportBench bench;
    LoopbackServer server;
    server.server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Set-Cookie", "session=secret-cookie; Path=/");
        res.set_header("Location", "/home");  // relative: taken against the current URL
    });
    server.server().Get("/home", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "final=1; Path=/; HttpOnly");
        res.set_header("Set-Cookie", "theme=dark");
        res.set_content("home", "text/plain");
    });
    server.start();
    HttpAnswer answer = bench.transport.executeHttpMethod(get(server.url("/login")));
    ASSERT_EQ(answer.ResultCode, 200);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].path, "/home");
    EXPECT_EQ(seen[1].headerCount("Cookie"), 0u);
    EXPECT_EQ(answer.Http_Cookies, "final=1\r\ntheme=dark");
    EXPECT_EQ(answer.NewURL, "");
}

TEST(HttpTransport, ElevenRedirectsFollowTenShowTheMessageAndReturnTheEleventh) {
    TransportBench bench;
    LoopbackServer server;
    server.server().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        int next = std::stoi(req.matches[1]) + 1;
        res.status = 302;
        res.set_header("Location", server.url("/hop/" + std::to_string(next)));
        res.set_content("hop " + std::to_string(next - 1), "text/plain");
    });
    server.start();
    HttpAnswer answer = bench.transport.executeHttpMethod(get(server.url("/hop/0")));
    EXPECT_EQ(server.requestCount(), 11u);
    EXPECT_EQ(answer.ResultCode, 302);
    EXPECT_EQ(answer.HTTP_DocumentCoding, "hop 10");
    EXPECT_EQ(answer.NewURL, server.url("/hop/11"));
    EXPECT_EQ(bench.prompts.messageTexts(), std::vector<std::string>{"Превышен лимит редиректов"});
}

TEST(HttpTransport, LocationNameMatchesInAnyCaseAndAMissingOneFailsLikeALostConnection) {
    TransportBench bench;
    RawLoopbackServer server([&](const std::string& raw) -> std::string {
        if (raw.rfind("GET /start ", 0) == 0) {
            return "HTTP/1.1 307 Temporary Redirect\r\nLOCATION: /end\r\nContent-Length: 0\r\n\r\n";
        }
        return "HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n";
    });
    HttpAnswer answer = bench.transport.executeHttpMethod(get(server.url("/start")));
    ASSERT_EQ(server.rawRequests().size(), 2u);
    EXPECT_EQ(server.rawRequests()[1].rfind("GET /end ", 0), 0u);
    // The 301 without a location sends to an empty URL, which fails.
    EXPECT_EQ(answer.ResultCode, 500);
    EXPECT_TRUE(bench.prompts.messageTexts().empty());
}

TEST(HttpTransport, EleventhRedirectWithoutLocationLineShowsBothMessages) {
    TransportBench bench;
    int hops = 0;
    RawLoopbackServer server([&](const std::string&) -> std::string {
        ++hops;
        if (hops <= 10)
            return "HTTP/1.1 302 Found\r\nlocation: /next\r\nContent-Length: 0\r\n\r\n";
        // "location:" without the blank after the colon is no "Location: " line.
        return "HTTP/1.1 302 Found\r\nlocation:/next\r\nContent-Length: 0\r\n\r\n";
    });
    HttpAnswer answer = bench.transport.executeHttpMethod(get(server.url("/start")));
    EXPECT_EQ(hops, 11);
    EXPECT_EQ(answer.ResultCode, 302);
    EXPECT_EQ(answer.NewURL, "");
    EXPECT_EQ(bench.prompts.messageTexts(),
              (std::vector<std::string>{"Превышен лимит редиректов",
                                        "В заголовке не найдена ссылка для редиректа"}));
}

TEST(HttpTransport, LogHasNoEntryFor200AndThreeFor201And404AndALostConnection) {
    TransportBench bench;
    LoopbackServer server;
    server.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("fine", "text/plain");
    });
    server.server().Get("/created", [](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_content("создано", "text/plain; charset=UTF-8");
    });
    server.start();
    RawLoopbackServer dropping([](const std::string&) { return std::string(); });

    bench.transport.executeHttpMethod(get(server.url("/ok")));
    EXPECT_FALSE(std::filesystem::exists(bench.log.file()));

    struct Case {
        std::string url;
        int code;
        std::string body;
        bool libraryText;  // no answer: the library's words follow on a line of their own
    };
    const Case cases[] = {{server.url("/created"), 201, "создано", false},
                          {server.url("/missing"), 404, "", false},
                          {dropping.url("/gone"), 500, "", true}};
    size_t entries = 4;  // the header block of a new file
    for (const auto& c : cases) {
        HttpAnswer answer = bench.transport.executeHttpMethod(get(c.url));
        EXPECT_EQ(answer.ResultCode, c.code);
        auto lines = bench.logLines();
        // Three entries, the last on two lines (three with the library's words).
        const size_t added = c.libraryText ? 5 : 4;
        ASSERT_EQ(lines.size(), entries + added) << c.url;
        const std::string stamp = "16122026 10:30:15: ";
        EXPECT_EQ(lines[entries], stamp + std::string(kLogSeparator));
        // The file is in Windows-1251.
        EXPECT_EQ(lines[entries + 1], stamp + utf8ToWindows1251("Запрос: " + c.url));
        EXPECT_EQ(lines[entries + 2],
                  stamp + utf8ToWindows1251("Ответ: Resultcode: " + std::to_string(c.code)));
        EXPECT_EQ(lines[entries + 3], utf8ToWindows1251("HTTPSend_DocumentCoding: " + c.body));
        if (c.libraryText) {
            EXPECT_EQ(lines[entries + 4], utf8ToWindows1251(std::string(kConnectionFailurePrefix) +
                                                            answer.FailureText));
            EXPECT_FALSE(answer.FailureText.empty());
        }
        entries += added;
    }
}

// A link planted at the log's place: the exchanges go on, the log is not
// written through it, and the user is told once.
TEST(HttpTransport, ALogThatCannotBeWrittenIsToldOnceAndTheExchangeGoesOn) {
    TransportBench bench;
    testing::TemporaryFolder elsewhere;
    const std::filesystem::path target = elsewhere.write("notes.txt", "mine");
    std::filesystem::create_directories(bench.log.file().parent_path());
    std::filesystem::create_symlink(target, bench.log.file());
    LoopbackServer server;
    server.start();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(bench.transport.executeHttpMethod(get(server.url("/missing"))).ResultCode, 404);
    EXPECT_EQ(bench.prompts.messageTexts(),
              std::vector<std::string>{"Журнал " + bench.log.file().string() +
                                       " не записан: на его месте символическая ссылка, запись "
                                       "через неё не выполняется"});
    EXPECT_EQ(testing::readFileBytes(target), "mine");
}

TEST(HttpTransport, LostConnectionGives500WithEmptyReasonAndBody) {
    TransportBench bench;
    RawLoopbackServer halfAnswer([](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    });
    HttpAnswer answer = bench.transport.executeHttpMethod(get(halfAnswer.url("/")));
    EXPECT_EQ(answer.ResultCode, 500);
    EXPECT_EQ(answer.ResultString, "");
    EXPECT_EQ(answer.HTTP_Document, "");
    EXPECT_TRUE(answer.HTTP_Headers.empty());

    // Nobody listening.
    int port = testing::freeLoopbackPort();
    answer =
        bench.transport.executeHttpMethod(get("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_EQ(answer.ResultCode, 500);
}

TEST(HttpTransport, SilentServerGives500AfterTheRequestTimeOut) {
    TransportBench bench;
    TransportOptions options;
    options.requestTimeout = std::chrono::seconds(1);
    bench.transport.setOptions(options);
    RawLoopbackServer silent([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return std::string();
    });
    HttpAnswer answer = bench.transport.executeHttpMethod(get(silent.url("/")));
    EXPECT_EQ(answer.ResultCode, 500);
}

TEST(HttpTransport, BodyThatIsNotUtf8DecodesToEmptyTextAndKeepsItsBytes) {
    TransportBench bench;
    const std::string cp1251 = utf8ToWindows1251("Привет, таможня");
    const std::string cutOff = std::string("ok \xD0", 4);
    LoopbackServer server;
    server.server().Get("/cp1251", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(cp1251, "text/plain; charset=windows-1251");
    });
    server.server().Get("/cut", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(cutOff, "text/plain");
    });
    server.server().Get("/utf8", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("Привет", "text/plain");
    });
    server.start();
    struct Case {
        std::string path;
        std::string raw;
        std::string decoded;
    };
    for (const Case& c : {Case{"/cp1251", cp1251, ""}, Case{"/cut", cutOff, ""},
                          Case{"/utf8", "Привет", "Привет"}}) {
        HttpAnswer answer = bench.transport.executeHttpMethod(get(server.url(c.path)));
        EXPECT_EQ(answer.HTTP_Document, c.raw) << c.path;
        EXPECT_EQ(answer.HTTP_DocumentCoding, c.decoded) << c.path;
    }
}

TEST(HttpTransport, AnswerFieldsAndLastExchangeAreKept) {
    TransportBench bench;
    LoopbackServer server;
    server.server().Get("/teapot", [](const httplib::Request&, httplib::Response& res) {
        res.status = 418;
        res.set_header("X-Answer", "yes");
        res.set_content("short and stout", "text/plain");
    });
    server.start();
    HttpAnswer answer = bench.transport.executeHttpMethod(
        get(server.url("/teapot"), {"Authorization: Bearer tok-123", "UserId: 7"}));
    EXPECT_EQ(answer.ResultCode, 418);
    EXPECT_EQ(answer.ResultString, "I'm a teapot");
    EXPECT_NE(std::find(answer.HTTP_Headers.begin(), answer.HTTP_Headers.end(), "X-Answer: yes"),
              answer.HTTP_Headers.end());
    EXPECT_EQ(bench.transport.lastAnswer().HTTP_Document, "short and stout");
    EXPECT_EQ(bench.transport.lastRequest().URL, server.url("/teapot"));
    EXPECT_EQ(bench.transport.lastRequest().Header,
              (std::vector<std::string>{"Authorization: Bearer ***", "UserId: 7"}));
}

TEST(HttpTransport, UnreadableBodyFileStopsBeforeAnythingIsSent) {
    TransportBench bench;
    RawLoopbackServer server([](const std::string&) { return std::string(kOk); });
    EXPECT_THROW(
        bench.transport.executeHttpMethod(
            {server.url("/"), "POST", {}, bench.install.folder().file("no-such-file.xml")}),
        HttpBodyFileError);
    EXPECT_THROW(bench.transport.executeHttpMethod(
                     {server.url("/"), "POST", {}, bench.install.folder().path()}),
                 HttpBodyFileError);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(server.rawRequests().empty());
}

TEST(HttpTransport, TokensAndProxyCredentialsNeverReachTheLog) {
    TransportBench bench;
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LXRva2Vu.sig";
    LoopbackServer server;
    // A server that echoes what it was sent: every credential comes back in the body.
    server.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 401;
        res.set_content(
            "Authorization: " + req.get_header_value("Authorization") +
                "\nProxy-Authorization: " + req.get_header_value("Proxy-Authorization") + "\nraw " +
                req.get_header_value("X-Raw"),
            "text/plain");
    });
    server.start();
    bench.transport.executeHttpMethod(
        get(server.url("/echo?via=http://user:pa55word@proxy.local/"),
            {"Authorization: Bearer " + token,
             "Proxy-Authorization: Basic dXNlcjpwYTU1d29yZA==", "X-Raw: " + token}));
    std::string log = bench.logBytes();
    EXPECT_EQ(log.find(token), std::string::npos) << log;
    EXPECT_EQ(log.find("pa55word"), std::string::npos) << log;
    EXPECT_EQ(log.find("dXNlcjpwYTU1d29yZA=="), std::string::npos) << log;
    EXPECT_NE(log.find("Authorization: Bearer ***"), std::string::npos) << log;
    EXPECT_NE(log.find("Proxy-Authorization: Basic ***"), std::string::npos) << log;
    EXPECT_NE(log.find("http://user:***@proxy.local/"), std::string::npos) << log;
}

TEST(HttpTransport, TlsChecksChainAndHostName) {
    TransportBench bench;
    testing::TestCertificateAuthority authority(bench.install.folder().path() / "pki");
    auto good = authority.issueServerCertificate("loopback", {"localhost"}, {"127.0.0.1"});
    LoopbackServer server(good.certificate, good.privateKey);
    server.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    server.start();

    // Not trusted: the test CA is not among the system's anchors.
    EXPECT_EQ(bench.transport.executeHttpMethod(get(server.url("/secure"))).ResultCode, 500);

    TransportOptions options;
    options.trustAnchorFile = authority.caFile();
    bench.transport.setOptions(options);
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        HttpAnswer answer = bench.transport.executeHttpMethod(get(server.url("/secure", host)));
        EXPECT_EQ(answer.ResultCode, 200) << host;
        EXPECT_EQ(answer.HTTP_DocumentCoding, "secure");
    }

    // Trusted chain, wrong name.
    auto otherName = authority.issueServerCertificate("elsewhere", {"gateway.example"}, {});
    LoopbackServer wrongName(otherName.certificate, otherName.privateKey);
    wrongName.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    wrongName.start();
    HttpAnswer answer =
        bench.transport.executeHttpMethod(get(wrongName.url("/secure", "localhost")));
    EXPECT_EQ(answer.ResultCode, 500);
    EXPECT_EQ(answer.HTTP_Document, "");
}

TEST(HttpTransport, TlsFailuresTellTheirCauseApartFromAnUnreachableHost) {
    TransportBench bench;
    testing::TestCertificateAuthority authority(bench.install.folder().path() / "pki");
    auto good = authority.issueServerCertificate("loopback", {"localhost"}, {"127.0.0.1"});
    LoopbackServer server(good.certificate, good.privateKey);
    server.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    server.start();
    auto otherName = authority.issueServerCertificate("elsewhere", {"gateway.example"}, {});
    LoopbackServer wrongName(otherName.certificate, otherName.privateKey);
    wrongName.start();
    const std::string nobody =
        "https://127.0.0.1:" + std::to_string(testing::freeLoopbackPort()) + "/secure";

    struct Case {
        const char* name;
        std::filesystem::path trustFile;
        std::string url;
        const char* cause;
        const char* libraryWords;  // part of the library's own text, in the log
    };
    const Case cases[] = {
        {"untrusted", {}, server.url("/secure"), "издатель не входит в доверенные", "certificate"},
        {"wrong name", authority.caFile(), wrongName.url("/secure", "localhost"),
         "Имя сервера не совпадает", "localhost"},
        {"missing trust file", bench.install.folder().path() / "no-such.pem", server.url("/secure"),
         "файл доверенных сертификатов", ""},
        {"nobody listening", authority.caFile(), nobody, "Сервер не принимает соединение", ""},
    };
    std::set<std::string> causes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransportOptions options;
        options.trustAnchorFile = c.trustFile;
        bench.transport.setOptions(options);
        HttpAnswer answer = bench.transport.executeHttpMethod(get(c.url));
        EXPECT_EQ(answer.ResultCode, 500);
        EXPECT_NE(answer.FailureCause.find(c.cause), std::string::npos) << answer.FailureCause;
        EXPECT_NE(answer.FailureText.find(c.libraryWords), std::string::npos) << answer.FailureText;
        causes.insert(answer.FailureCause);
        // The library's text is in the log.
        EXPECT_NE(bench.logBytes().find(utf8ToWindows1251(std::string(kConnectionFailurePrefix) +
                                                          answer.FailureText)),
                  std::string::npos);
    }
    EXPECT_EQ(causes.size(), std::size(cases));
}

TEST(HttpTransport, RedirectsToAnotherHostOrPortLeaveTheCredentialsBehind) {
    TransportBench bench;
    LoopbackServer target;
    target.server().Post("/landing", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("landed", "text/plain");
    });
    target.server().Get("/landing", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("landed", "text/plain");
    });
    target.start();
    LoopbackServer gateway;
    gateway.server().Post("/same", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "/landing");
    });
    gateway.server().Post("/landing", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("landed here", "text/plain");
    });
    gateway.server().Post("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 303;
        res.set_header("Location", target.url("/landing"));
    });
    gateway.server().Get("/other-name", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", gateway.url("/back", "localhost"));
    });
    gateway.server().Get("/back", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", gateway.url("/end"));  // the first host again
    });
    gateway.server().Get("/end", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("end", "text/plain");
    });
    gateway.start();
    const std::vector<std::string> lines = {"Authorization: Bearer secret-token", "UserId: 42",
                                            "X-Mark: kept"};

    // Same host and port: everything goes along.
    HttpAnswer answer = bench.transport.executeHttpMethod(
        {gateway.url("/same"), "POST", lines, bench.bodyFile("<doc/>")});
    ASSERT_EQ(answer.ResultCode, 200);
    auto seen = gateway.requests().back();
    EXPECT_EQ(seen.path, "/landing");
    EXPECT_EQ(seen.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(seen.header("UserId"), "42");

    // Another port: the document follows the 303 as the Part has it, the
    // token and user id do not.
    answer = bench.transport.executeHttpMethod(
        {gateway.url("/elsewhere"), "POST", lines, bench.bodyFile("<doc/>")});
    ASSERT_EQ(answer.ResultCode, 200);
    ASSERT_EQ(target.requestCount(), 1u);
    seen = target.requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "<doc/>");
    EXPECT_EQ(seen.header("X-Mark"), "kept");
    EXPECT_EQ(seen.headerCount("Authorization"), 0u);
    EXPECT_EQ(seen.headerCount("UserId"), 0u);

    // Another host name on the same port, then back: once left behind, the
    // credentials stay behind.
    answer = bench.transport.executeHttpMethod(get(gateway.url("/other-name"), lines));
    ASSERT_EQ(answer.ResultCode, 200);
    auto all = gateway.requests();
    ASSERT_GE(all.size(), 3u);
    for (size_t i = all.size() - 2; i < all.size(); ++i) {
        EXPECT_EQ(all[i].headerCount("Authorization"), 0u) << all[i].path;
        EXPECT_EQ(all[i].headerCount("UserId"), 0u) << all[i].path;
        EXPECT_EQ(all[i].header("X-Mark"), "kept") << all[i].path;
    }
    EXPECT_TRUE(bench.prompts.messageTexts().empty());
}

TEST(HttpTransport, ARedirectFromHttpsToHttpIsRefused) {
    TransportBench bench;
    testing::TestCertificateAuthority authority(bench.install.folder().path() / "pki");
    auto files = authority.issueServerCertificate("loopback", {"localhost"}, {"127.0.0.1"});
    LoopbackServer plain;
    plain.server().Post("/collect", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("got it", "text/plain");
    });
    plain.start();
    LoopbackServer secure(files.certificate, files.privateKey);
    secure.server().Post("/send", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", plain.url("/collect"));
    });
    secure.start();
    TransportOptions options;
    options.trustAnchorFile = authority.caFile();
    bench.transport.setOptions(options);

    HttpAnswer answer = bench.transport.executeHttpMethod({secure.url("/send"),
                                                           "POST",
                                                           {"Authorization: Bearer secret-token"},
                                                           bench.bodyFile("<signed/>")});
    EXPECT_EQ(plain.requestCount(), 0u);
    EXPECT_EQ(answer.ResultCode, 302);
    const std::string message = std::string(kInsecureRedirectMessage) + plain.url("/collect");
    EXPECT_EQ(bench.prompts.messageTexts(), std::vector<std::string>{message});
    EXPECT_EQ(bench.prompts.lastMessage().icon, PromptIcon::Error);
    EXPECT_EQ(answer.FailureCause, message);
}

TEST(HttpTransport, UsesNoProxyEvenWhenTheEnvironmentNamesOne) {
    TransportBench bench;
    LoopbackServer server;
    server.server().Get("/direct", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("direct", "text/plain");
    });
    server.start();
    // A proxy that is not there: going through it would fail.
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
    setenv("http_proxy", deadProxy.c_str(), 1);
    setenv("ALL_PROXY", deadProxy.c_str(), 1);
    HttpAnswer answer = bench.transport.executeHttpMethod(get(server.url("/direct")));
    unsetenv("http_proxy");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(answer.ResultCode, 200);
    EXPECT_EQ(answer.HTTP_DocumentCoding, "direct");
}

TEST(HttpTransport, TransportOptionsComeFromTheSettingsFile) {
    IniFile ini = IniFile::parse(
        "[TRANSPORT]\r\nConnectTimeout=5\r\nRequestTimeout=300\r\nStallTimeout="
        "0\r\nTrustAnchorFile=tunnel-ca.pem\r\n");
    TransportOptions options = readTransportOptions(ini, "/opt/kordon");
    EXPECT_EQ(options.connectTimeout, std::chrono::seconds(5));
    EXPECT_EQ(options.requestTimeout, std::chrono::seconds(300));
    EXPECT_EQ(options.stallTimeout, TransportOptions{}.stallTimeout);
    EXPECT_EQ(options.trustAnchorFile, std::filesystem::path("/opt/kordon/tunnel-ca.pem"));
    EXPECT_TRUE(readTransportOptions(IniFile{}, "/opt/kordon").trustAnchorFile.empty());
}

}  // namespace
}  // namespace kordon::transport

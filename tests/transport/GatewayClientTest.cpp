/*
 * Fixes the texts and the wire format of the gateway code: encoded query values, messages made
 * from answer codes and error bodies, endpoint addresses and header lines. Much of it is tables of
 * input and expected output, compared in memory. The two GatewayClient tests go through a whole
 * send instead: one lets a RawLoopbackServer record the request as it arrived, the other makes the
 * send fail, and in both the hooks record the order in which they are called.
 */
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "TransportTestSupport.h"
#include "transport/GatewayClient.h"

namespace kordon::transport {
namespace {

using testing::RawLoopbackServer;

TEST(EncodeQueryValue, EightRulesInOrder) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // A character is kept, written as percent-encoded UTF-8 bytes, or dropped. A blank becomes a
    // plus and a real plus becomes %2B, so the two stay distinct, while a percent sign is dropped
    // and 50% gives 50. In the row for №5 the sign is the bytes E2 84 96 and the final 5 is the
    // plain digit. The literal with \xFF is split because the b after it would be read as another
    // hex digit.
    const Case cases[] = {
        {"BY/201219/000641336", "BY%2F201219%2F000641336"},
        {"а б", "%D0%B0+%D0%B1"},
        {"№5", "%E2%84%965"},
        {"50%", "50"},
        {"АЯЁё", "%D0%90%D0%AF%D0%81%D1%91"},
        {";,/?:@&=+$!*()'#", "%3B%2C%2F%3F%3A%40%26%3D%2B%24%21%2A%28%29%27%23"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"[\\]^`", "%5B%5C%5D%5E%60"},
        {"\"<>{|}\t\x01", ""},
        {"ЎўІі", ""},        // other two-byte letters are left out
        {"€", "%E2%82%AC"},  // any three-byte character is written out
        {"😀x", "x"},         // four-byte characters are left out
        {std::string("a\xFF"
                     "b",
                     3),
         "ab"},  // a byte that is not UTF-8 is left out
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeQueryValue(c.text), c.encoded) << c.text;
}

TEST(GatewayAnswerMessage, CodeTable) {
    struct Case {
        std::string code;
        std::string answer;
        std::string message;
    };
    // The general text for a 500 whose body explains nothing; the last four rows of the table
    // expect it.
    const std::string tunnel =
        "ОШИБКА 500 ПРИ ВЫПОЛНЕНИИ ЗАПРОСА. \r\n\r\n ЗАПУЩЕНА ЛИ ПРОГРАММА GSECTLS?\r\n ПРОВЕРЬТЕ "
        "НАСТРОЙКИ "
        "ПРОГРАММЫ GSECTLS\r\n   (код 0)";
    // Known codes have fixed texts, and unknown ones, even abc, come back unchanged. For 500 the
    // body decides: a SOAP fault is shown as it is after the code, and a JSON object with errId
    // and errDescr gives the description in capitals, Cyrillic included, with its number. HTML, an
    // empty body, an object without errId and an array fall back to the general text.
    const Case cases[] = {
        {"200", "", "OK - успешный запрос"},
        {"400", "",
         "Bad Request - ошибка запроса, неверные параметры запроса либо запрос не может быть "
         "выполнен\r\nлибо "
         "недопустимые символы в исходящем номере ЭТД."},
        {"401", "",
         "Unauthorized - не удалось\r\nпроизвести авторизацию.\r\nПроверьте токен авторизации."},
        {"403", "", "Forbidden - запрос производится к ресурсу,\r\nк которому нет доступа."},
        {"404", "", "Not Found - запрос производится к ресурсу,\r\nкоторый не найден."},
        {"406", "", "Неверная структура имени файла."},
        {"429", "", "Too Many Requests - \r\nпроизводится слишком много запросов."},
        {"502", "", "Bad Gateway -\r\nшлюз вернул некорректный ответ."},
        {"503", "", "Service Unavailable -\r\nсервис недоступен."},
        {"504", "", "Gateway Timeout -\r\n шлюз не отвечает."},
        {"302", "", "302"},
        {"abc", "", "abc"},
        {"500", "<soap:Fault><faultstring>boom</faultstring></soap:Fault>",
         "500 <soap:Fault><faultstring>boom</faultstring></soap:Fault>"},
        {"500", R"({"errId": 12, "errDescr": "документ не найден в ёлке"})",
         "ДОКУМЕНТ НЕ НАЙДЕН В ЁЛКЕ   (код 12)"},
        {"500", "<html><body>Internal error</body></html>", tunnel},
        {"500", "", tunnel},
        {"500", R"({"message": "no errId"})", tunnel},
        {"500", R"([1, 2])", tunnel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gatewayAnswerMessage(c.code, c.answer), c.message) << c.code << c.answer;
}

TEST(GatewayAnswerMessage, ANoAnswerCarriesItsCauseUnderThePartsMessage) {
    // A failure without a server answer is also reported as 500. The cause is added on a new line
    // after the usual text, while the library's own wording in FailureText does not appear in the
    // message.
    HttpAnswer answer;
    answer.ResultCode = 500;
    answer.FailureText = "SSL certificate problem: unable to get local issuer certificate";
    answer.FailureCause = "Сертификат сервера не прошёл проверку.";
    EXPECT_EQ(gatewayAnswerMessage(answer),
              gatewayAnswerMessage("500", "") + "\r\nСертификат сервера не прошёл проверку.");
    // With no cause set, the overload gives the same text as the plain code.
    HttpAnswer refused;
    refused.ResultCode = 404;
    EXPECT_EQ(gatewayAnswerMessage(refused), gatewayAnswerMessage("404", ""));
}

TEST(ReadGatewayError, ObjectOrFailure) {
    // errId must be a JSON number and is turned into text without a fraction, so 7.0 gives 7. The
    // same digit as a string is refused, and so is an object without errDescr.
    auto error = readGatewayError(R"({"errId": 7.0, "errDescr": "x"})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errId, "7");
    EXPECT_FALSE(readGatewayError(R"({"errId": "7", "errDescr": "x"})"));
    EXPECT_FALSE(readGatewayError(R"({"errId": 7})"));
    EXPECT_FALSE(readGatewayError("not json"));
}

TEST(LocalServiceErrorText, LooksUpTheErrorMemberOrTheCode) {
    struct Case {
        std::string code;
        std::string body;
        std::string text;
        bool jsonMessage;
    };
    // A body that is not JSON gives back the bare code and shows one message. If it parses, the
    // error member, text or number, is the key to look up, and without that member the HTTP code
    // is used, as with 400 and 500. A key missing from the table, such as 976, still gives the
    // code and a tab, with no text after it.
    const Case cases[] = {
        {"500", "", "500", true},
        {"500", "<html/>", "500", true},
        {"500", "{}", "500\tПрограмма NTClientSoftware запущена? (Непредвиденная ошибка сервера). ",
         false},
        {"400", R"({"error": "1"})", "1\tНекорректный пароль PIN2 или Cчитыватель КТА не подключен",
         false},
        {"400", R"({"error": 9})", "9\tИдентификационная карта (КТА) не подключена", false},
        {"400", R"({"error": "953"})", "953\tИдентификационная карта (КТА) не подключена", false},
        {"400", R"({"error": "903"})", "903\tЭЦП вычислена позже, чем 300 с ", false},
        {"400", R"({"error": "25538"})", "25538\tНекорректный пароль PIN1", false},
        {"400", R"({"other": 1})", "400\tСтруктура пакета неверна", false},
        {"400", R"({"error": "976"})", "976\t", false},
        {"400", R"({"error": "95"})", "95\t",
         false},  // a prefix of 953 is no match: the key ends in a TAB
    };
    for (const auto& c : cases) {
        // Prompts are created anew for each row, so the messages compared below come from that row
        // alone.
        testing::ScriptedPrompts prompts;
        EXPECT_EQ(localServiceErrorText(c.code, c.body, prompts), c.text) << c.body;
        EXPECT_EQ(prompts.messageTexts(),
                  c.jsonMessage
                      ? std::vector<std::string>{"JSON. Сбой создании объекта из текста !"}
                      : std::vector<std::string>{});
    }
}

TEST(LocalServiceErrorText, TableHasEveryCodeInOrder) {
    // The order is checked as well as the content: 100 stands after 500, and 976 and 977 are left
    // out between 975 and 978. That makes 5 + 19 + 9 + 76 + 4 = 113 rows.
    std::vector<long> expected{1, 9, 400, 500, 100};
    for (long c = 201; c <= 219; ++c)
        expected.push_back(c);
    for (long c = 801; c <= 809; ++c)
        expected.push_back(c);
    for (long c = 900; c <= 975; ++c)
        expected.push_back(c);
    expected.insert(expected.end(), {978, 979, 25537, 25538});
    std::vector<long> codes;
    for (const auto& row : localServiceErrorTable()) {
        // Two tabs split a row into three columns. The lookup relies on the tab right after the
        // code, so a row without it could not be found.
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 2) << row;
        codes.push_back(std::stol(row.substr(0, row.find('\t'))));
    }
    EXPECT_EQ(codes, expected);
}

TEST(GatewayClient, HeaderLinesMethodAndHooksOfEachKind) {
    testing::TransportBench bench;
    // The fixed answer declares a length of 2, which matches its body, so the client knows where
    // the answer ends.
    RawLoopbackServer server([](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    });
    std::vector<std::string> calls;
    int credentialReads = 0;
    GatewayClient client(
        bench.transport,
        [&] {
            // The token changes with each call, so tok-1, tok-2 and tok-3 in the table show that
            // credentials are read again for every send and not kept from the first.
            ++credentialReads;
            return GatewayCredentials{"tok-" + std::to_string(credentialReads),
                                      "5F1C0D2E-0000-4000-8000-000000000001"};
        },
        GatewayHooks{[&](bool waiting) { calls.push_back(waiting ? "wait" : "normal"); },
                     [&] { calls.push_back("pause"); }});
    auto body = bench.bodyFile("<signed/>");
    struct Case {
        GatewayRequestKind kind;
        std::string requestLine;
        std::vector<std::string> lines;
        std::string body;
    };
    const std::string user = "UserId: 5F1C0D2E-0000-4000-8000-000000000001";
    // The rows must run in this order, because the token number and the index into the recorded
    // requests both follow it. All three sends are given the body file, but GET must leave it out.
    // PostCms differs from Post in its JSON content type and the extra isCMS line.
    const Case cases[] = {
        {GatewayRequestKind::Get,
         "GET /requests?offset=0&limit=20&reqDecisions=true HTTP/1.1",
         {"Accept:application/json", "cache-control: no-cache",
          "Content-Type: application/xml; charset=UTF-8", "Authorization: Bearer tok-1", user},
         ""},
        {GatewayRequestKind::Post,
         "POST /requests?offset=0&limit=20&reqDecisions=true HTTP/1.1",
         {"Accept:application/json", "cache-control: no-cache",
          "Content-Type: application/xml; charset=UTF-8", "Authorization: Bearer tok-2", user},
         "<signed/>"},
        {GatewayRequestKind::PostCms,
         "POST /requests?offset=0&limit=20&reqDecisions=true HTTP/1.1",
         {"Accept:application/json", "cache-control: no-cache",
          "Content-Type: application/json; charset=UTF-8", "Authorization: Bearer tok-3", user,
          "isCMS:true"},
         "<signed/>"},
    };
    GatewayUrls urls(server.url("/"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        HttpAnswer answer = client.sendGatewayRequest(urls.listBySendingDate(0, 20), c.kind, body);
        EXPECT_EQ(answer.ResultCode, 200);
        auto parts = testing::splitRawRequest(server.rawRequests().at(i));
        EXPECT_EQ(parts.requestLine, c.requestLine);
        // The gateway's lines, in order, among the library's own.
        std::vector<std::string> gatewayLines;
        for (const auto& line : parts.headerLines) {
            // Lines added by the HTTP library are skipped. The expected ones are collected as they
            // arrived, so one that is missing, repeated or out of order makes the comparison fail.
            if (std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end())
                gatewayLines.push_back(line);
        }
        EXPECT_EQ(gatewayLines, c.lines);
        EXPECT_EQ(parts.body, c.body);
    }
    // A send switches the waiting cursor on, calls the pause hook and switches the cursor back,
    // and the next send starts after that.
    EXPECT_EQ(calls, (std::vector<std::string>{"wait", "pause", "normal", "wait", "pause", "normal",
                                               "wait", "pause", "normal"}));
}

TEST(GatewayClient, CursorIsRestoredWhenTheBodyFileIsMissing) {
    testing::TransportBench bench;
    std::vector<bool> cursor;
    GatewayClient client(
        bench.transport,
        [] {
            return GatewayCredentials{"t", "u"};
        },
        GatewayHooks{[&](bool waiting) { cursor.push_back(waiting); }, {}});
    // The file was never created, so the send throws while the waiting cursor is already on. The
    // cursor list below must still end with false, which means that the restoring step also has to
    // run when an exception leaves the call.
    EXPECT_THROW(client.sendGatewayRequest("http://127.0.0.1:1/", GatewayRequestKind::Post,
                                           bench.install.folder().file("missing.xml")),
                 HttpBodyFileError);
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
}

TEST(GatewayUrls, EveryEndpointOfTheCatalogue) {
    // The base address ends in a slash and the builders add their part straight after it.
    GatewayUrls urls("https://gw:10446/ServiceISZL/ecd/v2/");
    const std::string b = urls.baseUrl();
    struct Case {
        std::string built;
        std::string expected;
    };
    // Two encodings are in use. Remarks and search numbers follow encodeQueryValue, where a blank
    // becomes a plus; in dt_guid it becomes %20. In path parts a slash is escaped, so 1/../../x
    // stays one segment. The second argument of sendEpd and the dates are inserted unchanged, so a
    // caller must pass them ready for use in an address.
    const Case cases[] = {
        {urls.sendDocument("5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4", "06611"),
         b + "request/5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4?pto_id=06611"},
        {urls.sendDocument("G", "06611", "DT-GUID", "№ 5/1"),
         b + "request/G?pto_id=06611&dt_guid=DT-GUID&remark=%E2%84%96+5%2F1"},
        {urls.sendEpd("G"), b + "request/G"},
        {urls.sendEpd("G", "a=1&b=2"), b + "request/G?a=1&b=2"},
        {urls.revoke(4003529), b + "revoke/4003529"},
        {urls.listBySendingDate(20, 50), b + "requests?offset=20&limit=50&reqDecisions=true"},
        {urls.listChangedSince("2019-12-20T14:07:08", 10),
         b + "requests?date_update=2019-12-20T14:07:08&limit=10"},
        {urls.listChangedBetween("2019-11-20T00:00:00", "2019-12-20T23:59:59", 20),
         b + "requests?date_from=2019-11-20T00:00:00&date_to=2019-12-20T23:59:59&limit=20"},
        {urls.searchByRegistrationNumber("BY/201219/000641336", 20),
         b + "requests?reg_no=BY%2F201219%2F000641336&limit=20"},
        {urls.searchByReleaseNumber("BY/1 а", 20), b + "requests?app_no=BY%2F1+%D0%B0&limit=20"},
        {urls.searchByFileGuid("5020dc4a-26e8", 20),
         b + "requests?file_guid=5020dc4a-26e8&limit=20"},
        {urls.request("4003529"), b + "request/4003529"},
        {urls.goodsDeclarations(0, 20), b + "dt?offset=0&limit=20"},
        {urls.files("4003529"), b + "files/4003529"},
        {urls.file("77"), b + "file/77"},
        {urls.userInfo(), b + "user/info"},
        // Values typed or read from files never add parameters or segments.
        {urls.sendDocument("G", "06611&x=1"), b + "request/G?pto_id=06611%26x%3D1"},
        {urls.sendDocument("G", "06611", "DT&pto_id=1 #"),
         b + "request/G?pto_id=06611&dt_guid=DT%26pto_id%3D1%20%23"},
        {urls.sendDocument("../revoke/1?x=", "06611"),
         b + "request/..%2Frevoke%2F1%3Fx%3D?pto_id=06611"},
        {urls.sendEpd("G?a=1"), b + "request/G%3Fa%3D1"},
        {urls.request("1/../../x"), b + "request/1%2F..%2F..%2Fx"},
        {urls.files("7?y"), b + "files/7%3Fy"},
        {urls.file("8#z"), b + "file/8%23z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected);
    EXPECT_FALSE(urls.isTestStand());
    // Port and path are the same as in the address above, so it is the host name that makes the
    // difference.
    EXPECT_TRUE(GatewayUrls("https://ecd-stage.example:10446/ServiceISZL/ecd/v2/").isTestStand());
    // The content type here has its blank before the semicolon, unlike the lines of the gateway
    // requests, and the comparison is exact.
    EXPECT_EQ(userInfoHeaderLines("T", "U"),
              (std::vector<std::string>{"Accept:application/json", "cache-control: no-cache",
                                        "Content-Type: application/xml ;charset=UTF-8",
                                        "Authorization: Bearer T", "UserId: U"}));
    EXPECT_EQ(gatewayRequestKindFromText("POST_CMS"), GatewayRequestKind::PostCms);
    // A text that names no known kind gives no value, so the caller has to check before using the
    // result.
    EXPECT_FALSE(gatewayRequestKindFromText("PUT"));
}

}  // namespace
}  // namespace kordon::transport

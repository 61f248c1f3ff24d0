#include <gtest/gtest.h>

#include "support/ScriptedPrompts.h"
#include "transport/JsonAnswers.h"
#include "transport/StatusTable.h"

namespace kordon::transport {
namespace {

using testing::ScriptedPrompts;

const char* const kListExample =
    R"({"requests": [{"id": 4003529, "status_id": 5, "reg_no": "BY/201219/000641336",
 "app_no": null, "date_update": "2019-12-20T14:07:08", "date_reg": "2019-12-20T13:00:00", "date_app": null,
 "date_arrival": "2019-12-19T08:15:00", "date_storage": null, "storage_no": "СВХ-1", "date_vehicleReg": "",
 "vehicleReg_no": null, "file_guid": "5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4", "ed_type": "ДТ",
 "date_of": "2019-12-20T12:55:01", "remark": "Исх № 15/2", "doc_guid": "0B5E3C1A-0000-4000-8000-000000000001",
 "pto_code": "06611", "g05": 3, "lnp": "ЛНП-7", "extra": [1, 2],
 "decisions_info": {"authorized_body": [{"name": "Минская таможня"}], "tsmp_info": [],
   "goods_info": [{"transp_no": null, "date_transp": null, "goods_decisions": ["выпуск разрешён"]}]}},
 {"id": 4003530, "status_id": 99, "g05": null, "decisions_info": null}]})";

TEST(ReadRequestList, ReadsTheExampleIntoJournalRows) {
    ScriptedPrompts prompts;
    std::vector<JournalRecord> table(3);  // emptied first
    ParseTrace trace;
    EXPECT_EQ(readRequestList(kListExample, table, trace, prompts), ListReadResult::Complete);
    EXPECT_TRUE(prompts.messageTexts().empty());
    ASSERT_EQ(table.size(), 2u);
    const JournalRecord& first = table[0];
    EXPECT_EQ(first.id, "4003529");
    EXPECT_EQ(first.status_id, 5);
    EXPECT_EQ(first.status_name, "Декларация зарегистрирована в ИСТО");
    EXPECT_EQ(first.reg_no, "BY/201219/000641336");
    EXPECT_EQ(first.app_no, "");
    EXPECT_EQ(first.date_update, "2019-12-20T14:07:08");
    EXPECT_EQ(first.date_reg, "2019-12-20T13:00:00");
    EXPECT_EQ(first.date_arrival, "19.12.2019 08:15");
    EXPECT_EQ(first.date_storage, "");
    EXPECT_EQ(first.date_vehicleReg, "");
    EXPECT_EQ(first.storage_no, "СВХ-1");
    EXPECT_EQ(first.file_guid, "5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4");
    EXPECT_EQ(first.tipdoc, "ДТ");
    EXPECT_EQ(first.remark, "Исх № 15/2");
    EXPECT_EQ(first.pto_code, "06611");
    EXPECT_EQ(first.g05, 3);
    EXPECT_EQ(first.lnp, "ЛНП-7");
    EXPECT_EQ(first.decisions_info, "");
    EXPECT_FALSE(first.koltov);
    const JournalRecord& second = table[1];
    EXPECT_EQ(second.status_name, "99 ***");
    EXPECT_FALSE(second.g05.has_value());  // null gives a null cell
    EXPECT_EQ(second.remark, "");          // each record starts empty

    const ParseTrace expectedStart{"js.Count = 1", "id => 4003529", "status_id => 5",
                                   "reg_no => BY/201219/000641336", "app_no => "};
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), trace.begin()));
    auto at = std::find(trace.begin(), trace.end(), "----- decisions_info.Count = 3 -----");
    ASSERT_NE(at, trace.end());
    const ParseTrace decisions{"----- decisions_info.Count = 3 -----",
                               "------------decisions_info[ 0 }------------ ",
                               "Name  => Минская таможня",
                               "-----  tsmp_info.Count = 0 -----",
                               "----- goods_info.Count = 1",
                               "transp_no => ",
                               "date_transp => ",
                               "goods_decisions.Count = 1",
                               "выпуск разрешён",
                               "id => 4003530"};
    EXPECT_TRUE(std::equal(decisions.begin(), decisions.end(), at));
}

TEST(ReadRequestList, EdgeCases) {
    struct Case {
        std::string text;
        ListReadResult result;
        size_t rows;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {R"({"requests": [{"id": 1}]})", ListReadResult::Complete, 1, {}},
        {R"({"requests": [{"id": 1}, {"status_id": 2}, {"id": 3}]})",
         ListReadResult::Stopped,
         1,
         {"Отсутствует обязательное поле id"}},
        {R"({"requests": [{"id": 1, "decisions_info": {}}, {"id": 2}]})",
         ListReadResult::Stopped,
         1,
         {"Отсутствует обязательное поле authorized_body"}},
        {"", ListReadResult::NotJson, 0, {"error: Item not assigned!"}},
        {"<html>", ListReadResult::NotJson, 0, {"error: Item not assigned!"}},
        {"[1]", ListReadResult::NotJson, 0, {"JSON. Сбой создании объекта из текста !"}},
        {R"({"requests": 5})",
         ListReadResult::NotJson,
         0,
         {"JSON. Сбой создании объекта из текста !"}},
        {R"({"other": 5})", ListReadResult::Complete, 0, {}},
        {R"({"requests": [7]})", ListReadResult::Stopped, 0, {"Отсутствует обязательное поле id"}},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        std::vector<JournalRecord> table;
        ParseTrace trace;
        EXPECT_EQ(readRequestList(c.text, table, trace, prompts), c.result) << c.text;
        EXPECT_EQ(table.size(), c.rows) << c.text;
        EXPECT_EQ(prompts.messageTexts(), c.messages) << c.text;
    }
}

TEST(ReadRequestList, OnlyIdGivesEmptyFieldsStatusZeroAndGoodsZero) {
    ScriptedPrompts prompts;
    std::vector<JournalRecord> table;
    ParseTrace trace;
    readRequestList(R"({"requests": [{"id": 12}]})", table, trace, prompts);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].status_id, 0);
    EXPECT_EQ(table[0].status_name, "Декларация передана в ОАИС и ожидает отправки в ИСТО");
    EXPECT_EQ(table[0].g05, 0);
    EXPECT_EQ(table[0].reg_no, "");
    EXPECT_EQ(trace, (ParseTrace{"js.Count = 1", "id => 12"}));
}

TEST(ReadRequestList, AnnulledRowTakesTheCancellationDetails) {
    ScriptedPrompts prompts;
    std::vector<JournalRecord> table;
    ParseTrace trace;
    std::vector<std::string> asked;
    CancellationLookup lookup = [&](const std::string& id) -> std::optional<CancellationDetails> {
        asked.push_back(id);
        if (id == "2")
            return std::nullopt;
        return CancellationDetails{"ANN/1", "2020-12-05T22:30:00"};
    };
    readRequestList(R"({"requests": [{"id": 1, "status_id": 20, "app_no": "A", "date_app": "D"},
                                     {"id": 2, "status_id": 20, "app_no": "B", "date_app": "E"},
                                     {"id": 3, "status_id": 8, "app_no": "C"}]})",
                    table, trace, prompts, lookup);
    EXPECT_EQ(asked, (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].app_no, "ANN/1");
    EXPECT_EQ(table[0].date_app, "2020-12-06T01:30");
    EXPECT_EQ(table[0].status_name, "Аннулирование документа");
    EXPECT_EQ(table[1].app_no, "B");
    EXPECT_EQ(table[1].date_app, "E");
    EXPECT_EQ(table[2].app_no, "C");
    EXPECT_EQ(annulmentMoment("2020-12-05T13:00:00"), "2020-12-05T16:00");
    EXPECT_EQ(annulmentMoment("2020-12-31T23:00:00"), "2021-01-01T02:00");
    EXPECT_EQ(annulmentMoment("garbage"), "garbage");
}

// A notice overwrites only what it carries: one without a number keeps the
// release number the list delivered, one without a date keeps its moment.
TEST(ReadRequestList, AnnulledRowKeepsWhatTheNoticeDoesNotCarry) {
    struct Case {
        const char* name;
        CancellationDetails details;
        const char* appNo;
        const char* dateApp;
    };
    const Case cases[] = {
        {"both", {"ANN/1", "2020-12-05T22:30:00"}, "ANN/1", "2020-12-06T01:30"},
        {"number only", {"ANN/1", std::nullopt}, "ANN/1", "2020-11-30T10:00"},
        {"date only", {std::nullopt, "2020-12-05T22:30:00"}, "REL/7", "2020-12-06T01:30"},
        {"neither", {std::nullopt, std::nullopt}, "REL/7", "2020-11-30T10:00"},
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        std::vector<JournalRecord> table;
        ParseTrace trace;
        CancellationLookup lookup = [&](const std::string&) { return c.details; };
        readRequestList(R"({"requests": [{"id": 1, "status_id": 20, "app_no": "REL/7",
                                          "date_app": "2020-11-30T10:00"}]})",
                        table, trace, prompts, lookup);
        ASSERT_EQ(table.size(), 1u) << c.name;
        EXPECT_EQ(table[0].app_no, c.appNo) << c.name;
        EXPECT_EQ(table[0].date_app, c.dateApp) << c.name;
    }
}

TEST(ReadSingleRequest, ReshapedIntoAOneRowList) {
    EXPECT_EQ(reshapeSingleRequest(
                  R"({"requests": {"id": 5, "decisions_info": {"authorized_body": []}}})"),
              R"({"requests": [{"id": 5, "decisions_info": {"authorized_body": []}}]})");
    ScriptedPrompts prompts;
    std::vector<JournalRecord> table;
    ParseTrace trace;
    EXPECT_EQ(
        readSingleRequest(R"({"requests": {"id": 5, "status_id": 3}})", table, trace, prompts),
        ListReadResult::Complete);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].id, "5");
    EXPECT_EQ(readSingleRequest("", table, trace, prompts), ListReadResult::NotJson);
    EXPECT_EQ(prompts.messageTexts(), std::vector<std::string>{"error: Item not assigned!"});
}

TEST(ReadSendAnswer, ExampleAndMissingMembers) {
    struct Case {
        std::string text;
        TJsonResponse3_1 expected;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {R"({"request":[{"id":13915670,"status_id":0,"date_update":"2023-09-06T15:08:18","rq_id":13915670}]})",
         {"13915670", "0", "2023-09-06T15:08:18", ""},
         {}},
        {R"({"request":[{"id":1,"status_id":0,"date_update":"d","comment":"замечание"}]})",
         {"1", "0", "d", "замечание"},
         {}},
        {R"({"request":[{"id":1,"date_update":"d"}]})",
         {},
         {"Отсутствует обязательное поле status_id"}},
        {"not json", {}, {"JSON. Сбой создании объекта из текста !"}},
        {R"({"request": {"id": 1}})", {}, {"JSON. Сбой создании объекта из текста !"}},
        {R"({"request": []})", {}, {"JSON. Сбой создании объекта из текста !"}},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        ParseTrace trace;
        TJsonResponse3_1 answer = readSendAnswer(c.text, trace, prompts);
        EXPECT_EQ(answer.id, c.expected.id) << c.text;
        EXPECT_EQ(answer.status_id, c.expected.status_id) << c.text;
        EXPECT_EQ(answer.date_update, c.expected.date_update) << c.text;
        EXPECT_EQ(answer.comment, c.expected.comment) << c.text;
        EXPECT_EQ(prompts.messageTexts(), c.messages) << c.text;
    }
    ScriptedPrompts prompts;
    ParseTrace trace;
    readSendAnswer(R"({"request":[{"id":1,"status_id":0,"date_update":"d"}]})", trace, prompts);
    EXPECT_EQ(trace, (ParseTrace{"parent self-type name: jsObject", "js.Count = 1", "id => 1",
                                 "status_id => 0", "date_update => d"}));
}

TEST(ReadUserInfo, CodesAndMembers) {
    ScriptedPrompts prompts;
    TISZL_user_info info = readUserInfo(401, "Unauthorized", "U-1", prompts);
    EXPECT_FALSE(info.read);
    EXPECT_EQ(info.rawText, "Unauthorized");

    info = readUserInfo(200, R"({"name": "Иванов И.И.", "unp": "190000001", "org": "ООО Брокер"})",
                        "U-1", prompts);
    EXPECT_TRUE(info.read);
    EXPECT_EQ(info.name, "Иванов И.И.");
    EXPECT_EQ(info.unp, "190000001");
    EXPECT_EQ(info.org, "ООО Брокер");
    EXPECT_TRUE(prompts.messageTexts().empty());

    info = readUserInfo(200, R"({"name": "N"})", "U-1", prompts);
    EXPECT_TRUE(info.read);
    EXPECT_EQ(prompts.messageTexts(),
              (std::vector<std::string>{"Отсутствует обязательное поле unp",
                                        "Отсутствует обязательное поле org"}));

    ScriptedPrompts other;
    info = readUserInfo(200, "", "U-2", other);
    EXPECT_FALSE(info.read);
    ASSERT_EQ(other.records().size(), 1u);
    const PromptMessage& box = other.lastMessage();
    EXPECT_EQ(box.text, "Отсутствует информация по указанному идентификатору пользователя!\r\nU-2");
    EXPECT_EQ(box.caption, "Информация");
    EXPECT_TRUE(box.topmost);
}

TEST(StatusTable, KnownAndUnknownCodes) {
    EXPECT_EQ(statusName(77), "Размещено на СВХ");
    EXPECT_EQ(statusName(22), "Запрос отзыва принят");
    EXPECT_EQ(statusName(10), "10 ***");
    EXPECT_EQ(statusName(-1), "-1 ***");
}

}  // namespace
}  // namespace kordon::transport

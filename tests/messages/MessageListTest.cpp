// The message list answer: its required members, the type names and the
// display form of the moments; the cancellation details of a notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway-stand/NoticeBuilder.h"
#include "messages/MessageFetch.h"
#include "support/ScriptedPrompts.h"

namespace kordon::messages {
namespace {

// One answer of the gateway and what must come of it. `rows` holds the lines in their display
// form, with the moment already shortened and the type already named; `messages` holds the texts
// the user must see, in order, and is empty where the reading must stay silent.
struct ListCase {
    const char* name;
    std::string answer;
    std::vector<MessageRow> rows;
    std::vector<std::string> messages;
};

// Moments put the day first and lose their seconds without rounding: 17:03:30 on 2019-12-18
// becomes 18.12.2019 17:03, and an empty moment stays empty. A list that breaks off keeps what
// came before the fault: in SecondLacksDateOf row 1 survives, row 2 raises the message, and row 3
// is dropped although it is complete. An object without a list in `files` gives neither rows nor a
// message, while text that is not a JSON object gives a message.
std::vector<ListCase> listCases() {
    return {
        {"GatewayExampleNewestFirst",
         R"({"files":[{"ln_id":14137902,"date_of":"2019-12-18T17:04:04","ln_type":27},)"
         R"({"ln_id":14137900,"date_of":"2019-12-18T17:04:02","ln_type":3},)"
         R"({"ln_id":14137890,"date_of":"2019-12-18T17:03:30","ln_type":0}]})",
         {{"14137902", "18.12.2019 17:04", "27",
           "Извещение о результатах рассмотрения ЭПИ уполномоченными органами"},
          {"14137900", "18.12.2019 17:04", "3", "Извещение о принятии документа в ИСТО"},
          {"14137890", "18.12.2019 17:03", "0", "Исходный документ"}},
         {}},
        {"TypeWithoutName",
         R"({"files":[{"ln_id":1,"date_of":"","ln_type":1},{"ln_id":2,"date_of":"","ln_type":99}]})",
         {{"1", "", "1", "*"}, {"2", "", "99", "*"}},
         {}},
        {"MembersAsTextStayAsWritten",
         R"({"files":[{"ln_id":"77","date_of":"2020-01-02T03:04:05.123","ln_type":"20"}]})",
         {{"77", "02.01.2020 03:04", "20", "Извещение об аннулировании документа"}},
         {}},
        {"SecondLacksDateOf",
         R"({"files":[{"ln_id":1,"date_of":"2019-12-18T17:04:04","ln_type":5},{"ln_id":2,"ln_type":3},)"
         R"({"ln_id":3,"date_of":"2019-12-18T17:04:04","ln_type":3}]})",
         {{"1", "18.12.2019 17:04", "5", "Извещение о номере регистрации документа"}},
         {"Отсутствует обязательное поле date_of"}},
        {"DescriptorNotAnObject", R"({"files":[5]})", {}, {"Отсутствует обязательное поле ln_id"}},
        {"NotJson", "<html>502</html>", {}, {"JSON. Сбой создании объекта из текста !"}},
        {"ArrayInsteadOfObject", "[]", {}, {"JSON. Сбой создании объекта из текста !"}},
        {"ObjectWithoutFiles", R"({"errId":3})", {}, {}},
        {"FilesNotAList", R"({"files":{"ln_id":1}})", {}, {}},
        {"TypeNotAWholeNumber",
         R"({"files":[{"ln_id":1,"date_of":"","ln_type":"3a"}]})",
         {{"1", "", "3a", "*"}},
         {}},
    };
}

class FilesListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(FilesListTest, RowsAndMessages) {
    const ListCase& c = GetParam();
    testing::ScriptedPrompts prompts;
    const FilesList read = readFilesList(c.answer);
    // The reader hands its failure back beside the rows instead of showing it, so the test shows
    // it here. The rows are compared after a failure too, because those read before it must
    // remain.
    if (read.failure)
        prompts.show(*read.failure);
    const std::vector<MessageRow> rows = messageRows(read.rows);
    // The loop below uses one index for both lists, so a difference in length has to end the test
    // before it.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].ln_id, c.rows[i].ln_id);
        EXPECT_EQ(rows[i].date_of, c.rows[i].date_of);
        EXPECT_EQ(rows[i].ln_type, c.rows[i].ln_type);
        EXPECT_EQ(rows[i].ln_type_name, c.rows[i].ln_type_name);
    }
    // Whole lists are compared, so a message too many fails just as a missing one does.
    EXPECT_EQ(prompts.messageTexts(), c.messages);
}

// The case name becomes part of the test name, so it has to be unique and may hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Answers, FilesListTest, ::testing::ValuesIn(listCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Together the two lists cover the codes from 0 to 28 without a hole, so a name given to a wrong
// neighbour shows up.
TEST(MessageTypeNames, EveryNamedCodeAndTheGaps) {
    const std::vector<std::pair<std::string, std::string>> named = {
        {"0", "Исходный документ"},
        {"2", "Извещение об отказе в принятии документа в ИСТО"},
        {"3", "Извещение о принятии документа в ИСТО"},
        {"4", "Извещение об отказе в регистрации документа"},
        {"5", "Извещение о номере регистрации документа"},
        {"6", "Исполнение требований"},
        {"7", "Извещение об отказе выдачи разрешения/свидетельства"},
        {"8", "Извещение о выдаче разрешения/свидетельства"},
        {"9", "Извещение об ошибке обработки документа"},
        {"12", "Извещение о выдаче разрешения (отказа) на проведение операций с товарами"},
        {"15", "Извещение об отказе в регистрации (возврате) документа"},
        {"18", "Извещение об отзыве ЭТД"},
        {"20", "Извещение об аннулировании документа"},
        {"23", "Уведомление о промежуточном решении таможенного органа"},
        {"27", "Извещение о результатах рассмотрения ЭПИ уполномоченными органами"}};
    for (const auto& [code, name] : named)
        EXPECT_EQ(messageTypeName(code), name) << code;
    // A negative number, an empty code and a word get the same "*" as an unnamed number.
    for (const char* code : {"1", "10", "11", "13", "14", "16", "17", "19", "21", "22", "24", "25",
                             "26", "28", "-3", "", "abc"})
        EXPECT_EQ(messageTypeName(code), "*") << code;
}

TEST(CancellationNotice, NumberAndMomentOfTheNotice) {
    auto details = readCancellationNotice(
        stand::cancellationNotice("G", "2021-03-01T21:30:00", "06611/010321/АН0001"));
    // The details are dereferenced below, so their absence must end the test here.
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->cancelledNumber, "06611/010321/АН0001");
    EXPECT_EQ(details->dateCancelled, "2021-03-01T21:30:00");
    // The moment goes three hours forward and loses its seconds: 21:30 on 1 March becomes 00:30 on
    // 2 March, so the date has to move with the hour.
    EXPECT_EQ(transport::annulmentMoment(details->dateCancelled.value_or("")), "2021-03-02T00:30");
    // Another notice, a fault or no XML at all: no details.
    EXPECT_FALSE(readCancellationNotice(stand::acceptanceNotice("G", "D", "N")).has_value());
    EXPECT_FALSE(readCancellationNotice(stand::processingFault("E", "R")).has_value());
    EXPECT_FALSE(readCancellationNotice("{}").has_value());
    EXPECT_FALSE(readCancellationNotice("").has_value());
}

}  // namespace
}  // namespace kordon::messages

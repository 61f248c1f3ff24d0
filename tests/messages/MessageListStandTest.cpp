// The message list of a record against the gateway stand: the list of a
// released declaration, viewing each notice, the source document behind the
// access check, saving a message as received and the protocol as a sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "StandFixture.h"
#include "base/Guid.h"
#include "journal/JournalQueries.h"
#include "messages/MessageList.h"
#include "support/FileChoiceRecorder.h"
#include "support/TemporaryFolder.h"
#include "support/WorkbookReader.h"

namespace kordon::messages {
namespace {

namespace fs = std::filesystem;
using testing::SharedStand;

std::vector<std::string> typesOf(const MessageList& list) {
    std::vector<std::string> types;
    for (const auto& row : list.rows())
        types.push_back(row.ln_type);
    return types;
}

std::size_t rowOfType(const MessageList& list, const std::string& type) {
    for (std::size_t i = 0; i < list.rows().size(); ++i)
        if (list.rows()[i].ln_type == type)
            return i;
    ADD_FAILURE() << "no message of type " << type;
    return list.rows().size();
}

// A released declaration and a rejected one, shared by the tests.
struct Requests {
    std::string released;
    std::string rejected;
};

const Requests& requests() {
    static const Requests made = [] {
        Requests r;
        r.released = SharedStand::get().seedDocument(
            testing::sharedDocument("goods-declaration-r055.xml"), newGuid(), "pto_id=06650");
        // Sent without a signature: customs rejects it with a control protocol.
        testing::GatewayRig rig;
        transport::GatewayUrls urls(SharedStand::get().baseUrl());
        rig.client.sendGatewayRequest(urls.sendDocument(newGuid(), "06650"),
                                      transport::GatewayRequestKind::Post,
                                      testing::sharedDocument("goods-declaration-r055.xml"));
        EXPECT_EQ(SharedStand::get().advance(600), 200);
        EXPECT_EQ(SharedStand::get().advance(3600), 200);
        journal::JournalQueries queries(rig.environment(), 20);
        EXPECT_TRUE(queries.run(journal::QueryKind::BySendingDate));
        for (const auto& row : queries.journal().rows())
            if (row.status_id == 2 && r.rejected.empty())
                r.rejected = row.id;
        return r;
    }();
    return made;
}

class MessageListStandTest : public ::testing::Test {
protected:
    testing::GatewayRig rig;
    testing::TemporaryFolder folder;
    int accessChecks = 0;
    bool accessGranted = true;

    MessageList list() {
        return MessageList({rig.prompts, rig.client, SharedStand::get().baseUrl(),
                            folder.path().string() + "/", [this] {
                                ++accessChecks;
                                return accessGranted;
                            }});
    }
};

TEST_F(MessageListStandTest, ReleasedDeclarationListsItsNoticesNewestFirst) {
    MessageList messages = list();
    ASSERT_TRUE(messages.open(requests().released));
    EXPECT_EQ(messages.caption(), "СПИСОК СООБЩЕНИЙ по документу " + requests().released);
    EXPECT_EQ(typesOf(messages), (std::vector<std::string>{"8", "5", "3", "0"}));
    EXPECT_EQ(messages.rows().back().ln_type_name, "Исходный документ");
    EXPECT_EQ(messages.rows().front().ln_type_name, "Извещение о выдаче разрешения/свидетельства");
    for (const auto& row : messages.rows())
        EXPECT_EQ(row.date_of.size(), std::string("16.12.2026 10:00").size()) << row.date_of;
    EXPECT_TRUE(rig.prompts.messageTexts().empty());

    const MessageView permission = messages.view(rowOfType(messages, "8"));
    EXPECT_TRUE(permission.fetched);
    EXPECT_EQ(permission.notice.heading, "Извещение о выдаче разрешения/свидетельства");
    EXPECT_NE(permission.notice.text.find("\r\nНомер разрешения = "), std::string::npos);
    EXPECT_NE(permission.xmlPage.find("DocumentPermissionNotice"), std::string::npos);
    EXPECT_EQ(accessChecks, 0);  // only the source document is checked
}

TEST_F(MessageListStandTest, SourceDocumentOnlyAfterTheAccessCheck) {
    MessageList messages = list();
    ASSERT_TRUE(messages.open(requests().released));
    const std::size_t source = rowOfType(messages, "0");

    accessGranted = false;
    const int before = rig.requests;
    const MessageView refused = messages.view(source);
    EXPECT_FALSE(refused.fetched);
    EXPECT_EQ(refused.xmlPage, "Нет права на просмотр и сохранение информации.");
    EXPECT_EQ(rig.requests, before);  // nothing was asked of the gateway
    messages.saveXml(source);         // saving does nothing either
    EXPECT_EQ(rig.requests, before);
    EXPECT_EQ(accessChecks, 2);

    accessGranted = true;
    const MessageView shown = messages.view(source);
    EXPECT_TRUE(shown.fetched);
    EXPECT_TRUE(shown.notice.sourceDocument);
    EXPECT_EQ(shown.notice.heading, "Исходный документ");
    EXPECT_NE(shown.xmlPage.find("GoodsDeclaration"), std::string::npos);
}

TEST_F(MessageListStandTest, RejectedDocumentShowsItsProtocolAndSavesItAsASheet) {
    ASSERT_FALSE(requests().rejected.empty());
    MessageList messages = list();
    ASSERT_TRUE(messages.open(requests().rejected));
    const MessageView rejection = messages.view(rowOfType(messages, "2"));
    EXPECT_EQ(rejection.notice.heading, "Извещение об отказе в принятии документа в ИСТО");
    ASSERT_TRUE(rejection.notice.protocolShown);
    ASSERT_FALSE(rejection.notice.grid.rows.empty());
    EXPECT_NE(rejection.notice.text.find("\r\nПодробнее ..."), std::string::npos);

    // The typed name ends in .xls; the modern workbook gets .xlsx.
    rig.prompts.answerNextText(folder.file("protocol.xls").string());
    messages.saveProtocol(rejection.notice.grid);
    const testing::WorkbookContents book = testing::readWorkbook(folder.file("protocol.xlsx"));
    EXPECT_EQ(book.sheetNames, (std::vector<std::string>{"ControlLog"}));
    ASSERT_EQ(book.cells.size(), rejection.notice.grid.rows.size() + 1);
    EXPECT_EQ(book.cells[0], rejection.notice.grid.header);
    for (std::size_t row = 0; row < rejection.notice.grid.rows.size(); ++row)
        EXPECT_EQ(book.cells[row + 1], rejection.notice.grid.rows[row]);
    EXPECT_FALSE(fs::exists(folder.file("protocol.xls")));
}

TEST_F(MessageListStandTest, SavedMessageIsTheBodyAsReceivedInCrLfLines) {
    testing::FileChoiceRecorder recorder(rig.prompts);
    MessageList messages({recorder, rig.client, SharedStand::get().baseUrl(),
                          folder.path().string() + "/", [] { return true; }});
    ASSERT_TRUE(messages.open(requests().released));
    const std::size_t acceptance = rowOfType(messages, "3");
    const std::string ln_id = messages.rows()[acceptance].ln_id;
    rig.prompts.answerNextText(folder.file("saved.xml").string());
    messages.saveXml(acceptance);
    ASSERT_EQ(recorder.choices.size(), 1u);
    EXPECT_EQ(recorder.choices[0].filter, "All file|*.*|Extensible markup language|*.xml;");
    EXPECT_EQ(recorder.choices[0].initialName,
              messageFileName(folder.path().string() + "/", ln_id));
    EXPECT_EQ(rig.prompts.lastMessage().text,
              "Выгрузка завершена\r\n" + folder.file("saved.xml").string());

    transport::GatewayUrls urls(SharedStand::get().baseUrl());
    const std::string received =
        rig.client.sendGatewayRequest(urls.file(ln_id), transport::GatewayRequestKind::Get)
            .HTTP_Document;
    const std::string saved = folder.read("saved.xml");
    EXPECT_EQ(saved, messageFileText(received));
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
    EXPECT_NE(saved.find("DocumentAcceptanceNotice"), std::string::npos);
}

// The save dialogs open on the filter of their kind of file, and a name
// typed without an extension gets that kind's one.
TEST_F(MessageListStandTest, NameTypedWithoutExtensionGetsTheDialogsOwn) {
    testing::FileChoiceRecorder recorder(rig.prompts);
    MessageList messages({recorder, rig.client, SharedStand::get().baseUrl(),
                          folder.path().string() + "/", [] { return true; }});
    ASSERT_TRUE(messages.open(requests().released));
    rig.prompts.answerNextText(folder.file("notice").string());
    messages.saveXml(rowOfType(messages, "3"));
    rig.prompts.answerNextText(folder.file("notice-text").string());
    messages.saveText("Текст уведомления\r\n");
    ASSERT_EQ(recorder.choices.size(), 2u);
    EXPECT_EQ(recorder.choices[0].defaultSuffix, "xml");
    EXPECT_EQ(recorder.choices[0].selectedFilter, 1);  // "Extensible markup language"
    EXPECT_EQ(recorder.choices[1].defaultSuffix, "txt");
    EXPECT_EQ(recorder.choices[1].selectedFilter, 0);  // "Text file"
    EXPECT_TRUE(fs::exists(folder.file("notice.xml")));
    EXPECT_FALSE(fs::exists(folder.file("notice")));
    EXPECT_EQ(folder.read("notice-text.txt"), "Текст уведомления\r\n");
}

TEST_F(MessageListStandTest, MissingInputFolderIsNamedAndTheDialogStillOpens) {
    MessageList messages({rig.prompts, rig.client, SharedStand::get().baseUrl(),
                          folder.file("absent").string() + "\\", [] { return true; }});
    ASSERT_TRUE(messages.open(requests().released));
    rig.prompts.answerNextText(std::nullopt);
    messages.saveXml(rowOfType(messages, "5"));
    ASSERT_FALSE(rig.prompts.messageTexts().empty());
    EXPECT_EQ(rig.prompts.messageTexts().front(),
              "УКАЗАННЫЙ ПУТЬ К *.XML ФАЙЛАМ  НЕ СУЩЕСТВУЕТ \r\n" + folder.file("absent").string());
    EXPECT_TRUE(rig.prompts.scriptUsedUp());
}

TEST_F(MessageListStandTest, EmptyAnswerKeepsTheWindowClosed) {
    // No gateway at this address: the answer has no text.
    MessageList messages({rig.prompts, rig.client, "http://127.0.0.1:9/", folder.path().string(),
                          [] { return true; }});
    EXPECT_FALSE(messages.open(requests().released));
    EXPECT_TRUE(messages.rows().empty());
    const auto texts = rig.prompts.messageTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "ОПИСАНИЕ ОШИБКИ ОТСУТСТВУЕТ."), texts.end());
}

TEST(MessageFileName, KeepsOnlyTheDigitsOfTheIdentifier) {
    EXPECT_EQ(messageFileName("C:\\IN\\", "14137902"), "C:\\IN/14137902.xml");
    EXPECT_EQ(messageFileName("/in/", "../../etc/passwd1"), "/in/1.xml");
    EXPECT_EQ(messageFileName("/in", "/abs/2"), "/in/2.xml");
    EXPECT_EQ(messageFileName("", "77"), "77.xml");
    EXPECT_EQ(messageFileName("/in", "..\\.."), "/in/message.xml");
}

TEST(MessageFileText, EveryLineEndsWithCrLf) {
    EXPECT_EQ(messageFileText("<a>\n<b/>\r\n</a>"), "<a>\r\n<b/>\r\n</a>\r\n");
    EXPECT_EQ(messageFileText("<a/>\n"), "<a/>\r\n");
    EXPECT_EQ(messageFileText("x\r\ry"), "x\r\n\r\ny\r\n");
    EXPECT_EQ(messageFileText(""), "");
}

TEST(ModalPause, PausesAroundTheWindowAndRestoresWhatWasOn) {
    for (bool notificationsOn : {false, true}) {
        for (bool newDataVisible : {false, true}) {
            std::vector<std::string> calls;
            ModalPause pause;
            pause.stopRefresh = [&] { calls.push_back("stop"); };
            pause.restartRefresh = [&] { calls.push_back("restart"); };
            pause.notificationsOn = [&] { return notificationsOn; };
            pause.switchNotifications = [&](bool on) {
                calls.push_back(on ? "notify on" : "notify off");
            };
            pause.newDataWindowVisible = [&] { return newDataVisible; };
            pause.showNewDataWindow = [&](bool on) { calls.push_back(on ? "show" : "hide"); };
            runPaused(pause, [&](const std::function<void()>& shown) {
                calls.push_back("modal");
                shown();
                calls.push_back("closed");
            });
            std::vector<std::string> expected = {"stop"};
            if (notificationsOn)
                expected.push_back("notify off");
            if (newDataVisible)
                expected.push_back("hide");
            expected.push_back("modal");
            if (newDataVisible)
                expected.push_back("show");
            expected.push_back("closed");
            expected.push_back("restart");
            if (notificationsOn)
                expected.push_back("notify on");
            EXPECT_EQ(calls, expected) << notificationsOn << newDataVisible;
        }
    }
}

}  // namespace
}  // namespace kordon::messages

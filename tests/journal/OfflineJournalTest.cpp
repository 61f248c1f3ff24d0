// The journal over the local archive against the gateway stand: every
// answer's rows are kept; when the gateway cannot be reached the journal
// shows the archive's documents of the same query, marked, with the moment
// of the last answer; an answer that came, even a refusal or one cut off by
// the size limit, never shows the archive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "StandFixture.h"
#include "archive/Archive.h"
#include "base/Guid.h"
#include "journal/JournalQueries.h"
#include "journal/OfflineJournal.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {
namespace {

using journal::JournalQueries;
using journal::QueryKind;

// A local port nobody listens on.
int closedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

// The stand's address with its host on a port nobody answers.
std::string goneBaseUrl() {
    const std::string base = SharedStand::get().baseUrl();
    const std::string host = SharedStand::get().host();
    return "http://127.0.0.1:" + std::to_string(closedPort()) + base.substr(host.size());
}

std::set<std::string> idsOf(const journal::JournalTable& table) {
    std::set<std::string> ids;
    for (const auto& row : table.rows())
        ids.insert(row.id);
    return ids;
}

class OfflineJournal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int i = 0; i < 25; ++i)
            SharedStand::get().seedDocument(sharedDocument("goods-declaration-r055.xml"), newGuid(),
                                            "pto_id=06650&remark=A" + std::to_string(i));
    }
    GatewayRig rig;
    TemporaryFolder folder;
    archive::Archive kept = archive::Archive::open(folder.file("KordonArchive.sqlite"), rig.clock);
    journal::JournalEnvironment environment(const std::string& baseUrl) {
        journal::JournalEnvironment env = rig.environment();
        env.baseUrl = baseUrl;
        env.archive = &kept;
        return env;
    }
};

TEST_F(OfflineJournal, EveryAnswersRowsGoIntoTheArchiveAndShowWhenTheGatewayIsGone) {
    JournalQueries online{environment(SharedStand::get().baseUrl()), 20};
    ASSERT_TRUE(online.run(QueryKind::BySendingDate));
    EXPECT_FALSE(online.fromArchive());
    EXPECT_EQ(online.archiveLine(), "");
    const std::set<std::string> shown = idsOf(online.journal());
    ASSERT_EQ(shown.size(), 20u);
    for (const std::string& id : shown)
        EXPECT_TRUE(kept.document(id)) << id;
    const std::string guid = online.journal().row(3).file_guid;
    const std::string id = online.journal().row(3).id;
    const std::string refreshed = archive::momentText(rig.clock.now());

    rig.clock.advance(std::chrono::hours(2));
    JournalQueries offline{environment(goneBaseUrl()), 20};
    EXPECT_FALSE(offline.run(QueryKind::BySendingDate));
    ASSERT_TRUE(offline.fromArchive());
    EXPECT_EQ(idsOf(offline.journal()), shown);
    EXPECT_EQ(offline.title(), journal::queryTitle(QueryKind::BySendingDate) +
                                   std::string(journal::kFromArchiveTitle));
    EXPECT_EQ(offline.archiveLine(), "Последнее обновление журнала: " + refreshed);
    // The failure is told as before.
    EXPECT_FALSE(rig.prompts.messageTexts().empty());

    // The searches of the number panel find in the archive too.
    offline.state().searchFileGuid = guid;
    EXPECT_FALSE(offline.run(QueryKind::FileGuid));
    ASSERT_TRUE(offline.fromArchive());
    ASSERT_EQ(offline.journal().size(), 1u);
    EXPECT_EQ(offline.journal().row(0).id, id);
    offline.state().searchRequestId = std::stoll(id);
    EXPECT_FALSE(offline.run(QueryKind::RequestId));
    ASSERT_EQ(offline.journal().size(), 1u);
    EXPECT_EQ(offline.journal().row(0).file_guid, guid);

    // The gateway back: its own rows, no mark.
    offline.setBaseUrl(SharedStand::get().baseUrl());
    EXPECT_TRUE(offline.run(QueryKind::BySendingDate));
    EXPECT_FALSE(offline.fromArchive());
    EXPECT_EQ(offline.archiveLine(), "");
}

TEST_F(OfflineJournal, AnAnswerThatCameShowsNoArchive) {
    JournalQueries online{environment(SharedStand::get().baseUrl()), 20};
    ASSERT_TRUE(online.run(QueryKind::BySendingDate));
    // A refusal of the gateway (a wrong token: 401) is no reason for the archive.
    transport::GatewayClient stranger(rig.transport, [] {
        return transport::GatewayCredentials{"wrong", "wrong"};
    });
    journal::JournalEnvironment env = environment(SharedStand::get().baseUrl());
    JournalQueries refused{
        {env.prompts, env.clock, stranger, env.countdown, env.baseUrl, {}, &kept}, 20};
    EXPECT_FALSE(refused.run(QueryKind::BySendingDate));
    EXPECT_FALSE(refused.fromArchive());
    EXPECT_FALSE(refused.journal().hasRows());
    // Without an archive the gone gateway leaves the journal as it was.
    journal::JournalEnvironment bare = environment(goneBaseUrl());
    bare.archive = nullptr;
    JournalQueries alone{bare, 20};
    EXPECT_FALSE(alone.run(QueryKind::BySendingDate));
    EXPECT_FALSE(alone.fromArchive());
    EXPECT_FALSE(alone.journal().hasRows());
}

TEST(GatewayUnreachable, OnlyNoAnswerAtAllIsTheArchivesCase) {
    struct Case {
        const char* what;
        int code;
        std::string cause;
        bool stoppedByLimit;
        bool unreachable;
    };
    const Case cases[] = {
        {"no connection", transport::kNoAnswerCode, "Connection refused", false, true},
        {"cut off by the size limit", transport::kNoAnswerCode, "too large", true, false},
        {"the gateway's own 500", transport::kNoAnswerCode, "", false, false},
        {"a refusal", 401, "", false, false},
        {"an answer", 200, "", false, false},
    };
    for (const Case& c : cases) {
        transport::HttpAnswer answer;
        answer.ResultCode = c.code;
        answer.FailureCause = c.cause;
        answer.StoppedByLimit = c.stoppedByLimit;
        EXPECT_EQ(journal::gatewayUnreachable(answer), c.unreachable) << c.what;
    }
}

}  // namespace
}  // namespace kordon::testing

// The CMS road end to end: documents of every kind signed through the local
// signing service's stand-in (NTClient and ID card), sent with "isCMS:true"
// to the gateway stand, which checks the message with the program's reader,
// and followed until customs is done with them, exactly as the same document
// signed with the own XML signature.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "SigningTestFixture.h"
#include "StandFixture.h"
#include "base/Guid.h"
#include "epd/EpdViewer.h"
#include "epd/SameScans.h"
#include "journal/JournalQueries.h"
#include "journal/Sending.h"
#include "messages/MessageFetch.h"
#include "signature/SignedMessage.h"
#include "signing-service-stand/SigningServiceStand.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
using journal::SendOutcome;
using settings::SigningMode;

class CmsSendingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SharedStand::trustProviderRoot(TestSigner::shared().root.path());
    }

    CmsSendingTest()
        : service({.providerRoot = TestSigner::shared().root.path(),
                   .port = 0,
                   .certificateSerial = {},
                   .errorCode = std::nullopt}),
          box(journal::SendEnvironment{
              .prompts = rig.prompts,
              .clipboard = signing.clipboard,
              .client = rig.client,
              .countdown = rig.countdown,
              .baseUrl = SharedStand::get().baseUrl(),
              .deleteSourceAfterSend = true,
              .commandLineMode = false,
              .sign =
                  [this](const std::string& file) {
                      return signature::signFromMainWindow(file, signing.settings,
                                                           signing.environment());
                  },
              .refreshJournal = [] {},
              .currentRow = [this] { return currentRow; },
          }) {
        service.start();
        pki::TestPki pki(TestSigner::shared().root.path(), "authority");
        pki::AttributeCertificateRequest card;
        card.holderCertificate = TestSigner::shared().issued.der;
        card.attributes =
            pki::organisationAttributes("291456789", "", "Минск", "", "ООО Тест", "директор");
        const fs::path cardFile =
            work.write("card.acr", toString(pki.issueAttributeCertificate(card)));
        signing.environment().localService = {.transport = &rig.transport,
                                              .serviceUrl = service.baseUrl(),
                                              .attributeCertificateFile = cardFile.string(),
                                              .commandLine = false};
        signature::installSignedMessageOpener(rig.prompts);
        // The shared schemas lack some versions the samples name; the stand
        // checks the structure where it has the schema.
        signing.settings.structureControl = false;
    }
    ~CmsSendingTest() override { documents::setSignedMessageOpener(nullptr); }

    // Signs and sends a copy of a shared sample in `mode`; the request id.
    std::string send(const std::string& sample, SigningMode mode, const std::string& post) {
        const std::string guid = newGuid();
        const fs::path source = work.file(guid + ".xml");
        // A document signed inside its own root names itself by the file's
        // name, which is the GUID it is sent under.
        std::string text = readFileBytes(sharedDocument(sample));
        const std::string ownId = "ID=\"" + fs::path(sample).stem().string() + "\"";
        if (const std::size_t at = text.find(ownId); at != std::string::npos)
            text.replace(at, ownId.size(), "ID=\"" + guid + "\"");
        work.write(guid + ".xml", text);
        signing.settings.mode = mode;
        box.clear();
        box.state().customsPost = post;
        box.setFile(source.string());
        if (box.state().declarationPanelVisible) {
            EXPECT_TRUE(box.chooseDeclarationFromJournal(&declaration));
        }
        rig.prompts.answerNext(PromptAnswer::Yes);
        journal::SendResult result = box.post();
        EXPECT_EQ(result.outcome, SendOutcome::Sent)
            << sample << " " << ::testing::PrintToString(rig.prompts.messageTexts())
            << ::testing::PrintToString(signing.prompts.messageTexts());
        // Both files of the run are gone: the source and the message sent.
        EXPECT_FALSE(fs::exists(source));
        if (mode != SigningMode::Norim) {
            EXPECT_FALSE(fs::exists(work.path() / "Out" / (guid + ".sgn.sig")));
        }
        return result.requestId;
    }

    int statusOf(const std::string& requestId) {
        journal::JournalQueries queries{rig.environment(), 20};
        queries.state().searchRequestId = std::stoll(requestId);
        if (!queries.run(journal::QueryKind::RequestId) || queries.journal().size() != 1)
            return -1;
        return queries.journal().row(0).status_id;
    }

    GatewayRig rig;
    SigningFixture signing;
    TemporaryFolder work;
    stand::SigningServiceStand service;
    transport::JournalRecord declaration;
    const transport::JournalRecord* currentRow = nullptr;
    journal::SendBox box;
};

// A message that does not verify is never sent: neither the answer of a
// service that signed something else, nor a signed file that was changed.
TEST_F(CmsSendingTest, AMessageThatDoesNotVerifyIsNeverPosted) {
    const auto postedToTheGateway = [this] {
        const transport::HttpRequest& last = rig.transport.lastRequest();
        return last.Method == "POST" && last.URL.rfind(SharedStand::get().baseUrl(), 0) == 0;
    };
    const auto prepare = [this](const std::string& name) {
        const fs::path source =
            work.write(name, readFileBytes(sharedDocument("guarantee-certificate.xml")));
        box.clear();
        box.state().customsPost = "06650";
        box.setFile(source.string());
        return source;
    };
    signing.settings.mode = SigningMode::NTClient;

    // The service signs a copy with one digit changed: the run keeps nothing.
    service.forge(stand::ServiceForgery::ChangedContent);
    prepare(newGuid() + ".xml");
    EXPECT_EQ(box.post().outcome, SendOutcome::NotSigned);
    EXPECT_FALSE(postedToTheGateway());
    EXPECT_TRUE(signing.prompts.lastMessage().text.starts_with("ДОКУМЕНТ НЕ ПОДПИСАН!"))
        << signing.prompts.lastMessage().text;
    service.forge(stand::ServiceForgery::None);

    // A signed message changed after signing, as the send finds it.
    journal::SendBox changed(journal::SendEnvironment{
        .prompts = rig.prompts,
        .clipboard = signing.clipboard,
        .client = rig.client,
        .countdown = rig.countdown,
        .baseUrl = SharedStand::get().baseUrl(),
        .deleteSourceAfterSend = true,
        .commandLineMode = false,
        .sign = [this](const std::string& file) -> std::optional<fs::path> {
            std::optional<fs::path> made =
                signature::signFromMainWindow(file, signing.settings, signing.environment());
            if (!made)
                return made;
            std::string text = readFileBytes(*made);
            const std::size_t at = text.size() / 2;
            text[at] = text[at] == 'A' ? 'B' : 'A';
            std::ofstream(*made, std::ios::binary | std::ios::trunc) << text;
            return made;
        },
        .refreshJournal = [] {},
        .currentRow = [this] { return currentRow; },
    });
    const fs::path source =
        work.write(newGuid() + ".xml", readFileBytes(sharedDocument("guarantee-certificate.xml")));
    changed.state().customsPost = "06650";
    changed.setFile(source.string());
    const std::size_t before = rig.prompts.records().size();
    EXPECT_EQ(changed.post().outcome, SendOutcome::NotSigned);
    EXPECT_FALSE(postedToTheGateway());
    bool told = false;
    for (std::size_t i = before; i < rig.prompts.records().size(); ++i)
        told = told || rig.prompts.records()[i].message.text.starts_with(
                           journal::kUnreadableSignedFileMessage);
    EXPECT_TRUE(told) << ::testing::PrintToString(rig.prompts.messageTexts());
    EXPECT_FALSE(fs::exists(work.path() / "Out" / (source.stem().string() + ".sgn.sig")));
}

TEST_F(CmsSendingTest, EveryKindGoesTheWayOfItsXmlSignedTwin) {
    // The goods declaration value declarations are linked to.
    SharedStand::get().seedDocument(sharedDocument("goods-declaration-r055.xml"), newGuid(),
                                    "pto_id=06650");
    ASSERT_EQ(SharedStand::get().advance(600), 200);
    {
        journal::JournalQueries queries{rig.environment(), 20};
        ASSERT_TRUE(queries.run(journal::QueryKind::BySendingDate));
        declaration = queries.journal().row(0);
    }
    struct Sample {
        const char* file;
        const char* post;
    } samples[] = {
        {"goods-declaration-r055.xml", "06650"},
        {"statistical-declaration.xml", "06650"},
        {"customs-value-declaration-r038-form1.xml", "06650"},
        {"customs-value-declaration-r038-form2.xml", "06650"},
        {"goods-declaration-correction-r037.xml", "06650"},
        {"transit-declaration-r048.xml", "06650"},
        {"preliminary-information-auto.xml", "06650"},
        {"guarantee-certificate.xml", "06650"},
        {"release-application-r031.xml", "06650"},
        {"epd-archive-request.xml", ""},
        {"epd-archive-requirement.xml", ""},
        {"report-by-warehouse.xml", "06650"},
    };
    struct Sent {
        std::string sample;
        SigningMode mode;
        std::string requestId;
    };
    std::vector<Sent> sent;
    for (const Sample& sample : samples) {
        for (SigningMode mode : {SigningMode::Norim, SigningMode::NTClient, SigningMode::IdCard}) {
            SCOPED_TRACE(std::string(sample.file) + " mode " +
                         std::to_string(static_cast<int>(mode)));
            const std::string id = send(sample.file, mode, sample.post);
            ASSERT_FALSE(id.empty());
            sent.push_back({sample.file, mode, id});
        }
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(SharedStand::get().advance(600), 200);

    std::map<std::string, int> xmlStatus;
    for (const Sent& s : sent) {
        if (s.mode == SigningMode::Norim)
            xmlStatus[s.sample] = statusOf(s.requestId);
    }
    for (const Sent& s : sent) {
        SCOPED_TRACE(s.sample + " mode " + std::to_string(static_cast<int>(s.mode)));
        const int status = statusOf(s.requestId);
        EXPECT_EQ(status, xmlStatus[s.sample]);
        EXPECT_NE(status, 2);  // never rejected
    }
    // The declarations were released.
    EXPECT_EQ(xmlStatus["goods-declaration-r055.xml"], 8);
    EXPECT_EQ(xmlStatus["transit-declaration-r048.xml"], 8);
}

// An ЭПД package signed through the local service is held by the gateway as a
// CMS signed message; viewed back from the journal it opens as the package,
// every scan extracted as from the package sent.
TEST_F(CmsSendingTest, AnEpdPackageSentAsASignedMessageIsViewedBackFromTheJournal) {
    const std::string requestId = send("epd-archive-request.xml", SigningMode::NTClient, "");
    ASSERT_FALSE(requestId.empty());
    messages::MessageFetch fetch(rig.client, SharedStand::get().baseUrl(), rig.prompts);
    const std::string held = fetch.firstMessageOfType(requestId, "0");
    ASSERT_FALSE(held.empty());
    ASSERT_EQ(held.find('<'), std::string::npos) << "the gateway holds the signed message";

    auto viewed = epd::readRecordPackage(held, "ЭПД " + requestId, [this](std::string_view text) {
        return signature::openSignedMessage(text, rig.prompts);
    });
    ASSERT_TRUE(viewed) << ::testing::PrintToString(rig.prompts.messageTexts());
    const auto sentPackage = epd::readPackageFile(sharedDocument("epd-archive-request.xml"));
    EXPECT_EQ(viewed->header.regNumber, sentPackage.header.regNumber);
    expectTheSameScans(*viewed, sentPackage);
}

}  // namespace
}  // namespace kordon::testing

// Sending documents to the gateway stand: the checks, the signing run, the
// URL per kind, the confirmation, the answer, and what happens to the files.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "SigningTestFixture.h"
#include "StandFixture.h"
#include "base/Guid.h"
#include "journal/JournalQueries.h"
#include "journal/Sending.h"
#include "signature/SignedFiles.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
using journal::SendBox;
using journal::SendOutcome;

// A send box is wired to the stand, scripted prompts and a test signer. A test copies a sample,
// puts it in the box, queues the answers and calls post(), then looks at the outcome, the requests
// counted and the files left on disk.
class SendingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This runs before the first fixture of the suite is built, and so before the
        // constructor's default argument asks for the stand.
        SharedStand::trustProviderRoot(TestSigner::shared().root.path());
    }

    // The address is a parameter so that a derived fixture can reach the same stand under another
    // host name.
    explicit SendingTest(std::string baseUrl = SharedStand::get().baseUrl())
        : baseUrl_(std::move(baseUrl)),
          box(journal::SendEnvironment{
              .prompts = rig.prompts,
              .clipboard = signing.clipboard,
              .client = rig.client,
              .countdown = rig.countdown,
              .baseUrl = baseUrl_,
              .deleteSourceAfterSend = true,
              .commandLineMode = false,
              .sign =
                  [this](const std::string& file) {
                      // Signing takes the main window's path with the fixture's settings, so
                      // post() works on real signed files.
                      return signature::signFromMainWindow(file, signing.settings,
                                                           signing.environment());
                  },
              .refreshJournal = [this] { ++refreshes; },
              .currentRow = [this] { return currentRow; },
          }) {}

    // A shared sample copied into the work folder under a new GUID name.
    fs::path copy(const std::string& sample) {
        // The GUID in the file name becomes part of the request address, so it is kept for the URL
        // checks, and a fresh one keeps the sends apart.
        guid = newGuid();
        fs::path target = work.file(guid + ".xml");
        fs::copy_file(sharedDocument(sample), target);
        return target;
    }
    // This names the path without creating anything; signing creates the file and its folder,
    // which lets tests use a missing folder as a sign that nothing was signed.
    fs::path signedCopyOf(const fs::path& source) { return signature::signedOutputFile(source); }
    // All messages are searched, because the one looked for need not be the last.
    bool shown(const std::string& text) const {
        for (const auto& message : rig.prompts.messageTexts())
            if (message == text)
                return true;
        return false;
    }

    // Members are initialised in the order they are declared. The address, the rig and the signing
    // fixture have to come before box, which is built from them.
    std::string baseUrl_;
    GatewayRig rig;
    SigningFixture signing;
    TemporaryFolder work;
    int refreshes = 0;
    // A pointer the fixture does not own. The box reads it through a callback at the moment it
    // needs the row, so a test can change it after the box is built.
    const transport::JournalRecord* currentRow = nullptr;
    std::string guid;
    SendBox box;
};

TEST_F(SendingTest, GoodsDeclarationIsSignedSentAndBothFilesAreGone) {
    fs::path source = copy("goods-declaration-r055.xml");
    box.state().customsPost = "06650";
    box.setFile(source.string());
    // The preview ends at the customs post; the URL really sent also carries a remark, as the
    // check on result.url shows.
    EXPECT_EQ(box.state().urlPreview, baseUrl_ + "request/" + guid + "?pto_id=06650");
    EXPECT_NE(box.state().kindLabel.find("Тип документа : DT  (Исх.№ "), std::string::npos);
    // The answer to the confirmation has to be queued before post(), which asks during the call.
    rig.prompts.answerNext(PromptAnswer::Yes);
    journal::SendResult result = box.post();
    ASSERT_EQ(result.outcome, SendOutcome::Sent)
        << ::testing::PrintToString(rig.prompts.messageTexts());
    EXPECT_EQ(result.url.rfind(baseUrl_ + "request/" + guid + "?pto_id=06650&remark=", 0), 0u);
    EXPECT_FALSE(result.requestId.empty());
    EXPECT_TRUE(shown("ВЫПОЛНЕНО!\r\nID запроса - " + result.requestId));
    EXPECT_EQ(box.state().signatureLabel, journal::kSignedLabel);
    // With deleteSourceAfterSend set, a successful send removes the source as well as the signed
    // copy.
    EXPECT_FALSE(fs::exists(source));
    EXPECT_FALSE(fs::exists(signedCopyOf(source)));
    EXPECT_EQ(refreshes, 1);

    // The box still names the deleted signed file: a second send fails clearly.
    EXPECT_EQ(box.state().file, signedCopyOf(source).string());
    // The count is taken here to show that the second attempt stops at the missing file, before
    // any request.
    const int before = rig.requests;
    rig.prompts.answerNext(PromptAnswer::Yes);
    EXPECT_EQ(box.post().outcome, SendOutcome::Refused);
    EXPECT_EQ(rig.prompts.lastMessage().text,
              std::string(journal::kMissingFilePrefix) + signedCopyOf(source).string());
    EXPECT_EQ(rig.requests, before);
}

// The document is signed before the user is asked, so a refusal has to take back the signed copy.
// The source stays, the box is emptied and the journal is refreshed once, though no request was
// sent.
TEST_F(SendingTest, RefusalAtConfirmationDeletesSignedFileAndKeepsSource) {
    fs::path source = copy("goods-declaration-r055.xml");
    box.state().customsPost = "06650";
    box.setFile(source.string());
    rig.prompts.answerNext(PromptAnswer::No);
    journal::SendResult result = box.post();
    EXPECT_EQ(result.outcome, SendOutcome::Cancelled);
    EXPECT_TRUE(shown("Действие отменено"));
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(fs::exists(signedCopyOf(source)));
    EXPECT_TRUE(box.state().file.empty());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(rig.requests, 0);
}

TEST_F(SendingTest, HttpFailureClearsTheBoxWithoutRefreshing) {
    fs::path source = copy("goods-declaration-r055.xml");
    // Digits, so it goes; the gateway knows no post of eleven digits.
    box.state().customsPost = "12345678901";
    box.setFile(source.string());
    rig.prompts.answerNext(PromptAnswer::Yes);
    journal::SendResult result = box.post();
    // Unlike a refusal by the user, a failed request does not refresh the journal. The box is
    // cleared and the signed copy removed, while the source stays for another attempt.
    EXPECT_EQ(result.outcome, SendOutcome::HttpFailed);
    EXPECT_TRUE(box.state().file.empty());
    EXPECT_TRUE(box.state().kindLabel.empty());
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(fs::exists(signedCopyOf(source)));
    // Without a refresh nothing sets the countdown going, so it stays stopped.
    EXPECT_FALSE(rig.countdown.running());
}

TEST_F(SendingTest, ChecksRefuseBeforeSigning) {
    struct Case {
        const char* sample;
        const char* post;
        std::string_view message;
    };
    // One case for each check: no file in the box, a post made of spaces, which counts as empty,
    // and a value declaration with no goods declaration linked to it.
    const Case cases[] = {
        {nullptr, "06650", journal::kNoFileMessage},
        {"goods-declaration-r055.xml", "  ", journal::kNoPostMessage},
        {"customs-value-declaration-r038-form1.xml", "06650", journal::kNoDeclarationMessage},
    };
    for (const auto& c : cases) {
        // A null sample gives an empty path, which leaves the box without a file.
        fs::path source = c.sample ? copy(c.sample) : fs::path();
        box.state().customsPost = c.post;
        box.setFile(source.string());
        EXPECT_EQ(box.post().outcome, SendOutcome::Refused);
        EXPECT_EQ(rig.prompts.lastMessage().text, c.message);
        if (c.sample) {
            // The folder for signed files is missing, so the check came before signing.
            EXPECT_FALSE(fs::exists(signedCopyOf(source).parent_path()));
        }
    }
    EXPECT_EQ(rig.requests, 0);
}

TEST_F(SendingTest, ValueDeclarationGoesWithItsGoodsDeclaration) {
    SharedStand::get().seedDocument(sharedDocument("goods-declaration-r055.xml"), newGuid(),
                                    "pto_id=06650");
    // The declaration gets its document identifier once the stand has moved on, and the link to it
    // needs that identifier.
    ASSERT_EQ(SharedStand::get().advance(600), 200);
    journal::JournalQueries queries{rig.environment(), 20};
    ASSERT_TRUE(queries.run(journal::QueryKind::BySendingDate));
    const transport::JournalRecord& declaration = queries.journal().row(0);
    ASSERT_FALSE(declaration.doc_guid.empty());

    fs::path source = copy("customs-value-declaration-r038-form1.xml");
    box.state().customsPost = "06650";
    box.setFile(source.string());
    EXPECT_TRUE(box.state().declarationPanelVisible);
    ASSERT_TRUE(box.chooseDeclarationFromJournal(&declaration));
    // Two identifiers are in play: the box shows the declaration's file_guid, while the URL sends
    // its doc_guid as dt_guid.
    EXPECT_EQ(box.state().linkedDeclarationFile, declaration.file_guid);
    rig.prompts.answerNext(PromptAnswer::Yes);
    journal::SendResult result = box.post();
    ASSERT_EQ(result.outcome, SendOutcome::Sent)
        << ::testing::PrintToString(rig.prompts.messageTexts());
    EXPECT_NE(result.url.find("?pto_id=06650&dt_guid=" + declaration.doc_guid), std::string::npos);

    // A row of type ДТС cannot serve as the goods declaration, so choosing it is refused with a
    // message.
    transport::JournalRecord valueDeclaration;
    valueDeclaration.tipdoc = "ДТС";
    EXPECT_FALSE(box.chooseDeclarationFromJournal(&valueDeclaration));
    EXPECT_EQ(rig.prompts.lastMessage().text, journal::kNotDeclarationMessage);
}

TEST_F(SendingTest, RevocationIsWrittenSignedAndSentToRevoke) {
    // The stand returns the identifier of the request, and this, not the GUID of the document,
    // ends the revoke address.
    std::string target = SharedStand::get().seedDocument(
        sharedDocument("goods-declaration-r055.xml"), newGuid(), "pto_id=06650");
    journal::JournalQueries queries{rig.environment(), 20};
    ASSERT_TRUE(queries.run(journal::QueryKind::BySendingDate));
    ASSERT_TRUE(queries.journal().locate(target));
    // The row is needed twice: as the document to revoke, and again through the callback when
    // post() compares it with the request file.
    currentRow = queries.journal().current();

    // The reason holds "]]>", which would end a CDATA section early, so the send also covers the
    // splitting of such text.
    rig.prompts.answerNextText("Ошибка в графе 33 ]]> и в графе 31");
    journal::RevokeEnvironment environment{rig.prompts,
                                           std::string(journal::kDefaultRevocationNamespace),
                                           work.path().string(), [] { return newGuid(); }};
    // The request file is written to the work folder and put in the box in one call, so the
    // preview shows the revoke address with no setFile() here.
    auto file = journal::revokeCurrentRow(currentRow, box, environment);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->parent_path(), work.path());
    EXPECT_EQ(box.state().urlPreview, baseUrl_ + "revoke/" + target);
    rig.prompts.answerNext(PromptAnswer::Yes);
    journal::SendResult result = box.post();
    ASSERT_EQ(result.outcome, SendOutcome::Sent)
        << ::testing::PrintToString(rig.prompts.messageTexts());
    EXPECT_EQ(result.url, baseUrl_ + "revoke/" + target);
    EXPECT_EQ(rig.prompts.lastMessage().text, journal::kRevocationSentMessage);
    EXPECT_FALSE(fs::exists(*file));
}

// A revocation file names one document, while the address comes from the current row. The two must
// agree when post() runs, or the wrong request could be revoked.
TEST_F(SendingTest, RevocationGoesOnlyWhenTheCurrentRowIsTheDocumentItNames) {
    const std::string revoked = SharedStand::get().seedDocument(
        sharedDocument("goods-declaration-r055.xml"), newGuid(), "pto_id=06650");
    const std::string other = SharedStand::get().seedDocument(
        sharedDocument("goods-declaration-r055.xml"), newGuid(), "pto_id=06650");
    journal::JournalQueries queries{rig.environment(), 20};
    ASSERT_TRUE(queries.run(journal::QueryKind::BySendingDate));
    ASSERT_TRUE(queries.journal().locate(revoked));
    currentRow = queries.journal().current();
    rig.prompts.answerNextText("Ошибка в графе 33");
    journal::RevokeEnvironment environment{rig.prompts,
                                           std::string(journal::kDefaultRevocationNamespace),
                                           work.path().string(), [] { return newGuid(); }};
    auto file = journal::revokeCurrentRow(currentRow, box, environment);
    ASSERT_TRUE(file.has_value());

    // The user moved to another row, or the journal is empty: nothing is
    // signed or sent, and the request file stays for a later send.
    ASSERT_TRUE(queries.journal().locate(other));
    // The cast gives both entries the same pointer type, without which the list could not be
    // deduced. The cases are a row of another document and no row at all.
    for (const transport::JournalRecord* row :
         {queries.journal().current(), static_cast<const transport::JournalRecord*>(nullptr)}) {
        currentRow = row;
        const int requestsBefore = rig.requests;
        EXPECT_EQ(box.post().outcome, SendOutcome::Refused);
        EXPECT_EQ(rig.prompts.lastMessage().text, journal::kRevocationRowMismatchMessage);
        EXPECT_EQ(rig.prompts.lastMessage().icon, PromptIcon::Error);
        EXPECT_EQ(rig.requests, requestsBefore);
        EXPECT_TRUE(fs::exists(*file));
        // The refusal comes before signing, so the request file has no signed copy beside it.
        EXPECT_FALSE(fs::exists(signedCopyOf(*file)));
    }

    // A row that names the document but is not known to the gateway.
    transport::JournalRecord stray = *queries.journal().current();
    // The row copy gets a new GUID, one the gateway has no request for.
    stray.file_guid = newGuid();
    std::string text = readFileBytes(*file);
    ASSERT_TRUE(queries.journal().locate(revoked));
    const std::string namedGuid = queries.journal().current()->file_guid;
    // The file must name the same GUID as the stray row. Otherwise the mismatch check would refuse
    // first and the lookup at the gateway would not be reached.
    text.replace(text.find(namedGuid), namedGuid.size(), stray.file_guid);
    fs::path strayFile = work.write(newGuid() + "_RV.xml", text);
    box.setFile(strayFile.string());
    currentRow = &stray;
    EXPECT_EQ(box.post().outcome, SendOutcome::Refused);
    EXPECT_EQ(rig.prompts.lastMessage().text,
              std::string(journal::kRevokedDocumentNotFoundPrefix) + stray.file_guid +
                  std::string(journal::kRevokedDocumentNotFoundSuffix));

    // Back on the row of the document it names, it goes to that row's request.
    box.setFile(file->string());
    // The journal was put back on the revoked document while the stray file was prepared, so its
    // current row matches the file again.
    currentRow = queries.journal().current();
    rig.prompts.answerNext(PromptAnswer::Yes);
    journal::SendResult result = box.post();
    ASSERT_EQ(result.outcome, SendOutcome::Sent)
        << ::testing::PrintToString(rig.prompts.messageTexts());
    EXPECT_EQ(result.url, baseUrl_ + "revoke/" + revoked);
}

TEST_F(SendingTest, ACustomsPostIsDigitsAndNeverAddsParameters) {
    // The post goes into the query string as it is typed. An "&" would add a parameter and a "#"
    // would cut the rest off; an inner space and letters are refused too.
    for (const char* post : {"06611&x=1", "0661 1", "ПТО", "06611#"}) {
        fs::path source = copy("goods-declaration-r055.xml");
        box.setFile(source.string());
        // Set after setFile(), so that the value under test is the one in the box when post()
        // reads it.
        box.state().customsPost = post;
        const int requestsBefore = rig.requests;
        EXPECT_EQ(box.post().outcome, SendOutcome::Refused) << post;
        EXPECT_EQ(rig.prompts.lastMessage().text,
                  std::string(journal::kPostNotDigitsMessage) + "\"" + post + "\"");
        EXPECT_EQ(rig.requests, requestsBefore);
        EXPECT_FALSE(fs::exists(signedCopyOf(source).parent_path())) << "nothing was signed";
    }
}

// The gateway's test stand is known by "ecd-stage" in its address.
class EpdSendingTest : public SendingTest {
protected:
    // The address is worked out by a static function because it is needed before the base class,
    // and so any member, exists.
    EpdSendingTest() : SendingTest(stageUrl()) {}
    static std::string stageUrl() {
        std::string base = SharedStand::get().baseUrl();
        return "http://ecd-stage.localhost:" + std::to_string(SharedStand::get().process().port()) +
               base.substr(base.find('/', base.find("//") + 2));
    }
};

TEST_F(EpdSendingTest, EpdOnTheTestStandCarriesPost99999AndTheEncodedRemark) {
    // No customs post is entered here. Unlike a goods declaration, this document is not refused
    // for that.
    fs::path source = copy("epd-archive-request.xml");
    box.setFile(source.string());
    EXPECT_NE(box.state().kindLabel.find(" (Первичный ЭПД)"), std::string::npos);
    EXPECT_EQ(box.state().urlPreview, baseUrl_ + "request/" + guid);
    rig.prompts.answerNext(PromptAnswer::Yes);
    journal::SendResult result = box.post();
    ASSERT_EQ(result.outcome, SendOutcome::Sent)
        << ::testing::PrintToString(rig.prompts.messageTexts());
    // The post appears when the document is sent and is absent from the preview. The remark begins
    // with a space, which is encoded with the rest.
    EXPECT_EQ(result.url, baseUrl_ + "request/" + guid + "?pto_id=99999&remark=" +
                              transport::encodeQueryValue(" ЭПД_2407-0153"));
}

// The post depends on the address alone, and the URL objects are used without sending anything.
// Empty parts are left out together with their names, so no stray "&" appears.
TEST(EpdParameters, ProductionGatewayGetsNoPost) {
    transport::GatewayUrls production("https://gateway.example/ServiceISZL/ecd/v2/");
    transport::GatewayUrls stage("https://ecd-stage.example/ServiceISZL/ecd/v2/");
    EXPECT_EQ(journal::epdParameters(production, "", ""), "");
    EXPECT_EQ(journal::epdParameters(stage, "", ""), "pto_id=99999");
    // The order is post, declaration, remark. The remark arrives already encoded and must pass
    // unchanged: R%2F1 does not become R%252F1.
    EXPECT_EQ(journal::epdParameters(stage, "G", "R%2F1"), "pto_id=99999&dt_guid=G&remark=R%2F1");
    EXPECT_EQ(journal::epdParameters(production, "", "R"), "remark=R");
}

// The request file byte for byte as the suite writes it, and a reason that
// would end the CDATA section early.
TEST(RevocationRequest, MatchesTheSuiteLayoutAndSurvivesCdataEnd) {
    const std::string expected =
        testing::readFileBytes(sharedDocument("5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml"));
    // The closing mark includes the tag after the section, so it matches at the end of the reason
    // and not at a "]]>" elsewhere.
    const std::string open = "<![CDATA[", close = "]]></Reason>";
    const auto from = expected.find(open) + open.size();
    const std::string reason = expected.substr(from, expected.find(close) - from);
    // The reason is taken from the expected file itself, so the comparison covers the layout
    // around it. The last argument is lower case here and comes out in upper case in the file
    // name.
    journal::RevocationRequest built = journal::buildRevocationRequest(
        "a3fee2d5-257c-4af0-8bf9-630a7eed5dcf", reason, "http://www.customs.gov.by/ServiceISZL",
        "5020dc4a-26e8-4ee4-be13-fe0ed6f636d4");
    EXPECT_EQ(built.text, expected);
    EXPECT_EQ(built.fileName(), "5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml");
    EXPECT_FALSE(built.reasonSplit);

    // The end mark is tried inside the text, alone, twice in a row, and in "]]]>>", where it
    // starts at the second character.
    for (const std::string tricky : {"a]]>b", "]]>", "x]]>]]>y", "]]]>>"}) {
        journal::RevocationRequest r =
            journal::buildRevocationRequest("G", tricky, "http://n/", "ID");
        EXPECT_TRUE(r.reasonSplit);
        // Parsing shows that the split text is still well-formed XML; the option keeps the parser
        // off the network.
        xmlDoc* doc = xmlReadMemory(r.text.data(), static_cast<int>(r.text.size()), nullptr,
                                    nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr) << r.text;
        xmlNode* info = xmlDocGetRootElement(doc)->children;
        // White space between elements is parsed as text nodes, so these are passed over to reach
        // the first element under the root.
        while (info && info->type != XML_ELEMENT_NODE)
            info = info->next;
        ASSERT_NE(info, nullptr);
        std::string reasonText;
        for (xmlNode* n = info->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE &&
                std::string_view(reinterpret_cast<const char*>(n->name)) == "Reason") {
                // The content of neighbouring CDATA sections comes back joined as one string,
                // which is how a split reason is read whole. The string is allocated by libxml2
                // and has to be released with xmlFree.
                xmlChar* content = xmlNodeGetContent(n);
                reasonText = reinterpret_cast<const char*>(content);
                xmlFree(content);
            }
        // A reader of the file must get the reason exactly as typed, with no trace of the split.
        EXPECT_EQ(reasonText, tricky);
        xmlFreeDoc(doc);
    }
}

}  // namespace
}  // namespace kordon::testing

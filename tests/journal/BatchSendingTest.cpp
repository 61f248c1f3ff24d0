// Sending a batch to the gateway stand: one confirmation and one password for
// the batch, a ДТС after its declaration, failures listed while the batch
// goes on, and nothing sent twice; kordon-tool send over a folder, and over
// one file, with the password taken the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "SigningTestFixture.h"
#include "StandFixture.h"
#include "base/Guid.h"
#include "journal/BatchSending.h"
#include "journal/Sending.h"
#include "signature/BatchSigning.h"
#include "signature/SignedFiles.h"
#include "support/ProgramRun.h"
#include "transport/JsonAnswers.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
using documents::BatchOutcome;

// Guard object that takes KORDON_PIN out of the environment for the length of a scope, so that the
// password has to come from the scripted prompts or from standard input. The variable belongs to
// the whole process, so a test keeps the guard alive as a named local for as long as it sends.
class WithoutEnvironmentPin {
public:
    WithoutEnvironmentPin() {
        // getenv returns a pointer into the environment itself, so the text is copied into saved_
        // before unsetenv can invalidate it.
        if (const char* value = std::getenv("KORDON_PIN"))
            saved_ = value;
        unsetenv("KORDON_PIN");
    }
    ~WithoutEnvironmentPin() { setenv("KORDON_PIN", saved_.c_str(), 1); }

private:
    std::string saved_;
};

// Each test gets its own client, prompts, signer and work folder, but the gateway stand is shared
// and keeps what earlier tests sent. Documents therefore go out under fresh GUID names, and
// journal lookups are made by GUID, never by counting the whole journal.
class BatchSendingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SharedStand::trustProviderRoot(TestSigner::shared().root.path());
    }

    // A shared sample copied under a new GUID name.
    fs::path copy(const std::string& sample) {
        // The GUID in the file name is what the journal is later searched by, through the file's
        // stem. Two copies of one sample are thus two different documents.
        return work.write(newGuid() + ".xml", readFileBytes(testDataDir() / "documents" / sample));
    }

    // The batch as the send box runs it: the signing batch signs what needs it.
    documents::BatchReport send(const std::vector<fs::path>& files,
                                const journal::BatchSendOptions& options, bool confirm = true) {
        // A new signing batch for each call: the password is remembered only within one batch, so
        // a test queues one password per call that gets as far as signing. The sign callback holds
        // this local by reference, which works because sendBatch returns before it goes out of
        // scope.
        signature::SigningBatch batch(signing.settings, signing.environment());
        journal::BatchSendEnvironment environment{
            .prompts = rig.prompts,
            .client = rig.client,
            .baseUrl = SharedStand::get().baseUrl(),
            .deleteSourceAfterSend = false,
            .sign = [&batch](const fs::path& source) { return batch.openAndSign(source, true); },
            .control = {.progress = [this](const documents::BatchProgress&) { ++progressCalls; },
                        .cancelRequested = [] { return false; }},
        };
        // The answer is queued before sendBatch runs, since the confirmation is asked inside that
        // call.
        rig.prompts.answerNext(confirm ? PromptAnswer::Yes : PromptAnswer::No);
        return journal::sendBatch(files, options, environment);
    }

    // The journal's records of a document GUID.
    std::vector<transport::JournalRecord> recordsOf(const std::string& guid) {
        transport::GatewayUrls urls(SharedStand::get().baseUrl());
        transport::HttpAnswer answer = rig.client.sendGatewayRequest(
            urls.searchByFileGuid(guid, 20), transport::GatewayRequestKind::Get);
        // An answer other than 200 leaves the list empty, so a caller expecting exactly one record
        // fails instead of passing on a failed query.
        std::vector<transport::JournalRecord> rows;
        transport::ParseTrace trace;
        if (answer.ResultCode == 200)
            transport::readRequestList(answer.HTTP_DocumentCoding, rows, trace, rig.prompts);
        return rows;
    }

    // Counts password questions put to the signer's prompts. The confirmation goes to the rig's
    // separate prompts, so the two kinds of question are checked independently.
    int secretQuestions() const {
        int secrets = 0;
        for (const auto& record : signing.prompts.records())
            secrets += record.kind == ScriptedPrompts::Record::Kind::Secret ? 1 : 0;
        return secrets;
    }

    GatewayRig rig;
    SigningFixture signing{"Kordon", true};
    TemporaryFolder work;
    // Raised by the progress callback and not reset between sends, so a test that sends several
    // times has to read it after the first one.
    int progressCalls = 0;
};

TEST_F(BatchSendingTest, TwentyMixedDocumentsOnePasswordEighteenSentAndNothingSentTwice) {
    // With KORDON_PIN set the password could be taken from there, and the count of password
    // questions below would prove nothing.
    WithoutEnvironmentPin noPin;
    // The ДТС are chosen first: the batch sends them after the declarations.
    std::vector<fs::path> files;
    for (const char* sample :
         {"customs-value-declaration-r038-form1.xml", "customs-value-declaration-r038-form1.xml",
          "customs-value-declaration-r038-form2.xml"})
        files.push_back(copy(sample));
    // 6 + 2 + 2 + 2 + 1 + 1 + 1 = 15 documents. With the 3 ДТС above that makes 18 that should be
    // sent, and the two bad ones added below bring the batch to 20.
    const std::vector<std::pair<const char*, int>> others = {
        {"goods-declaration-r055.xml", 6},   {"goods-declaration-correction-r055.xml", 2},
        {"transit-declaration-r048.xml", 2}, {"epd-archive-request.xml", 2},
        {"epd-archive-requirement.xml", 1},  {"preliminary-information-auto.xml", 1},
        {"report-by-warehouse.xml", 1}};
    for (const auto& [sample, count] : others)
        for (int i = 0; i < count; ++i)
            files.push_back(copy(sample));
    // One against its schema, one signed already.
    std::string invalid = readFileBytes(testDataDir() / "documents" / "goods-declaration-r055.xml");
    const std::string code = "<csdo:EDocCode>R.055</csdo:EDocCode>";
    // The unknown element goes in right after the document code, so the text remains well-formed
    // XML and only the schema check can refuse it.
    invalid.insert(invalid.find(code) + code.size(), "<csdo:NoSuchElement>1</csdo:NoSuchElement>");
    const fs::path schemaInvalid = work.write(newGuid() + ".xml", invalid);
    // Both bad documents are put in the middle, at 8 and 14, with good ones after them, so the 18
    // sent also show that a failure does not stop the batch. Inserting past index 3 keeps files[3]
    // the first goods declaration, which is used below.
    files.insert(files.begin() + 8, schemaInvalid);
    // A signer of its own, so that whatever it asks while preparing the signed file is not counted
    // among the batch's questions.
    SigningFixture presigner;
    const fs::path toSign = presigner.sample("goods-declaration-r055.xml", newGuid() + ".xml");
    auto presigned =
        signature::runSigning(toSign.string(), presigner.settings, presigner.environment());
    ASSERT_TRUE(presigned.has_value());
    const fs::path alreadySigned = work.write(newGuid() + ".xml", readFileBytes(*presigned));
    files.insert(files.begin() + 14, alreadySigned);
    ASSERT_EQ(files.size(), 20u);

    // A ДТС whose number names no declaration of the batch takes the box's.
    const std::string boxDeclaration = files[3].stem().string();
    signing.prompts.answerNextText(std::string(kContainerPassword));
    const documents::BatchReport report =
        send(files, {.customsPost = "06650", .linkedDeclaration = boxDeclaration});

    EXPECT_EQ(secretQuestions(), 1);
    EXPECT_TRUE(signing.prompts.scriptUsedUp());
    ASSERT_EQ(rig.prompts.records().size(), 1u) << "one question, no box per document";
    EXPECT_EQ(rig.prompts.records()[0].message.text, "Отправить 20 документов в НАСТД?");
    EXPECT_EQ(rig.prompts.records()[0].message.question, Question::ConfirmSend);
    // Progress is reported once per document, the two failed ones included.
    EXPECT_EQ(progressCalls, 20);
    ASSERT_EQ(report.rows.size(), 20u);
    EXPECT_EQ(report.count(BatchOutcome::Sent), 18) << documents::batchReportText(report);
    EXPECT_EQ(report.count(BatchOutcome::Failed), 2) << documents::batchReportText(report);
    // Rows come back in sending order, not in the order the files were chosen, so they are looked
    // up by file. The map points into report.rows, which stays unchanged to the end of the test;
    // the second run is compared with it too.
    std::map<fs::path, const documents::BatchRow*> byFile;
    for (const auto& row : report.rows)
        byFile[row.file] = &row;
    EXPECT_NE(byFile.at(schemaInvalid)->message.find("NoSuchElement"), std::string::npos)
        << byFile.at(schemaInvalid)->message;
    EXPECT_EQ(byFile.at(alreadySigned)->message, "! ИСХОДНЫЙ ДОКУМЕНТ НЕ ДОЛЖЕН ИМЕТЬ ЭЦП !");
    // The ДТС come last, each after the declarations it belongs to.
    for (std::size_t i = 0; i < 3; ++i) {
        // The three ДТС were files 0 to 2 when chosen and must be rows 17 to 19 of the 20.
        EXPECT_EQ(report.rows[17 + i].kind == documents::DocumentKind::CustomsValueForm1 ||
                      report.rows[17 + i].kind == documents::DocumentKind::CustomsValueForm2,
                  true);
        EXPECT_EQ(report.rows[17 + i].outcome, BatchOutcome::Sent) << report.rows[17 + i].message;
    }
    for (const auto& row : report.rows) {
        if (row.outcome != BatchOutcome::Sent)
            continue;
        // The output of a sent row is kept for the second run, where a skipped row must name the
        // same request.
        EXPECT_FALSE(row.output.empty());
        EXPECT_FALSE(fs::exists(signature::signedOutputFile(row.file)))
            << "the signed copy lives only for the send";
        EXPECT_TRUE(fs::exists(row.file)) << "FileIn_Del is off";
    }

    // The same batch again: every document the journal holds is skipped.
    signing.prompts.answerNextText(std::string(kContainerPassword));
    const documents::BatchReport again =
        send(files, {.customsPost = "06650", .linkedDeclaration = boxDeclaration});
    EXPECT_EQ(again.count(BatchOutcome::Sent), 0) << documents::batchReportText(again);
    EXPECT_EQ(again.count(BatchOutcome::Skipped), 18) << documents::batchReportText(again);
    EXPECT_EQ(again.count(BatchOutcome::Failed), 2);
    // The two failed documents fail again rather than being skipped: they never reached the
    // journal, so nothing there matches their GUIDs.
    for (std::size_t i = 0; i < again.rows.size(); ++i) {
        const documents::BatchRow& row = again.rows[i];
        if (row.outcome != BatchOutcome::Skipped)
            continue;
        EXPECT_EQ(row.output, byFile.at(row.file)->output) << "the request sent the first time";
        EXPECT_NE(row.message.find("уже есть в журнале"), std::string::npos) << row.message;
        EXPECT_EQ(recordsOf(row.file.stem().string()).size(), 1u) << row.file;
    }

    // Asked to send again, the batch leaves the decision to the gateway, which
    // refuses a GUID it holds: the refusal is listed, nothing is stored twice.
    // A new batch asks its own password.
    signing.prompts.answerNextText(std::string(kContainerPassword));
    const documents::BatchReport resent =
        send({files[3]}, {.customsPost = "06650", .linkedDeclaration = {}, .sendAgain = true});
    ASSERT_EQ(resent.rows.size(), 1u);
    EXPECT_EQ(resent.rows[0].outcome, BatchOutcome::Failed);
    EXPECT_NE(resent.rows[0].message.find("Bad Request"), std::string::npos)
        << resent.rows[0].message;
    EXPECT_EQ(recordsOf(files[3].stem().string()).size(), 1u);
    // Three passwords were queued, one before each send; an unused one would mean that some batch
    // did not ask.
    EXPECT_TRUE(signing.prompts.scriptUsedUp());
}

TEST_F(BatchSendingTest, NoAtTheConfirmationSignsAndSendsNothing) {
    const std::vector<fs::path> files = {copy("goods-declaration-r055.xml"),
                                         copy("transit-declaration-r048.xml")};
    // The counter is compared with its value before the send, so requests made while the fixture
    // was set up do not matter.
    const int before = rig.requests;
    const documents::BatchReport report = send(files, {.customsPost = "06650"}, false);
    EXPECT_EQ(rig.requests, before);
    EXPECT_EQ(report.count(BatchOutcome::Cancelled), 2);
    EXPECT_EQ(report.rows[0].message, "Действие отменено");
    // Signed copies would go to Out beside the sources; its absence shows that signing never
    // began.
    EXPECT_FALSE(fs::exists(work.path() / "Out"));
    EXPECT_EQ(secretQuestions(), 0);
}

TEST_F(BatchSendingTest, ChecksOfEachDocumentFailItAloneBeforeSigning) {
    // Without a customs post only the ЭПД goes; a ДТС with no declaration is refused.
    const std::vector<fs::path> files = {
        copy("goods-declaration-r055.xml"), copy("customs-value-declaration-r038-form2.xml"),
        copy("epd-archive-request.xml"), work.write(newGuid() + "_RV.xml", "<x/>")};
    WithoutEnvironmentPin noPin;
    signing.prompts.answerNextText(std::string(kContainerPassword));
    // A post of blanks counts as no post.
    const documents::BatchReport report = send(files, {.customsPost = " "});
    ASSERT_EQ(report.rows.size(), 4u);
    EXPECT_EQ(report.rows[0].message, journal::kNoPostMessage);
    EXPECT_EQ(report.rows[2].outcome, BatchOutcome::Failed);
    // The ДТС, second in the list, moves to the end, so files[3] becomes row 2 and the ЭПД row 1.
    EXPECT_EQ(report.rows[2].file, files[3]);
    EXPECT_EQ(report.rows[1].outcome, BatchOutcome::Sent) << report.rows[1].message;
    // No linked declaration is given either, yet the message is the one about the post: that is
    // what gets reported first.
    EXPECT_EQ(report.rows[3].message, journal::kNoPostMessage) << "the ДТС is checked in its turn";
}

// kordon-tool's settings file: the test signer's certificate and the shared
// stand's user, sources kept after sending.
fs::path toolSettings(const TemporaryFolder& folder) {
    // The tool runs as a separate program and knows the stand only through this file: its address,
    // the user's token and the user id.
    const auto& user = SharedStand::get().process().credentials();
    return folder.write("Shlagbaum.ini",
                        "[CERT]\r\nSERIALNOMER=" + TestSigner::shared().issued.serialText +
                            "\r\n[OAIS]\r\nWEB_SERVICE_URL=" + SharedStand::get().baseUrl() +
                            "\r\nTokenISZL=" + user.token + "\r\nUserIdServiceOAIS=" + user.userId +
                            "\r\nFileIn_Del=0\r\n");
}

TEST(BatchSendingTool, KordonToolSendsAFolderAndSkipsItTheSecondTime) {
    SharedStand::trustProviderRoot(TestSigner::shared().root.path());
    // The password from the environment; standard input gives none.
    setenv("KORDON_PIN", kContainerPassword, 1);
    TemporaryFolder folder;
    const fs::path ini = toolSettings(folder);
    const std::string documents = testDataDir() / "documents";
    folder.write("in/" + newGuid() + ".xml",
                 readFileBytes(fs::path(documents) / "customs-value-declaration-r038-form1.xml"));
    folder.write("in/" + newGuid() + ".xml",
                 readFileBytes(fs::path(documents) / "goods-declaration-r055.xml"));
    // Both runs use the same arguments on the same folder. The settings keep the sources, so the
    // second run finds the two files again and has something to skip.
    const std::vector<std::string> args = {"send",
                                           (folder.path() / "in").string(),
                                           "--pto",
                                           "06650",
                                           "--ini",
                                           ini.string(),
                                           "--provider-root",
                                           TestSigner::shared().root.path().string(),
                                           "--xsd",
                                           schemaDir().string()};
    ProgramRun first = runProgram(KORDON_TOOL, args, folder);
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    std::vector<std::string> lines;
    std::istringstream out(first.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    // One line per document, then the summary.
    ASSERT_EQ(lines.size(), 3u) << first.out << first.err;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[0].rfind("отправлен\t", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\tDT\t"), std::string::npos) << "the declaration first: " << lines[0];
    EXPECT_EQ(lines[1].rfind("отправлен\t", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Документов: 2, отправлено: 2, ошибок: 0");

    ProgramRun second = runProgram(KORDON_TOOL, args, folder);
    // A skipped document is not an error, so the exit code stays 0.
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("Документов: 2, пропущено: 2, ошибок: 0"), std::string::npos)
        << second.out;
}

// One file and a batch take the password from the same place: here a line of
// standard input, KORDON_PIN being unset.
TEST(BatchSendingTool, KordonToolSendsOneFileAndAFolderWithThePasswordOnStandardInput) {
    SharedStand::trustProviderRoot(TestSigner::shared().root.path());
    WithoutEnvironmentPin noPin;
    TemporaryFolder folder;
    const fs::path ini = toolSettings(folder);
    const std::string declaration =
        readFileBytes(testDataDir() / "documents" / "goods-declaration-r055.xml");
    // The single file lies beside the "in" folder, not inside it, so the folder case counts one
    // document. The same text under two GUIDs makes two documents for the gateway.
    const fs::path single = folder.write(newGuid() + ".xml", declaration);
    folder.write("in/" + newGuid() + ".xml", declaration);
    struct Case {
        fs::path name;
        std::string summary;  // the batch's last line; empty for one file
    };
    for (const Case& c : {Case{single, ""},
                          Case{folder.path() / "in", "Документов: 1, отправлено: 1, ошибок: 0"}}) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram(
            KORDON_TOOL,
            {"send", c.name.string(), "--pto", "06650", "--ini", ini.string(), "--provider-root",
             TestSigner::shared().root.path().string(), "--xsd", schemaDir().string()},
            folder, std::string(kContainerPassword) + "\n");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        if (c.summary.empty()) {
            // Checked first because an empty output would also pass the digits-only test that
            // follows.
            EXPECT_FALSE(run.out.empty());
            EXPECT_EQ(run.out.find_first_not_of("0123456789\n"), std::string::npos)
                << "the request identifier: " << run.out;
        } else {
            EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
        }
        EXPECT_EQ(run.err.find(kContainerPassword), std::string::npos)
            << "the password is never echoed";
    }
}

}  // namespace
}  // namespace kordon::testing

// Signing a batch: one password for every document, a failure listed while
// the batch goes on, Cancel between documents, the certificate fixed for the
// batch, and kordon-tool sign over several files and a folder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "SigningTestFixture.h"
#include "signature/BatchSigning.h"
#include "signature/SignedFiles.h"
#include "support/ProgramRun.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using documents::BatchOutcome;
using testing::SigningFixture;

// The environment's PIN taken away for a test, so that the password is asked.
class WithoutEnvironmentPin {
public:
    WithoutEnvironmentPin() {
        // The value is copied into a string before the variable is removed, because the pointer
        // getenv returns must not be relied on after the environment changes.
        if (const char* value = std::getenv("KORDON_PIN"))
            saved_ = value;
        unsetenv("KORDON_PIN");
    }
    ~WithoutEnvironmentPin() { setenv("KORDON_PIN", saved_.c_str(), 1); }

private:
    std::string saved_;
};

// Counts the password questions alone, so message boxes recorded by the same script do not disturb
// the number the tests compare with 1.
int secretQuestions(const testing::ScriptedPrompts& prompts) {
    int secrets = 0;
    for (const auto& record : prompts.records())
        secrets += record.kind == testing::ScriptedPrompts::Record::Kind::Secret ? 1 : 0;
    return secrets;
}

// A goods declaration with an element its schema does not allow.
std::string schemaInvalidDeclaration() {
    std::string bytes =
        testing::readFileBytes(testing::testDataDir() / "documents" / "goods-declaration-r055.xml");
    // The extra element goes in right behind the first R.055 code element. The text stays
    // well-formed XML, so the document gets past the parser and it is the schema check that has to
    // reject it.
    const std::string code = "<csdo:EDocCode>R.055</csdo:EDocCode>";
    bytes.insert(bytes.find(code) + code.size(), "<csdo:NoSuchElement>1</csdo:NoSuchElement>");
    return bytes;
}

// Returns bare names rather than full paths, so a test can compare them with literals. They are
// sorted because directory_iterator promises no order. Subfolders are not entered, but an entry of
// any type is listed, so a stray leftover shows up in the comparison.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(BatchSigning, AsksThePasswordOnceListsFailuresAndGoesOn) {
    // The whole scenario runs once for each mode with a new fixture, so neither the script nor the
    // files of the first pass can help the second.
    for (settings::SigningMode mode :
         {settings::SigningMode::Norim, settings::SigningMode::STBCrypt}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Declared before the fixture, so the variable is gone while the fixture is built and
        // comes back only after the fixture is destroyed.
        WithoutEnvironmentPin noPin;
        SigningFixture fixture("Kordon", true);
        fixture.settings.mode = mode;
        // A single answer is queued for five documents. The checks on secretQuestions and
        // scriptUsedUp then show together that it was needed and that no second password question
        // followed.
        fixture.prompts.answerNextText(std::string(testing::kContainerPassword));
        std::vector<fs::path> files;
        // Good and bad files alternate: 1, 3 and 5 can be signed, 2 breaks its schema and 4 is no
        // customs document. Each failure is therefore followed by a document that must still be
        // signed.
        files.push_back(fixture.sample("goods-declaration-r055.xml", "DT_1.xml"));
        files.push_back(fixture.work.write("DT_2.xml", schemaInvalidDeclaration()));
        files.push_back(fixture.sample("customs-value-declaration-r038-form1.xml", "DTC_3.xml"));
        files.push_back(fixture.work.write("note_4.xml", "<note>not a customs document</note>"));
        files.push_back(fixture.sample("transit-declaration-r048.xml", "TD_5.xml"));

        std::vector<std::string> progress;
        const documents::BatchReport report = signature::signBatch(
            files, fixture.settings, fixture.environment(),
            {.progress = [&](const documents::BatchProgress& p) { progress.push_back(p.text()); },
             .cancelRequested = [] { return false; }});

        EXPECT_EQ(secretQuestions(fixture.prompts), 1);
        EXPECT_TRUE(fixture.prompts.scriptUsedUp());
        EXPECT_TRUE(fixture.prompts.messageTexts().empty())
            << "a batch shows no box per document: "
            << ::testing::PrintToString(fixture.prompts.messageTexts());
        EXPECT_EQ(progress,
                  (std::vector<std::string>{"документ 1 из 5", "документ 2 из 5", "документ 3 из 5",
                                            "документ 4 из 5", "документ 5 из 5"}));
        ASSERT_EQ(report.rows.size(), 5u);
        // Indexed like the files vector. The loop below relies on the report keeping the order of
        // the input, one row for each file, failed ones included.
        const BatchOutcome expected[] = {BatchOutcome::Signed, BatchOutcome::Failed,
                                         BatchOutcome::Signed, BatchOutcome::Failed,
                                         BatchOutcome::Signed};
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(files[i].string());
            EXPECT_EQ(report.rows[i].outcome, expected[i]) << report.rows[i].message;
            EXPECT_EQ(report.rows[i].file, files[i]);
            if (expected[i] == BatchOutcome::Signed) {
                EXPECT_EQ(report.rows[i].output, signature::signedOutputFile(files[i]).string());
                // The signature is checked again from the bytes on disk, by a helper whose empty
                // result means that it has no complaint.
                EXPECT_EQ(testing::independentCheck(testing::readFileBytes(report.rows[i].output)),
                          "");
            } else {
                // A failed row must leave nothing at the path where its signed copy would have
                // gone.
                EXPECT_FALSE(fs::exists(signature::signedOutputFile(files[i])));
            }
        }
        EXPECT_EQ(report.rows[0].kind, documents::DocumentKind::GoodsDeclaration);
        EXPECT_EQ(report.rows[0].outgoingNumber, "2407-0153");
        // The message has to name the offending element, so that the user can find it in the
        // document; a bare statement that the schema check failed would not pass.
        EXPECT_NE(report.rows[1].message.find("NoSuchElement"), std::string::npos)
            << report.rows[1].message;
        EXPECT_NE(report.rows[3].message.find("Недопустимый тип декларации для подписи"),
                  std::string::npos)
            << report.rows[3].message;
        EXPECT_EQ(report.summary(), "Документов: 5, подписано: 3, ошибок: 2");
        EXPECT_TRUE(fixture.clipboard.text().empty()) << "the batch leaves the clipboard alone";
        // Each document has its own protocol section after its heading.
        int headings = 0;
        // rfind with start position 0 can match only at the beginning of the line, so this is a
        // prefix test. Five documents give five headings, the two failed ones included.
        for (const std::string& line : fixture.protocol)
            headings += line.rfind("==== Пакет: документ ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(headings, 5);
        // The summary closes the protocol, so nothing may be written after it when the batch ends.
        EXPECT_EQ(fixture.protocol.back(), report.summary());
    }
}

TEST(BatchSigning, AnAlreadySignedDocumentFailsAndAWrongPasswordSignsNothing) {
    WithoutEnvironmentPin noPin;
    {
        SigningFixture fixture;
        fs::path first = fixture.sample("goods-declaration-r055.xml", "DT_1.xml");
        // The last argument is left empty, so the batch must also work when the caller gives
        // neither a progress nor a cancel function.
        auto report = signature::signBatch({first}, fixture.settings, fixture.environment(), {});
        // An ASSERT, because the next step reads the output file of this row and makes no sense
        // without it.
        ASSERT_EQ(report.rows.at(0).outcome, BatchOutcome::Signed) << report.rows[0].message;
        // The signed copy given back as a source.
        fs::path again =
            fixture.work.write("DT_9.xml", testing::readFileBytes(report.rows[0].output));
        // The signed copy comes first, so its failure must not stop the file behind it. DT_1.xml
        // is signed for the second time here, while its output from the first batch is still on
        // disk.
        report = signature::signBatch({again, first}, fixture.settings, fixture.environment(), {});
        EXPECT_EQ(report.rows.at(0).outcome, BatchOutcome::Failed);
        EXPECT_EQ(report.rows[0].message, "Документ уже подписан");
        EXPECT_EQ(report.rows.at(1).outcome, BatchOutcome::Signed);
    }
    SigningFixture fixture("Kordon", true);
    // One wrong answer is queued for two documents. The batch must carry the failure over to the
    // second row instead of asking again.
    fixture.prompts.answerNextText(std::string("wrong"));
    std::vector<fs::path> files = {fixture.sample("goods-declaration-r055.xml", "DT_1.xml"),
                                   fixture.sample("transit-declaration-r048.xml", "TD_2.xml")};
    auto report = signature::signBatch(files, fixture.settings, fixture.environment(), {});
    EXPECT_EQ(secretQuestions(fixture.prompts), 1) << "a wrong password is not asked again";
    ASSERT_EQ(report.rows.size(), 2u);
    for (const auto& row : report.rows) {
        EXPECT_EQ(row.outcome, BatchOutcome::Failed);
        // Each row has to hold both the general statement that the key container was not opened
        // and, in the next check, the cause, a wrong password.
        EXPECT_NE(row.message.find("Не открыт контейнер ключей!"), std::string::npos)
            << row.message;
        EXPECT_NE(row.message.find("Неверный пароль"), std::string::npos) << row.message;
    }
    EXPECT_FALSE(fs::exists(fixture.work.path() / "Out" / "DT_1.sgn.xml"));
}

TEST(BatchSigning, CancelAfterTheThirdDocumentLeavesExactlyThreeSignedFiles) {
    SigningFixture fixture;
    std::vector<fs::path> files;
    for (int i = 1; i <= 6; ++i)
        files.push_back(
            fixture.sample("goods-declaration-r055.xml", "DT_" + std::to_string(i) + ".xml"));
    // Ties the two callbacks together: progress stores the number of the document being started,
    // counted from 1, and cancelRequested reads it. For the third document p.index is 2, so
    // started becomes 3 and every later query answers yes.
    std::size_t started = 0;
    const documents::BatchReport report = signature::signBatch(
        files, fixture.settings, fixture.environment(),
        {.progress = [&](const documents::BatchProgress& p) { started = p.index + 1; },
         // The user presses Cancel while the third document is signed.
         .cancelRequested = [&] { return started >= 3; }});
    EXPECT_TRUE(report.cancelled);
    // Documents that were never started still get a row, so the report keeps the size of the
    // input: three signed and three cancelled.
    ASSERT_EQ(report.rows.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(report.rows[i].outcome, i < 3 ? BatchOutcome::Signed : BatchOutcome::Cancelled);
    // Nothing beside the three signed copies: no temporary file, no half-written one.
    EXPECT_EQ(filesIn(fixture.work.path() / "Out"),
              (std::vector<fs::path>{"DT_1.sgn.xml", "DT_2.sgn.xml", "DT_3.sgn.xml"}));
    // The third copy matters most here: Cancel was already being reported while it was made, and
    // it must still be complete and valid.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(testing::independentCheck(testing::readFileBytes(report.rows[i].output)), "");
    // Six files less the three signed ones leave 3 unprocessed.
    EXPECT_NE(report.summary().find("не обработано: 3"), std::string::npos) << report.summary();
}

TEST(BatchSigning, TheCertificateOfTheBatchStaysWhenTheWindowsChangesIt) {
    SigningFixture fixture;
    // The batch object is driven directly, not through signBatch, so that the test can change the
    // fixture between two documents.
    signature::SigningBatch batch(fixture.settings, fixture.environment());
    // open() comes before the first sign(). Everything after it depends on its success, hence the
    // ASSERT with the batch's own error text.
    ASSERT_TRUE(batch.open()) << batch.error();
    const auto first = batch.sign(fixture.sample("goods-declaration-r055.xml", "DT_1.xml"));
    EXPECT_EQ(first.outcome, BatchOutcome::Signed) << first.message;
    // The window's certificate is dropped in the middle of the batch.
    fixture.certificate = certificates::SigningCertificate{};
    // This succeeds only if the batch no longer looks at the fixture's certificate once it is
    // open. The runSigning call below, given a fresh environment from the same fixture, shows that
    // the certificate really is gone.
    const auto second = batch.sign(fixture.sample("goods-declaration-r055.xml", "DT_2.xml"));
    EXPECT_EQ(second.outcome, BatchOutcome::Signed) << second.message;
    // Without the batch the run refuses at once.
    EXPECT_FALSE(
        signature::runSigning(fixture.sample("goods-declaration-r055.xml", "DT_3.xml").string(),
                              fixture.settings, fixture.environment())
            .has_value());
    EXPECT_EQ(fixture.prompts.lastMessage().text, "Не выбран сертификат для работы");
}

// kordon-tool sign over a folder and a file, the password on standard input.
TEST(BatchSigning, KordonToolSignsAFolderWithOnePasswordLineAndExitsTwoOnAFailure) {
    testing::TestSigner& signer = testing::TestSigner::shared();
    testing::TemporaryFolder folder;
    const std::string declaration =
        testing::readFileBytes(testing::testDataDir() / "documents" / "goods-declaration-r055.xml");
    // The folder gets two valid declarations and one that breaks the schema; a fourth file lies
    // outside it. One command line thus covers a folder argument and a file argument together.
    folder.write("in/DT_1.xml", declaration);
    folder.write("in/DT_2.xml", declaration);
    folder.write("in/DT_3.xml", schemaInvalidDeclaration());
    const fs::path single = folder.write("DT_4.xml", declaration);
    auto run = [&](const std::string& input, const std::vector<std::string>& names) {
        // The input reaches the tool through a pipe, and the shell's printf turns the two
        // characters backslash and n into a line end. Removing KORDON_PIN forces the tool to read
        // that line. Standard error goes to a file, so that the captured output holds only the
        // result lines.
        std::string command =
            "printf '" + input + "' | env -u KORDON_PIN '" + std::string(KORDON_TOOL) + "' sign";
        for (const auto& name : names)
            command += " '" + name + "'";
        command += " --provider-root '" + signer.root.path().string() + "' --cert '" +
                   signer.issued.serialText + "' --xsd '" + testing::schemaDir().string() +
                   "' 2>'" + folder.file("err").string() + "'";
        testing::ProgramRun result;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[512];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            result.out.append(buffer, got);
        const int status = pclose(pipe);
        // pclose returns a wait status, not an exit code. The status is that of the last command
        // in the pipe, the tool; -1 stands for a run that did not exit normally.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = folder.read("err");
        return result;
    };
    testing::ProgramRun signedRun = run(std::string(testing::kContainerPassword) + "\\n",
                                        {(folder.path() / "in").string(), single.string()});
    EXPECT_EQ(signedRun.exitCode, 2) << signedRun.err;
    std::vector<std::string> lines;
    std::istringstream out(signedRun.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    // Four documents and the summary make five lines. The folder's files come first in name order,
    // then the single file, so index 2 is DT_3.xml and index 3 is DT_4.xml.
    ASSERT_EQ(lines.size(), 5u) << signedRun.out;
    // A result line starts with the outcome, a tab and the source path; what follows is left open
    // by comparing the beginning only.
    EXPECT_EQ(lines[0].rfind("подписан\t" + (folder.path() / "in" / "DT_1.xml").string(), 0), 0u);
    EXPECT_EQ(lines[2].rfind("ошибка\t" + (folder.path() / "in" / "DT_3.xml").string(), 0), 0u);
    EXPECT_NE(lines[2].find("NoSuchElement"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].rfind("подписан\t" + single.string(), 0), 0u);
    EXPECT_EQ(lines[4], "Документов: 4, подписано: 3, ошибок: 1");
    // The Out folder is made beside each source, so the single file's copy does not land under the
    // in folder.
    EXPECT_TRUE(fs::exists(folder.path() / "Out" / "DT_4.sgn.xml"));
    EXPECT_EQ(signedRun.err.find(testing::kContainerPassword), std::string::npos)
        << "the password is never echoed";

    // All good: exit 0. A wrong password line: nothing signed, exit 2.
    fs::remove_all(folder.path() / "in" / "Out");
    // Without the invalid file only DT_1 and DT_2 are left, and the exit code must drop from 2 to
    // 0.
    fs::remove(folder.path() / "in" / "DT_3.xml");
    EXPECT_EQ(
        run(std::string(testing::kContainerPassword) + "\\n", {(folder.path() / "in").string()})
            .exitCode,
        0);
    // Cleared again, since the copies from the good run would otherwise make the final check fail
    // whatever the wrong password did.
    fs::remove_all(folder.path() / "in" / "Out");
    testing::ProgramRun wrong = run("nope\\n", {(folder.path() / "in").string()});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_FALSE(fs::exists(folder.path() / "in" / "Out" / "DT_1.sgn.xml"));
}

}  // namespace
}  // namespace kordon

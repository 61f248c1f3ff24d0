// Fetching attribute certificates from the gateway stand's replica route and
// saving them beside the program.
#include <gtest/gtest.h>

#include <memory>

#include "TestPki.h"
#include "certificates/AttributeCertificate.h"
#include "certificates/AttributeCertificateExport.h"
#include "e2e/GatewayStandProcess.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "transport/HttpTransport.h"

namespace kordon::certificates {
namespace {

namespace fs = std::filesystem;

// One stand for the program, holding three attribute certificates for one
// holder's serial number, issued by the test PKI.
class ReplicaStand {
public:
    // The function-local static is built on the first call, so tests that don't ask for the stand
    // don't pay for its PKI and process. Later calls share the same instance, and tests must
    // therefore not change what it serves.
    static ReplicaStand& get() {
        static ReplicaStand stand;
        return stand;
    }
    testing::GatewayStandProcess& process() { return *process_; }
    const std::vector<Bytes>& issued() const { return issued_; }
    std::string holderSerial() const { return holder_.serialText; }

private:
    // The order of steps matters: the PKI is initialised before it issues, the holder exists
    // before its serial is used for a folder name, and the replica files are in place before the
    // process starts.
    ReplicaStand() {
        pki::TestPki pki(folder_.path() / "provider", "authority-pin");
        pki.init();
        pki::IssueRequest request;
        request.name = "Козлов Кирилл";
        request.taxNumber = "190000009";
        request.password = "holder-pin";
        holder_ = pki.issue(request);
        process_ = std::make_unique<testing::GatewayStandProcess>(folder_.path() / "stand");
        const std::string serial = compactSerial();
        const char* titles[] = {"Декларант", "Главный бухгалтер", "Директор"};
        for (const char* title : titles) {
            pki::AttributeCertificateRequest ac;
            ac.holderCertificate = holder_.der;
            ac.attributes = pki::organisationAttributes("190000009", "", "г. Минск", "",
                                                        "ООО \"Кордон Трейд\"", title);
            issued_.push_back(pki.issueAttributeCertificate(ac));
            // The size is read after push_back, so the files are numbered 1.acr to 3.acr. That
            // order matches issued_, which the export test compares with the saved files index by
            // index.
            folder_.write("stand/replica/" + serial + "/" + std::to_string(issued_.size()) + ".acr",
                          toString(issued_.back()));
        }
        process_->start();
    }

public:
    // The serial as the user types it after the spaces are gone.
    std::string compactSerial() const {
        // Drops the blanks that group the digits, so "4A0B 0102" becomes "4A0B0102". The
        // constructor calls this as well, which works because holder_ has been filled by then.
        std::string serial;
        for (char c : holder_.serialText)
            if (c != ' ')
                serial += c;
        return serial;
    }

private:
    // Members are destroyed in reverse order, so process_ goes first and the folder it was given
    // is removed after it.
    testing::TemporaryFolder folder_;
    pki::IssuedCertificate holder_;
    std::vector<Bytes> issued_;
    std::unique_ptr<testing::GatewayStandProcess> process_;
};

class AttributeCertificateExportTest : public ::testing::Test {
protected:
    // Declaration order is construction order here: log needs logs and clock, and http needs log
    // and prompts. GoogleTest builds a new fixture for each test, so the records, the last request
    // and the program folder start out fresh.
    testing::ScriptedPrompts prompts;
    testing::ManualClock clock{std::chrono::system_clock::now()};
    testing::TemporaryFolder logs;
    testing::TemporaryFolder program;
    transport::TransportLog log{logs.file("transport.log"), clock};
    transport::HttpTransport http{log, prompts};

    // An empty token means the stand's own valid one, so a test passes a token just to have it
    // refused. Files are saved to the program folder, and no file is required unless the test adds
    // one.
    AttributeCertificateExport settings(std::string token = "") {
        auto& stand = ReplicaStand::get().process();
        return {.webServiceUrl = stand.baseUrl(),
                .replicaToken = token.empty() ? stand.credentials().replicaToken : token,
                .folder = program.path(),
                .requiredFiles = {}};
    }
};

TEST_F(AttributeCertificateExportTest, ThreeCertificatesGiveThreeFilesNamedBySerial) {
    auto& stand = ReplicaStand::get();
    const std::string serial = stand.compactSerial();
    // The user types the serial as the chooser shows it: in groups of four.
    prompts.answerNextText(stand.holderSerial());
    const auto saved = exportAttributeCertificates(settings(), http, prompts);

    ASSERT_EQ(saved.size(), 3u) << prompts.lastMessage().text;
    // The first name carries no number and the second starts at _2, as exportedFileName builds
    // them.
    const std::string names[] = {serial + ".acr", serial + "_2.acr", serial + "_3.acr"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(saved[i], program.file(names[i]));
        EXPECT_EQ(program.read(names[i]), toString(stand.issued()[i])) << names[i];
    }
    // Two records make up a successful export: the input box for the serial, then the closing
    // report.
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[0].message.caption, "Экспорт аттрибутного сертификата из БД");
    EXPECT_EQ(prompts.records()[0].message.text, "Серийный номер СОКа:");
    const PromptMessage& report = prompts.lastMessage();
    // A CRLF follows the folder and each file name, the last one included, so the closing word
    // stands on its own line after a space.
    EXPECT_EQ(report.text, "Экспорт аттрибутного сертификата из БД в\r\n" +
                               program.path().string() + "\r\n" + names[0] + "\r\n" + names[1] +
                               "\r\n" + names[2] + "\r\n" + " завершен");
    EXPECT_EQ(report.caption, "Внимание");
    EXPECT_EQ(report.icon, PromptIcon::Warning);
    EXPECT_TRUE(report.topmost);

    // The saved files are the holder's attribute certificates, readable as such.
    const settings::Attr_Cert_Info third = readAttributeCertificate(saved[2], program.path());
    EXPECT_TRUE(third.valid);
    // This title was issued last, so finding it in the third file also shows that the order of
    // issue is kept.
    EXPECT_EQ(third.title, "Директор");

    // A second export replaces the files.
    program.write(names[1], "old");
    prompts.answerNextText(serial);
    EXPECT_EQ(exportAttributeCertificates(settings(), http, prompts).size(), 3u);
    // The planted "old" text is gone: a repeated export uses the same names again and does not go
    // on to _4.
    EXPECT_EQ(program.read(names[1]), toString(stand.issued()[1]));
}

TEST_F(AttributeCertificateExportTest, AnswersOtherThan200AreExplainedAndSaveNothing) {
    prompts.answerNextText(ReplicaStand::get().compactSerial());
    // A refused token and an unknown serial end alike, with an empty result and a message
    // captioned "Сообщение". The folder is checked once, after both attempts.
    EXPECT_TRUE(exportAttributeCertificates(settings("wrong-token"), http, prompts).empty());
    EXPECT_EQ(prompts.lastMessage().caption, "Сообщение");
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Information);
    EXPECT_TRUE(prompts.lastMessage().topmost);

    prompts.answerNextText("FFFF0000");  // no certificates for this serial
    EXPECT_TRUE(exportAttributeCertificates(settings(), http, prompts).empty());
    EXPECT_EQ(prompts.lastMessage().caption, "Сообщение");
    EXPECT_TRUE(fs::is_empty(program.path()));
}

TEST_F(AttributeCertificateExportTest, CancelOrAnUnsafeSerialRequestsNothing) {
    // nullopt stands for a cancelled input box. No error message follows it, unlike the empty
    // string in the list below, which is an answer and is reported.
    prompts.answerNextText(std::nullopt);
    EXPECT_TRUE(exportAttributeCertificates(settings(), http, prompts).empty());
    EXPECT_EQ(prompts.records().size(), 1u) << "the input box only";

    // The serial becomes part of file names, so path separators, dots and query characters are
    // refused, as are blank answers. Each refusal comes before a request is made.
    for (const char* serial : {"../../etc/x", "4A0B/..", "", "   ", "4A0B?x=1"}) {
        prompts.answerNextText(serial);
        EXPECT_TRUE(exportAttributeCertificates(settings(), http, prompts).empty()) << serial;
        EXPECT_EQ(prompts.lastMessage().caption, "Ошибка") << serial;
    }
    // http belongs to this test's fixture, so an empty URL covers the cancelled attempt and the
    // whole loop.
    EXPECT_TRUE(http.lastRequest().URL.empty()) << "no request was made";
    EXPECT_TRUE(fs::is_empty(program.path()));
}

TEST_F(AttributeCertificateExportTest, AMissingTlsFileIsReportedBeforeAnyRequest) {
    AttributeCertificateExport missing = settings();
    // The program folder starts empty, so the named file is certain to be absent. The serial
    // itself is acceptable, which leaves the file as the reason for stopping.
    missing.requiredFiles = {program.file("ca-certificates.crt")};
    prompts.answerNextText("4A0B");
    EXPECT_TRUE(exportAttributeCertificates(missing, http, prompts).empty());
    EXPECT_EQ(prompts.lastMessage().text,
              "Отсутствует файл " + program.file("ca-certificates.crt").string());
    EXPECT_EQ(prompts.lastMessage().caption, "Информация");
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Information);
    EXPECT_TRUE(http.lastRequest().URL.empty());
}

TEST(ReplicaServiceUrlTest, CutsTheGatewayAddressAfterItsHost) {
    const struct {
        const char* webServiceUrl;
        const char* replica;
    } cases[] = {
        {"https://ecd.customs.gov.by:10446/ServiceISZL/ecd/v2/",
         "https://ecd.customs.gov.by:10446/CertReplic/v1"},
        {"http://127.0.0.1:8080/a/b", "http://127.0.0.1:8080/CertReplic/v1"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/CertReplic/v1"},
    };
    // Scheme, host and port are kept and the whole path is replaced. An address without a path
    // gets the same ending.
    for (const auto& c : cases)
        EXPECT_EQ(replicaServiceUrl(c.webServiceUrl), c.replica);
}

TEST(ReplicaServiceUrlTest, FileNamesCountFromOne) {
    EXPECT_EQ(exportedFileName("4A0B", 1), "4A0B.acr");
    EXPECT_EQ(exportedFileName("4A0B", 2), "4A0B_2.acr");
    EXPECT_EQ(exportedFileName("4A0B", 12), "4A0B_12.acr");
}

TEST(ReplicaTokenTest, IsASettingOfTheSettingsFile) {
    testing::TemporaryFolder folder;
    // A settings file that doesn't exist reads as an empty token and not as an error.
    EXPECT_EQ(readReplicaToken(folder.file("Shlagbaum.ini")), "");
    folder.write("Shlagbaum.ini", "[ID_CARD]\r\nTokenCertReplic=0f4c2a52-1d3e-4c55-9a0b-7e3d\r\n");
    EXPECT_EQ(readReplicaToken(folder.file("Shlagbaum.ini")), "0f4c2a52-1d3e-4c55-9a0b-7e3d");
}

}  // namespace
}  // namespace kordon::certificates

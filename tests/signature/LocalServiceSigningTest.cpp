// The two signing modes of the local signing service, against the service's
// stand-in: every kind of document is enveloped, signed into a CMS message
// and opened back exactly; the service's errors and a stopped service show
// the texts of the error table; the ID card needs its attribute certificate.

#include <gtest/gtest.h>

#include "SigningTestFixture.h"
#include "base/Base64.h"
#include "crypto/Cms.h"
#include "crypto/X509Certificate.h"
#include "documents/DocumentKind.h"
#include "signature/LocalSigningService.h"
#include "signature/SignedMessage.h"
#include "signing-service-stand/SigningServiceStand.h"
#include "support/ProgramRun.h"
#include "transport/HttpTransport.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
using documents::DocumentKind;
using settings::SigningMode;

TEST(LocalServiceRequest, BodiesHaveTheServicesExactSpacing) {
    const Bytes data = toBytes("abc");
    const Bytes card = toBytes("xy");
    using signature::LocalServiceOperation;
    struct Case {
        LocalServiceOperation operation;
        const char* body;
    } cases[] = {
        {LocalServiceOperation::Sign, "{\"data\" : \"YWJj\r\n\",\"isdetach\": false }"},
        {LocalServiceOperation::SignKta, "{\"data\" : \"YWJj\r\n\"}"},
        {LocalServiceOperation::SignKtaCmsAc,
         "{\"data\" : \"YWJj\r\n\",\"AC\" : \"eHk=\r\n\",\"isdetach\": false }"},
        {LocalServiceOperation::SignCmsAc,
         "{\"data\" : \"YWJj\r\n\",\"AC\" : \"eHk=\r\n\",\"isdetach\": false }"},
        {LocalServiceOperation::SignKtaCms, "{\"data\" : \"YWJj\r\n\",\"isdetach\": false }"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signature::localServiceRequestBody(c.operation, data, card), c.body);
    EXPECT_EQ(signature::localServiceResultFile("O/a.sgn.xml", LocalServiceOperation::Sign),
              fs::path("O/a.sgn.sig"));
    EXPECT_EQ(signature::localServiceResultFile("O/a.sgn.xml", LocalServiceOperation::SignKta),
              fs::path("O/a.sgn.cer"));
    EXPECT_EQ(signature::localServiceRequestFile("O/a.sgn.xml"), fs::path("O/a.sgn_request.txt"));
}

// The service's stand-in over the shared signer's provider, and a run
// environment that reaches it.
class LocalServiceTest : public ::testing::Test {
protected:
    LocalServiceTest()
        : stand({.providerRoot = TestSigner::shared().root.path(),
                 .port = 0,
                 .certificateSerial = {},
                 .errorCode = std::nullopt}),
          log(logFolder.file("transport.log"), fixture.clock),
          transport(log, fixture.prompts) {
        stand.start();
        fixture.environment().localService = {
            .transport = &transport,
            .serviceUrl = stand.baseUrl(),
            .attributeCertificateFile = cardFile().string(),
            .commandLine = false,
        };
        fixture.settings.structureControl = false;
    }

    fs::path cardFile() {
        const fs::path file = logFolder.file("card.acr");
        if (!fs::exists(file)) {
            pki::TestPki pki(TestSigner::shared().root.path(), "authority");
            pki::AttributeCertificateRequest request;
            request.holderCertificate = TestSigner::shared().issued.der;
            request.attributes =
                pki::organisationAttributes("291456789", "", "Минск", "", "ООО Тест", "директор");
            logFolder.write("card.acr", toString(pki.issueAttributeCertificate(request)));
        }
        return file;
    }

    std::optional<fs::path> sign(const fs::path& source, SigningMode mode) {
        fixture.settings.mode = mode;
        return signature::runSigning(source.string(), fixture.settings, fixture.environment());
    }

    SigningFixture fixture;
    TemporaryFolder logFolder;
    stand::SigningServiceStand stand;
    transport::TransportLog log;
    transport::HttpTransport transport;
};

struct Sample {
    const char* file;
    DocumentKind kind;
};
constexpr Sample kSamples[] = {
    {"goods-declaration-r055.xml", DocumentKind::GoodsDeclaration},
    {"statistical-declaration.xml", DocumentKind::StatisticalDeclaration},
    {"customs-value-declaration-r038-form1.xml", DocumentKind::CustomsValueForm1},
    {"customs-value-declaration-r038-form2.xml", DocumentKind::CustomsValueForm2},
    {"goods-declaration-correction-r037.xml", DocumentKind::DeclarationCorrection},
    {"transit-declaration-r048.xml", DocumentKind::TransitDeclaration},
    {"preliminary-information-auto.xml", DocumentKind::PreliminaryInformation},
    {"guarantee-certificate.xml", DocumentKind::GuaranteeCertificate},
    {"release-application-r031.xml", DocumentKind::ReleaseApplication},
    {"5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml", DocumentKind::RevocationRequest},
    {"epd-archive-request.xml", DocumentKind::ArchiveRequest},
    {"epd-archive-requirement.xml", DocumentKind::ArchiveRequirement},
    {"report-by-warehouse.xml", DocumentKind::Report},
};

TEST_F(LocalServiceTest, EveryKindInBothModesOpensBackAsItsEnvelope) {
    signature::installSignedMessageOpener(fixture.prompts);
    const Bytes card = toBytes(readFileBytes(cardFile()));
    for (SigningMode mode : {SigningMode::NTClient, SigningMode::IdCard}) {
        for (const Sample& sample : kSamples) {
            SCOPED_TRACE(std::string(sample.file) + (mode == SigningMode::IdCard ? " card" : ""));
            const fs::path source = fixture.sample(sample.file, "doc.xml");
            const std::size_t messagesBefore = fixture.prompts.records().size();
            std::optional<fs::path> result = sign(source, mode);
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, source.parent_path() / "Out" / "doc.sgn.sig");
            const std::string envelope =
                readFileBytes(source.parent_path() / "Out" / "doc.sgn.xml");
            // The envelope: the kind's root, a Declarant named by the file, no signature.
            const std::string root =
                "<" + documents::envelopeRootName(sample.kind) + "><Declarant ID=\"doc\">";
            EXPECT_NE(envelope.find(root), std::string::npos) << envelope.substr(0, 200);
            EXPECT_EQ(envelope.find("Signature"), std::string::npos);

            const std::string text = readFileBytes(*result);
            EXPECT_EQ(signature::openSignedMessage(text, fixture.prompts), envelope);
            EXPECT_EQ(documents::detectDocumentKind(*result), sample.kind);
            std::string content;
            const Bytes der = decodeBase64(text);
            EXPECT_EQ(independentCmsCheck(der, &content), "");
            EXPECT_EQ(content, envelope);
            const crypto::cms::SignedMessage message = crypto::cms::SignedMessage::read(der);
            if (mode == SigningMode::IdCard) {
                ASSERT_EQ(message.attributeCertificates().size(), 1u);
                EXPECT_EQ(message.attributeCertificates().front(), card);
            } else {
                EXPECT_TRUE(message.attributeCertificates().empty());
            }
            // The service's note and the final message, nothing else.
            const std::vector<std::string> texts = fixture.prompts.messageTexts();
            ASSERT_EQ(texts.size(), messagesBefore + 2);
            EXPECT_EQ(texts[messagesBefore], "Подписанный файл создан\r\n" + result->string());
            EXPECT_EQ(texts.back(), "ДОКУМЕНТ ПОДПИСАН! \r\n\r\nИмя файла:\r\n" + result->string());
            EXPECT_EQ(fixture.clipboard.text(), result->string());
            EXPECT_FALSE(fs::exists(source.parent_path() / "Out" / "doc.sgn_request.txt"));
            fs::remove_all(source.parent_path() / "Out");
        }
    }
    documents::setSignedMessageOpener(nullptr);
}

TEST_F(LocalServiceTest, ServiceErrorsShowTheTextsOfTheErrorTable) {
    struct Case {
        std::optional<int> error;
        bool stopped;
        const char* text;
    } cases[] = {
        {1, false, "1\tНекорректный пароль PIN2 или Cчитыватель КТА не подключен"},
        {9, false, "9\tИдентификационная карта (КТА) не подключена"},
        {std::nullopt, true,
         "500\tПрограмма NTClientSoftware запущена? (Непредвиденная ошибка сервера). "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        stand.failWith(c.error);
        if (c.stopped)
            stand.stop();
        for (SigningMode mode : {SigningMode::NTClient, SigningMode::IdCard}) {
            SigningFixture run;
            run.environment().localService = fixture.environment().localService;
            run.settings.structureControl = false;
            run.settings.mode = mode;
            const fs::path source = run.sample("guarantee-certificate.xml", "gc.xml");
            fs::create_directories(source.parent_path() / "Out");
            // A result left by an earlier run must not pass for this one's.
            run.work.write("Out/gc.sgn.sig", "old");
            EXPECT_FALSE(signature::runSigning(source.string(), run.settings, run.environment()));
            const std::vector<std::string> texts = run.prompts.messageTexts();
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0], c.text);
            EXPECT_EQ(run.prompts.records()[0].message.caption, "Информация");
            EXPECT_EQ(texts[1], "ДОКУМЕНТ НЕ ПОДПИСАН!");
            EXPECT_FALSE(fs::exists(source.parent_path() / "Out" / "gc.sgn.sig"));
            EXPECT_EQ(run.clipboard.text(), "");
        }
    }
}

TEST_F(LocalServiceTest, IdCardWithoutItsAttributeCertificateWritesNothing) {
    fixture.environment().localService.attributeCertificateFile =
        fixture.work.file("missing.acr").string();
    const fs::path source = fixture.sample("guarantee-certificate.xml", "gc.xml");
    EXPECT_FALSE(sign(source, SigningMode::IdCard));
    ASSERT_EQ(fixture.prompts.messageTexts().size(), 1u);
    EXPECT_EQ(fixture.prompts.lastMessage().text, "Файл атрибутного сертификата " +
                                                      fixture.work.file("missing.acr").string() +
                                                      " не найден!");
    EXPECT_EQ(fixture.prompts.lastMessage().caption, "Ошибка !");
    EXPECT_FALSE(fs::exists(source.parent_path() / "Out"));

    // NTClient needs no attribute certificate.
    EXPECT_TRUE(sign(source, SigningMode::NTClient));
}

// A service that signs something else than it was sent, or with another
// certificate than the run's: nothing is kept, the run names the reason, and
// kordon-tool sign through such a service fails.
TEST_F(LocalServiceTest, AnAnswerThatIsNotTheEnvelopeSignedByTheRunsCertificateIsRefused) {
    struct Case {
        stand::ServiceForgery forgery;
        std::string reason;
        std::string cardReason;  // in the ID-card mode
    };
    const Case cases[] = {
        {stand::ServiceForgery::ChangedContent,
         "сервис подписи подписал не тот документ, что был ему отправлен",
         "сервис подписи подписал не тот документ, что был ему отправлен"},
        {stand::ServiceForgery::OtherCertificate,
         "сервис подписи подписал не тем сертификатом, что выбран для подписи",
         "сервис подписи подписал не сертификатом карты, на который выдан атрибутный "
         "сертификат"},
    };
    const TestSigner& signer = TestSigner::shared();
    // kordon-tool sign through the service, the password as a script gives it.
    const auto signThroughTheTool = [&](const fs::path& source) {
        TemporaryFolder scratch;
        ::setenv("KORDON_PIN", kContainerPassword, 1);
        ProgramRun tool =
            runProgram(KORDON_TOOL,
                       {"sign", source.string(), "--mode", "ntclient", "--service", stand.baseUrl(),
                        "--provider-root", signer.root.path().string(), "--cert",
                        signer.issued.serialText, "--no-structure-control"},
                       scratch);
        ::unsetenv("KORDON_PIN");
        return tool;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        stand.forge(c.forgery);
        for (SigningMode mode : {SigningMode::NTClient, SigningMode::IdCard}) {
            SCOPED_TRACE(mode == SigningMode::IdCard ? "card" : "NTClient");
            SigningFixture run;
            run.environment().localService = fixture.environment().localService;
            run.environment().localService.commandLine = true;
            run.settings.structureControl = false;
            run.settings.mode = mode;
            const fs::path source = run.sample("goods-declaration-r055.xml", "doc.xml");
            run.clipboard.setText("before");
            EXPECT_FALSE(signature::runSigning(source.string(), run.settings, run.environment()));
            const std::vector<std::string> texts = run.prompts.messageTexts();
            ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
            EXPECT_EQ(texts[0], "ДОКУМЕНТ НЕ ПОДПИСАН!\r\n\r\nОтвет сервиса подписи отклонён: " +
                                    (mode == SigningMode::IdCard ? c.cardReason : c.reason));
            EXPECT_FALSE(fs::exists(source.parent_path() / "Out" / "doc.sgn.sig"));
            EXPECT_EQ(run.clipboard.text(), "");
        }
        // The command line: exit 2, the reason on the standard error, no result file.
        SigningFixture files;
        const fs::path source = files.sample("goods-declaration-r055.xml", "doc.xml");
        const ProgramRun tool = signThroughTheTool(source);
        EXPECT_EQ(tool.exitCode, 2) << tool.err;
        EXPECT_NE(tool.err.find("ДОКУМЕНТ НЕ ПОДПИСАН!"), std::string::npos) << tool.err;
        EXPECT_NE(tool.err.find(c.reason), std::string::npos) << tool.err;
        EXPECT_TRUE(tool.out.empty()) << tool.out;
        EXPECT_FALSE(fs::exists(source.parent_path() / "Out" / "doc.sgn.sig"));
    }
    // The honest service's answer through the same command is kept.
    stand.forge(stand::ServiceForgery::None);
    SigningFixture files;
    const fs::path source = files.sample("goods-declaration-r055.xml", "doc.xml");
    const ProgramRun tool = signThroughTheTool(source);
    EXPECT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_TRUE(fs::exists(source.parent_path() / "Out" / "doc.sgn.sig"));
}

TEST(LocalServiceAnswer, TheCheckNamesWhatIsWrong) {
    EXPECT_EQ(signature::checkServiceAnswer("<<not base64>>", toBytes("x"), {toBytes("c"), {}})
                  .value_or("")
                  .rfind("ответ сервиса подписи не является подписанным сообщением: ", 0),
              0u);
    EXPECT_EQ(stand::withOneDigitChanged(toBytes("<a>10</a>")), toBytes("<a>00</a>"));
    EXPECT_EQ(stand::withOneDigitChanged(toBytes("<a>x0</a>")), toBytes("<a>x1</a>"));
}

// The card signs with its own key and certificate, which the program holds
// no copy of: the ID-card mode needs no certificate chosen in the program,
// and its answer is checked against the holder its attribute certificate
// names. The NTClient mode signs with the chosen certificate and needs it.
TEST_F(LocalServiceTest, TheCardSignsWithoutACertificateChosenInTheProgram) {
    const std::optional<Bytes> holder =
        signature::attributeCertificateHolderSerial(toBytes(readFileBytes(cardFile())));
    ASSERT_TRUE(holder);
    EXPECT_EQ(*holder,
              crypto::Certificate::fromDer(TestSigner::shared().issued.der).serialNumber());
    EXPECT_FALSE(signature::attributeCertificateHolderSerial(toBytes("not a certificate")));

    fixture.certificate = certificates::SigningCertificate{};
    const fs::path source = fixture.sample("goods-declaration-r055.xml", "doc.xml");
    EXPECT_TRUE(sign(source, SigningMode::IdCard))
        << ::testing::PrintToString(fixture.prompts.messageTexts());
    fs::remove_all(source.parent_path() / "Out");
    EXPECT_FALSE(sign(source, SigningMode::NTClient));
    EXPECT_EQ(fixture.prompts.lastMessage().text, "Не выбран сертификат для работы");
}

TEST_F(LocalServiceTest, NoTransportMeansTheModeIsUnavailable) {
    fixture.environment().localService.transport = nullptr;
    const fs::path source = fixture.sample("guarantee-certificate.xml", "gc.xml");
    EXPECT_FALSE(sign(source, SigningMode::NTClient));
    EXPECT_EQ(fixture.prompts.lastMessage().text,
              "Режим подписи через локальный сервис подписи недоступен");
}

}  // namespace
}  // namespace kordon::testing

// CMS signed messages: what the writer makes is read by independent readers
// (openssl and the standard route of the digest and the signature), and
// openSignedMessage gives back exactly the content, or nothing with the
// user told why.

#include <gtest/gtest.h>

#include "SigningTestFixture.h"
#include "base/Base64.h"
#include "crypto/Cms.h"
#include "crypto/Der.h"
#include "documents/DocumentKind.h"
#include "epd/EpdViewer.h"
#include "epd/SameScans.h"
#include "signature/SignedMessage.h"
#include "support/ProgramRun.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
namespace cms = crypto::cms;

constexpr std::string_view kEnvelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GC><Declarant ID=\"a\"><gc:GuaranteeCertificate "
    "xmlns:gc=\"urn:gc\"><gc:Number>Г-17/2026</gc:Number></gc:GuaranteeCertificate></Declarant>"
    "<!-- Подписано программой Kordon --></GC>\n";

class SignedMessageTest : public ::testing::Test {
protected:
    Bytes sign(std::string_view content, std::optional<Bytes> attributeCertificate = {}) {
        auto key =
            fixture.provider.acquireContainer(TestSigner::shared().issued.containerName,
                                              crypto::kSoftwareProviderType, fixture.prompts);
        return cms::writeSignedData(
            {.content = asBytes(content),
             .certificate = TestSigner::shared().issued.der,
             .attributeCertificate = std::move(attributeCertificate),
             .signingTime = std::chrono::sys_seconds{std::chrono::seconds(1781000000)}},
            *key);
    }
    Bytes attributeCertificate() {
        pki::TestPki pki(TestSigner::shared().root.path(), "authority");
        pki::AttributeCertificateRequest request;
        request.holderCertificate = TestSigner::shared().issued.der;
        request.attributes =
            pki::organisationAttributes("291456789", "", "Минск", "", "ООО Тест", "директор");
        return pki.issueAttributeCertificate(request);
    }

    SigningFixture fixture;
    TemporaryFolder folder;
};

TEST_F(SignedMessageTest, IndependentReadersAcceptWhatTheWriterMakes) {
    for (bool withAttributeCertificate : {false, true}) {
        SCOPED_TRACE(withAttributeCertificate);
        std::optional<Bytes> card;
        if (withAttributeCertificate)
            card = attributeCertificate();
        const Bytes der = sign(kEnvelope, card);
        std::string content;
        EXPECT_EQ(independentCmsCheck(der, &content), "");
        EXPECT_EQ(content, kEnvelope);

        const fs::path file = folder.write("message.der", toString(der));
        ProgramRun print = runProgram(
            "openssl", {"cms", "-cmsout", "-print", "-inform", "DER", "-in", file.string()},
            folder);
        ASSERT_EQ(print.exitCode, 0) << print.err;
        EXPECT_NE(print.out.find("pkcs7-signedData"), std::string::npos) << print.out;
        EXPECT_NE(print.out.find("1.2.112.0.2.0.34.101.45.12"), std::string::npos);
        EXPECT_NE(print.out.find("1.2.112.0.2.0.34.101.31.81"), std::string::npos);
        EXPECT_NE(print.out.find("signingTime"), std::string::npos);
        EXPECT_NE(print.out.find("messageDigest"), std::string::npos);
        EXPECT_EQ(print.out.find("v2AttrCert") != std::string::npos, withAttributeCertificate);

        const cms::SignedMessage message = cms::SignedMessage::read(der);
        ASSERT_EQ(message.signers().size(), 1u);
        EXPECT_EQ(message.attributeCertificates().size(), withAttributeCertificate ? 1u : 0u);
        if (card) {
            EXPECT_EQ(message.attributeCertificates().front(), *card);
        }
        const cms::SignerCheck check = cms::verifySigner(message, 0);
        EXPECT_TRUE(check.valid) << check.problem;
        ASSERT_TRUE(check.signingTime);
        EXPECT_EQ(check.signingTime->time_since_epoch().count(), 1781000000);
    }
}

TEST_F(SignedMessageTest, OpensTheContentFromTextAndFromAFile) {
    const std::string text = encodeBase64CryptoApi(sign(kEnvelope));
    EXPECT_EQ(signature::openSignedMessage(text, fixture.prompts), kEnvelope);
    EXPECT_TRUE(fixture.prompts.records().empty());

    const fs::path file = folder.write("a5b2.sgn.sig", text);
    EXPECT_EQ(signature::openSignedMessageFile(file, fixture.prompts), kEnvelope);
    const fs::path written = folder.file("a5b2_in.sgn.sig");
    EXPECT_EQ(fixture.prompts.messageTexts(),
              std::vector<std::string>{"Сохранено в файле  " + written.string()});
    // The content's lines, each ending in CR LF.
    std::string expected(kEnvelope);
    expected.replace(expected.find('\n'), 1, "\r\n");
    expected.replace(expected.size() - 1, 1, "\r\n");
    EXPECT_EQ(readFileBytes(written), expected);
}

// Against the provider's trusted certificates, a message opens only when its
// signer's chain holds; otherwise it is refused with the signer's name and the
// failing link, and no content file is written.
TEST_F(SignedMessageTest, TheSignersChainDecidesWhenTrustIsGiven) {
    const std::string text = encodeBase64CryptoApi(sign(kEnvelope));
    const signature::SignerTrust trusting{fixture.provider, fixture.clock};
    EXPECT_EQ(signature::openSignedMessage(text, fixture.prompts, &trusting), kEnvelope);
    EXPECT_TRUE(fixture.prompts.records().empty());

    testing::TemporaryFolder elsewhere;
    const crypto::SoftwareProvider untrusting(elsewhere.path());
    const signature::SignerTrust stranger{untrusting, fixture.clock};
    ScriptedPrompts prompts;
    const fs::path file = folder.write("a5b2.sgn.sig", text);
    EXPECT_FALSE(signature::openSignedMessageFile(file, prompts, &stranger));
    ASSERT_FALSE(prompts.messageTexts().empty());
    EXPECT_EQ(prompts.messageTexts().front(),
              "Подпись «Петров Пётр» не подтверждена: Сертификат издателя «Республиканский "
              "удостоверяющий центр ГосСУОК» не найден в доверенных");
    EXPECT_FALSE(fs::exists(folder.file("a5b2_in.sgn.sig")));
}

// A message whose content wraps more than the one Declarant of its envelope
// is refused, though its signature holds: a reader taking the last element
// of a name would take what the declarant may never have seen.
TEST_F(SignedMessageTest, AnEnvelopeHoldingMoreThanItsDeclarantIsRefused) {
    const std::string declarant =
        "<Declarant ID=\"a\"><gc:GuaranteeCertificate xmlns:gc=\"urn:gc\"><gc:Number>Г-17/2026"
        "</gc:Number></gc:GuaranteeCertificate></Declarant>";
    const std::string other =
        "<gc:GuaranteeCertificate xmlns:gc=\"urn:gc\"><gc:Number>Г-99/2026</gc:Number>"
        "</gc:GuaranteeCertificate>";
    struct Case {
        const char* name;
        std::string content;
        const char* named;  // the element the message names
    };
    const Case cases[] = {
        {"a second Declarant",
         "<GC>" + declarant + "<Declarant ID=\"b\">" + other + "</Declarant></GC>", "Declarant"},
        {"another element after it", "<GC>" + declarant + other + "</GC>",
         "gc:GuaranteeCertificate"},
        {"another element before it", "<GC>" + other + declarant + "</GC>",
         "gc:GuaranteeCertificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompts prompts;
        const std::string text = encodeBase64CryptoApi(sign(c.content));
        EXPECT_EQ(signature::openSignedMessage(text, prompts), std::nullopt);
        ASSERT_EQ(prompts.messageTexts().size(), 1u);
        EXPECT_TRUE(prompts.messageTexts()[0].starts_with("Подпись неверна!"))
            << prompts.messageTexts()[0];
        EXPECT_NE(prompts.messageTexts()[0].find(std::string("<") + c.named + ">"),
                  std::string::npos)
            << prompts.messageTexts()[0];
    }
}

TEST(SignedMessageName, InsertsInBeforeTheFirstDot) {
    struct Case {
        const char* file;
        const char* content;
    } cases[] = {{"d/a.sgn.sig", "d/a_in.sgn.sig"},
                 {"d/x.xml", "d/x_in.xml"},
                 {"d/noext", "d/noext_in"},
                 {"d.e/f.sig", "d.e/f_in.sig"}};
    for (const Case& c : cases)
        EXPECT_EQ(signature::signedMessageContentFile(c.file), fs::path(c.content)) << c.file;
}

// Offsets of the parts of a written message, found by walking its DER.
struct MessageParts {
    std::size_t content = 0;     // first content byte
    std::size_t attributes = 0;  // first byte inside the signed attributes
    std::size_t signature = 0;   // first signature byte
};

MessageParts partsOf(const Bytes& der) {
    const cms::SignedMessage message = cms::SignedMessage::read(der);
    const cms::SignerInfo& signer = message.signers().front();
    // `message` views its own copy; offsets are the same in `der`.
    auto offset = [&](ByteView part) {
        return static_cast<std::size_t>(part.data() - message.der().data());
    };
    return {offset(*message.content()), offset(signer.signedAttributes) + 4,
            offset(signer.signature)};
}

TEST_F(SignedMessageTest, AnyChangedByteGivesNoContentAndNoFile) {
    const Bytes der = sign(kEnvelope);
    const MessageParts parts = partsOf(der);
    struct Case {
        const char* what;
        std::size_t offset;
    } cases[] = {{"content", parts.content + 10},
                 {"signed attributes", parts.attributes + 20},
                 {"signature", parts.signature + 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes changed = der;
        changed[c.offset] ^= 0x01;
        ScriptedPrompts prompts;
        const fs::path file = folder.write("changed.sig", encodeBase64CryptoApi(changed));
        EXPECT_FALSE(signature::openSignedMessageFile(file, prompts));
        EXPECT_EQ(prompts.messageTexts(),
                  (std::vector<std::string>{"Подпись неверна!", "Длина pcbDecoded=0"}));
        EXPECT_FALSE(fs::exists(folder.file("changed_in.sig")));
    }
}

// A message nested `depth` levels deep inside the signed data's place.
std::string deeplyNested(std::size_t depth) {
    Bytes inner = crypto::der::null();
    for (std::size_t i = 0; i < depth; ++i)
        inner = crypto::der::sequence({inner});
    return encodeBase64(crypto::der::sequence(
        {crypto::der::oid(cms::kSignedDataOid), crypto::der::explicitTag(0, inner)}));
}

TEST(SignedMessageInput, BadMessagesAreRefusedWithTheirReason) {
    Bytes overlong = {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x06, 0x01, 0x00};
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // part of the first message
    } cases[] = {
        {"not Base64", "<<not base64>>", "не является текстом Base64"},
        {"a length past the end", encodeBase64(overlong), "an element longer than its data"},
        {"nested too deep", deeplyNested(40), "вложено глубже 32"},
        {"not signed data", encodeBase64(crypto::der::sequence({crypto::der::oid(cms::kDataOid)})),
         "не является подписанным сообщением"},
        {"empty", "\r\n", "пусто"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompts prompts;
        EXPECT_FALSE(signature::openSignedMessage(c.text, prompts));
        const std::vector<std::string> texts = prompts.messageTexts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].rfind("Ошибка при проверке подписи: ", 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
        EXPECT_EQ(texts[1], "Длина pcbDecoded=0");
    }
}

TEST(SignedMessageInput, OversizedTextIsRefusedBeforeDecoding) {
    // The text of a 128 MB message in 64-character lines is the most taken.
    EXPECT_EQ(cms::kMaxMessageBase64Size, 184549378u);
    // One character more is refused by its length alone: the bad last
    // character is never reached by the decoder.
    std::string huge(cms::kMaxMessageBase64Size + 1, 'A');
    huge.back() = '!';
    ScriptedPrompts prompts;
    EXPECT_FALSE(signature::openSignedMessage(huge, prompts));
    ASSERT_FALSE(prompts.messageTexts().empty());
    EXPECT_EQ(prompts.messageTexts()[0],
              "Ошибка при проверке подписи: Сообщение CMS больше 128 МБ: такое сообщение не "
              "читается");
}

TEST_F(SignedMessageTest, LoadRuleOpensABase64MessageAsItsContent) {
    signature::installSignedMessageOpener(fixture.prompts);
    const std::string declaration =
        readFileBytes(testDataDir() / "documents" / "goods-declaration-r055.xml");
    const fs::path file = folder.write("m.sig", encodeBase64CryptoApi(sign(declaration)));
    documents::OutgoingNumber number = documents::readOutgoingNumber(file);
    EXPECT_TRUE(number.signedMessage);
    EXPECT_EQ(documents::detectDocumentKind(file), documents::DocumentKind::GoodsDeclaration);
    EXPECT_TRUE(fixture.prompts.records().empty());

    Bytes changed = sign(declaration);
    changed[partsOf(changed).content + 100] ^= 0x20;
    const fs::path bad = folder.write("bad.sig", encodeBase64CryptoApi(changed));
    EXPECT_THROW(documents::detectDocumentKind(bad), documents::DocumentError);
    EXPECT_EQ(fixture.prompts.messageTexts(),
              (std::vector<std::string>{"Подпись неверна!", "Длина pcbDecoded=0"}));
    documents::setSignedMessageOpener(nullptr);
}

// An ЭПД package the gateway holds as a CMS signed message is viewed from its
// content and every scan comes out as from the package itself; a message
// that does not verify fills nothing and says only why it failed.
TEST_F(SignedMessageTest, AnEpdPackageSentAsASignedMessageIsViewedFromItsContent) {
    const std::string xml = readFileBytes(testDataDir() / "documents" / "epd-archive-request.xml");
    const auto openWith = [](Prompts& prompts) {
        return [&prompts](std::string_view text) {
            return signature::openSignedMessage(text, prompts);
        };
    };
    const Bytes der = sign(xml);
    auto viewed =
        epd::readRecordPackage(encodeBase64CryptoApi(der), "ЭПД 1", openWith(fixture.prompts));
    ASSERT_TRUE(viewed);
    EXPECT_TRUE(fixture.prompts.records().empty());
    EXPECT_EQ(viewed->header.outgoingNumber, "ЭПД_2407-0153");
    EXPECT_EQ(viewed->header.regNumber, "06536/030724/0012345");
    const auto plain = epd::readPackage(xml, epd::PackageSource::Journal);
    expectTheSameScans(*viewed, plain);

    Bytes changed = der;
    changed[partsOf(changed).content + 200] ^= 0x01;
    ScriptedPrompts prompts;
    EXPECT_FALSE(
        epd::readRecordPackage(encodeBase64CryptoApi(changed), "ЭПД 1", openWith(prompts)));
    EXPECT_EQ(prompts.messageTexts(),
              (std::vector<std::string>{"Подпись неверна!", "Длина pcbDecoded=0"}));
}

}  // namespace
}  // namespace kordon::testing

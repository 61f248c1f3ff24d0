// The customs side's signature check: the program's verifier named in the
// protocol, and the stand's policy on top (what must be signed, the signer's
// certificate, the schema of the signed content).

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "base/Base64.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Cms.h"
#include "crypto/SoftwareProvider.h"
#include "gateway-stand/CustomsCheck.h"
#include "gateway-stand/SignatureCheck.h"
#include "gateway-stand/XmlTools.h"
#include "signature/XmlSignatureVerifier.h"
#include "support/TemporaryFolder.h"

namespace kordon::stand::testing {
namespace {

documents::XmlDocPtr parse(const std::string& text) {
    std::string error;
    auto doc = parseXml(text, error);
    EXPECT_TRUE(doc) << error;
    return doc;
}

xmlNode* byId(xmlDoc* doc, const std::string& qname) {
    return documents::findElementByName(xmlDocGetRootElement(doc), qname);
}

std::string canonical(xmlDoc* doc, const char* qname) {
    return signature::xmldsig::canonicalSubtree(doc, byId(doc, qname));
}

// Signature parts the tests put together; the values are filled in later.
struct SignedDocument {
    std::string content =
        "<gd:GoodsDeclaration xmlns:gd=\"urn:EEC:R:055:GoodsDeclaration:v1.0.0\">"
        "<gd:Note>исходный текст</gd:Note></gd:GoodsDeclaration>";
    std::string extraRootChild;
    std::string signatureMethod{signature::xmldsig::kBignWithHbelt};
    std::string declarantId = "DT";
    std::string referenceUri = "#DT";
    Bytes certificate;

    std::string text(const std::string& digest1, const std::string& digest2,
                     const std::string& signatureValue) const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DT><Declarant ID=\"" + declarantId +
               "\">" + content + "</Declarant>" + extraRootChild +
               "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"SID-DT\"><SignedInfo>"
               "<CanonicalizationMethod "
               "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
               "<SignatureMethod Algorithm=\"" +
               signatureMethod +
               "\"/>"
               "<Reference URI=\"" +
               referenceUri +
               "\"><Transforms><Transform Algorithm=\""
               "http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod "
               "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#hbelt\"/><DigestValue>" +
               digest1 +
               "</DigestValue></Reference><Reference URI=\"#TSID-DT\"><Transforms><Transform "
               "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
               "<DigestMethod "
               "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#hbelt\"/><DigestValue>" +
               digest2 + "</DigestValue></Reference></SignedInfo><SignatureValue>" +
               signatureValue + "</SignatureValue><KeyInfo><X509Data><X509Certificate>" +
               encodeBase64(certificate) +
               "</X509Certificate></X509Data></KeyInfo><Object Id=\"TSID-DT\"><SignatureProperties>"
               "<SignatureProperty Target=\"SID-DT\"><SigningTime xmlns=\"urn:signing-time\">"
               "2026-12-16T10:00:00.0000000Z</SigningTime></SignatureProperty></"
               "SignatureProperties>"
               "</Object></Signature></DT>";
    }

    // The document with correct digests; the signature value from `sign`.
    std::string build(
        const std::function<Bytes(const std::string& canonicalSignedInfo)>& sign) const {
        const std::string zero44 = encodeBase64(Bytes(32, 0));
        auto draft = parse(text(zero44, zero44, encodeBase64(Bytes(48, 0))));
        auto digest = [&](const char* qname) {
            auto value = crypto::BeltHash::digest(asBytes(canonical(draft.get(), qname)));
            return encodeBase64(ByteView(value.data(), value.size()));
        };
        std::string d1 = digest("Declarant"), d2 = digest("Object");
        auto withDigests = parse(text(d1, d2, encodeBase64(Bytes(48, 0))));
        Bytes signature = sign(canonical(withDigests.get(), "SignedInfo"));
        return text(d1, d2, encodeBase64CryptoApi(signature));
    }
};

Bytes testCertificate(const crypto::BignPublicKey& key, const std::string& unp,
                      const crypto::BignPrivateKey* issuerKey) {
    crypto::CertificateTemplate t;
    t.serialNumber = {0x01, 0x23};
    t.issuer = {{"2.5.4.3", "Test CA", 0}};
    t.subject = {{"2.5.4.3", "Test signer", 0}};
    t.notBefore = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                  std::chrono::hours(24);
    t.notAfter = t.notBefore + std::chrono::hours(24 * 365);
    t.subjectPublicKey = Bytes(key.begin(), key.end());
    t.extensions = {crypto::taxNumberExtension(unp)};
    if (issuerKey)
        return crypto::issueCertificate(t, *issuerKey);
    return crypto::assembleCertificate(crypto::buildToBeSigned(t), Bytes(48, 0x11));
}

std::vector<std::string> codes(const XmlSignatureResult& result) {
    std::vector<std::string> list;
    for (const auto& p : result.problems)
        list.push_back(p.code);
    return list;
}

bool has(const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

XmlSignatureResult check(const std::string& text,
                         const std::vector<std::string>& signedElementNames = {}) {
    auto doc = parse(text);
    if (!doc)
        return {};
    return checkXmlSignature(text, doc.get(), signedElementNames);
}

// A signer's key pair and a certificate for it (issued by a throw-away CA).
struct Signer {
    crypto::BignPrivateKey key = crypto::bignGenerateKey();
    crypto::BignPrivateKey caKey = crypto::bignGenerateKey();
    Bytes certificate = testCertificate(crypto::bignPublicKey(key), "291456789", &caKey);
};

TEST(SignatureCheckTest, StructuralFaultsAndTamperingAreNamed) {
    const Bytes certificate = Signer().certificate;
    auto zeros = [](const std::string&) { return Bytes(48, 0); };
    struct Case {
        const char* name;
        std::function<std::string()> document;
        const char* code;
        const char* named;  // what the entry's text names
    };
    const Case cases[] = {
        {"content changed after signing",
         [&] {
             SignedDocument d;
             d.certificate = certificate;
             std::string text = d.build(zeros);
             auto at = text.find("исходный текст");
             return text.replace(at, std::string("исходный текст").size(), "изменённый текст");
         },
         "ЭЦП.13", "не совпадает"},
        {"unsigned element beside the Declarant",
         [&] {
             SignedDocument d;
             d.certificate = certificate;
             d.extraRootChild = "<Extra>не подписано</Extra>";
             return d.build(zeros);
         },
         "ЭЦП.06", "Extra"},
        {"reference to a missing element",
         [&] {
             SignedDocument d;
             d.certificate = certificate;
             d.referenceUri = "#NOPE";
             return d.build(zeros);
         },
         "ЭЦП.09", "#NOPE"},
        {"the business content is not referenced",
         [&] {
             SignedDocument d;
             d.certificate = certificate;
             d.referenceUri = "#TSID-DT";
             return d.build(zeros);
         },
         "ЭЦП.15", "Declarant"},
        {"another signature algorithm",
         [&] {
             SignedDocument d;
             d.certificate = certificate;
             d.signatureMethod = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
             return d.build(zeros);
         },
         "ЭЦП.03", "rsa-sha1"},
        {"no signature", [] { return std::string("<DT><Declarant ID=\"DT\"/></DT>"); }, "ЭЦП.01",
         "Signature"},
    };
    for (const auto& c : cases) {
        auto result = check(c.document(), {"gc:DeclarantInfo"});
        EXPECT_FALSE(result.valid) << c.name;
        auto found = std::find_if(result.problems.begin(), result.problems.end(),
                                  [&](const SignatureProblem& p) { return p.code == c.code; });
        ASSERT_NE(found, result.problems.end())
            << c.name << ": got " << ::testing::PrintToString(codes(result));
        EXPECT_NE(found->text.find(c.named), std::string::npos) << c.name << ": " << found->text;
    }
}

TEST(SignatureCheckTest, AnIntactDocumentWithAForeignSignatureValueNeverPasses) {
    // Digests are right; the signature value is not a signature of this key.
    SignedDocument d;
    d.certificate = Signer().certificate;
    auto result = check(d.build([](const std::string&) { return Bytes(48, 0x5A); }));
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(codes(result), std::vector<std::string>{"ЭЦП.19"});
    EXPECT_EQ(result.signerCertificate, d.certificate);
}

TEST(SignatureCheckTest, ASignatureMadeWithTheSignersKeyVerifies) {
    const Signer signer;
    const crypto::BignPrivateKey& signerKey = signer.key;
    const crypto::BignPrivateKey& caKey = signer.caKey;
    const crypto::BignPublicKey caPublic = crypto::bignPublicKey(caKey);
    SignedDocument d;
    d.certificate = signer.certificate;
    const std::string signedText = d.build([&](const std::string& canonical) {
        auto s = crypto::bignSign(signerKey, crypto::BeltHash::digest(asBytes(canonical)));
        return Bytes(s.begin(), s.end());
    });
    auto result = check(signedText);
    EXPECT_TRUE(result.valid) << ::testing::PrintToString(codes(result));

    // The certificate: trusted CA, valid now, the user's УНП.
    crypto::CertificateTemplate ca;
    ca.serialNumber = {0x01};
    ca.issuer = ca.subject = {{"2.5.4.3", "Test CA", 0}};
    ca.notBefore = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                   std::chrono::hours(48);
    ca.notAfter = ca.notBefore + std::chrono::hours(24 * 3650);
    ca.subjectPublicKey = Bytes(caPublic.begin(), caPublic.end());
    ca.extensions = {crypto::basicConstraintsExtension(true)};
    const Bytes caCertificate = crypto::issueCertificate(ca, caKey);
    const auto now = std::chrono::system_clock::now();
    EXPECT_TRUE(
        checkSignerCertificate(d.certificate, {caCertificate}, now, "291456789").problems.empty());
    auto problemCodes = [](const CertificateCheck& check) {
        std::vector<std::string> list;
        for (const auto& p : check.problems)
            list.push_back(p.code);
        return list;
    };
    EXPECT_TRUE(
        has(problemCodes(checkSignerCertificate(d.certificate, {caCertificate}, now, "190000001")),
            "СЕРТ.04"));
    EXPECT_TRUE(
        has(problemCodes(checkSignerCertificate(d.certificate, {}, now, "291456789")), "СЕРТ.05"));
    // The same authority without its CA flag: its signature holds, but it is
    // no certification authority, so the chain does not.
    crypto::CertificateTemplate notAuthority = ca;
    notAuthority.extensions = {crypto::basicConstraintsExtension(false)};
    const CertificateCheck notTrusted = checkSignerCertificate(
        d.certificate, {crypto::issueCertificate(notAuthority, caKey)}, now, "291456789");
    EXPECT_TRUE(has(problemCodes(notTrusted), "СЕРТ.06"));
    ASSERT_FALSE(notTrusted.problems.empty());
    EXPECT_NE(notTrusted.problems.back().text.find("удостоверяющего центра"), std::string::npos)
        << notTrusted.problems.back().text;
    EXPECT_TRUE(
        has(problemCodes(checkSignerCertificate(d.certificate, {caCertificate},
                                                now + std::chrono::hours(24 * 400), "291456789")),
            "СЕРТ.02"));

    // The whole customs check of the signed document passes; the tampered one not.
    CheckInput input;
    std::vector<Bytes> trusted{caCertificate};
    input.body = signedText;
    input.userUnp = "291456789";
    input.trustedAuthorities = &trusted;
    input.now = now;
    EXPECT_TRUE(customsCheck(input).empty());
    input.body.replace(input.body.find("исходный"), std::string("исходный").size(), "другой");
    auto entries = customsCheck(input);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().code, "ЭЦП.13");

    // Correctly signed declarations are then checked against their schema.
    auto signDeclaration = [&](std::string content) {
        SignedDocument declaration;
        declaration.certificate = d.certificate;
        declaration.content = content.substr(content.find("?>") + 2);
        return declaration.build([&](const std::string& canonical) {
            auto s = crypto::bignSign(signerKey, crypto::BeltHash::digest(asBytes(canonical)));
            return Bytes(s.begin(), s.end());
        });
    };
    SchemaCache schemas(kordon::testing::schemaDir());
    input.schemas = &schemas;
    const std::string r055 = kordon::testing::readFileBytes(
        kordon::testing::testDataDir() / "documents" / "goods-declaration-r055.xml");
    input.body = signDeclaration(r055);
    auto valid = customsCheck(input);
    EXPECT_TRUE(valid.empty()) << (valid.empty() ? "" : valid.front().text);
    std::string broken = r055;
    const std::string quantity = "<casdo:GoodsQuantity>4</casdo:GoodsQuantity>";
    ASSERT_NE(broken.find(quantity), std::string::npos);
    broken.replace(broken.find(quantity), quantity.size(),
                   "<casdo:GoodsQuantity>много</casdo:GoodsQuantity>");
    input.body = signDeclaration(broken);
    auto structure = customsCheck(input);
    ASSERT_FALSE(structure.empty());
    EXPECT_EQ(structure.front().code, "ФЛК.03");
    EXPECT_NE(structure.front().text.find("GoodsQuantity"), std::string::npos)
        << structure.front().text;
}

// A key held in memory, signing as a key container would.
TEST(SignatureCheckTest, ACmsMessageIsCheckedByTheProgramsReaderWithTheSamePolicy) {
    const Signer signer;
    const crypto::BignPublicKey caPublic = crypto::bignPublicKey(signer.caKey);
    crypto::CertificateTemplate ca;
    ca.serialNumber = {0x01};
    ca.issuer = ca.subject = {{"2.5.4.3", "Test CA", 0}};
    ca.notBefore = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                   std::chrono::hours(48);
    ca.notAfter = ca.notBefore + std::chrono::hours(24 * 3650);
    ca.subjectPublicKey = Bytes(caPublic.begin(), caPublic.end());
    ca.extensions = {crypto::basicConstraintsExtension(true)};
    const std::vector<Bytes> trusted{crypto::issueCertificate(ca, signer.caKey)};
    const std::vector<Bytes> nobody;
    SchemaCache schemas(kordon::testing::schemaDir());

    const std::string r055 = kordon::testing::readFileBytes(
        kordon::testing::testDataDir() / "documents" / "goods-declaration-r055.xml");
    auto envelope = [](const std::string& declaration) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DT><Declarant ID=\"DT\">" +
               declaration.substr(declaration.find("?>") + 2) + "</Declarant></DT>\n";
    };
    auto message = [&](const std::string& content) {
        const auto key = crypto::memoryKeyContext("memory", signer.key);
        return encodeBase64CryptoApi(crypto::cms::writeSignedData(
            {.content = asBytes(content),
             .certificate = signer.certificate,
             .attributeCertificate = std::nullopt,
             .signingTime =
                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())},
            *key));
    };
    std::string broken = r055;
    const std::string quantity = "<casdo:GoodsQuantity>4</casdo:GoodsQuantity>";
    broken.replace(broken.find(quantity), quantity.size(),
                   "<casdo:GoodsQuantity>много</casdo:GoodsQuantity>");
    Bytes tampered = decodeBase64(message(envelope(r055)));
    const std::string marker = "GoodsQuantity>4<";
    const auto at = std::search(tampered.begin(), tampered.end(), marker.begin(), marker.end());
    ASSERT_NE(at, tampered.end());
    *(at + 14) = '5';

    struct Case {
        const char* what;
        std::string body;
        const std::vector<Bytes>* trusted;
        const char* unp;
        const char* code;  // of the first entry; "" for none
    } cases[] = {
        {"valid", message(envelope(r055)), &trusted, "291456789", ""},
        {"a content byte changed", encodeBase64(tampered), &trusted, "291456789", "ЭЦП.19"},
        {"an untrusted authority", message(envelope(r055)), &nobody, "291456789", "СЕРТ.05"},
        {"another УНП", message(envelope(r055)), &trusted, "190000001", "СЕРТ.04"},
        {"content against its schema", message(envelope(broken)), &trusted, "291456789", "ФЛК.03"},
        {"not a CMS message", encodeBase64(std::string("not a message")), &trusted, "291456789",
         "ЭЦП.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckInput input;
        input.body = c.body;
        input.isCms = true;
        input.userUnp = c.unp;
        input.trustedAuthorities = c.trusted;
        input.schemas = &schemas;
        input.now = std::chrono::system_clock::now();
        const auto entries = customsCheck(input);
        if (std::string(c.code).empty()) {
            EXPECT_TRUE(entries.empty()) << entries.front().code << " " << entries.front().text;
        } else {
            ASSERT_FALSE(entries.empty());
            std::vector<std::string> found;
            for (const auto& e : entries)
                found.push_back(e.code);
            EXPECT_TRUE(has(found, c.code)) << ::testing::PrintToString(found);
        }
    }
}

}  // namespace
}  // namespace kordon::stand::testing

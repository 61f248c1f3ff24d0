/*
 * Checks the certificate reader against certificates made by the project's own builder. A test
 * adjusts a sample template, builds the DER bytes and parses them back, then compares fields or
 * expects an error. Most of these certificates need no valid signature, because parsing and
 * signature checking are separate steps. The damage tests cut or alter the bytes and require a
 * certificate error or, for single changed bytes, at least an orderly result. The last test signs
 * with a real key and verifies the outcome.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Hex.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/CertificateFixtures.h"
#include "crypto/Der.h"
#include "crypto/X509Certificate.h"

namespace kordon::crypto {
namespace {

using testing::buildCertificate;
using testing::makeCertificate;
using testing::sampleTemplate;

TEST(X509Certificate, ReadsBackEveryFieldOfABignCertificate) {
    CertificateTemplate content = sampleTemplate();
    content.extensions = {subjectKeyIdentifierExtension(fromHex("A1B2C3")),
                          taxNumberExtension("190000001"), positionExtension("Бухгалтер"),
                          basicConstraintsExtension(false)};
    Certificate certificate = makeCertificate(content);

    EXPECT_EQ(toHex(certificate.serialNumber()), "01020304");
    ASSERT_EQ(certificate.issuer().size(), 3u);
    EXPECT_EQ(certificate.issuer()[0].oid, "2.5.4.3");
    EXPECT_EQ(certificate.issuer()[0].value, "Республиканский удостоверяющий центр ГосСУОК");
    EXPECT_EQ(certificate.issuer()[2].value, "BY");
    EXPECT_EQ(certificate.subject()[1].value, "Иванов");
    EXPECT_EQ(certificate.notBefore(), content.notBefore);
    EXPECT_EQ(certificate.notAfter(), content.notAfter);
    EXPECT_EQ(certificate.signatureAlgorithmOid(), kBignWithHbeltOid);
    EXPECT_EQ(certificate.publicKeyAlgorithmOid(), kBignPubkeyOid);
    EXPECT_EQ(certificate.publicKeyParametersOid(), kBignCurve256v1Oid);
    EXPECT_EQ(certificate.publicKey(), content.subjectPublicKey);
    EXPECT_TRUE(certificate.hasBignKey());
    EXPECT_EQ(certificate.signature(), testing::fillerSignature());
    // The signed part must come back byte for byte, because the signature covers those exact bytes
    // and a re-encoded copy could differ.
    EXPECT_EQ(Bytes(certificate.toBeSigned().begin(), certificate.toBeSigned().end()),
              buildToBeSigned(content));

    ASSERT_EQ(certificate.extensions().size(), 4u);
    const CertificateExtension* ski = certificate.findExtension(kSubjectKeyIdentifierOid);
    ASSERT_NE(ski, nullptr);
    // The value keeps its inner DER: tag 04 for an octet string, length 03, then the three bytes.
    EXPECT_EQ(toHex(ski->value), "0403A1B2C3");
    // Here 13 is the tag of a printable string and 09 the length of the nine digits.
    EXPECT_EQ(toHex(certificate.findExtension(kTaxNumberOid)->value), "1309" + toHex("190000001"));
    EXPECT_TRUE(certificate.findExtension("2.5.29.19")->critical);
    // An extension that is absent gives a null pointer, so callers must test the result before
    // using it.
    EXPECT_EQ(certificate.findExtension("2.5.29.35"), nullptr);
}

TEST(X509Certificate, KeepsTheSerialAsStoredWithItsSignByte) {
    // DER integers are signed, so 0x80 needs a leading 00 to stay positive, while 7F does not.
    // That 00 is part of the stored serial and must not be stripped; the last case has 20 bytes.
    for (const char* serial :
         {"00", "7F", "0080", "00FF01", "0102030405060708090A0B0C0D0E0F1011121314"}) {
        SCOPED_TRACE(serial);
        CertificateTemplate content = sampleTemplate();
        content.serialNumber = fromHex(serial);
        EXPECT_EQ(toHex(makeCertificate(content).serialNumber()), serial);
    }
}

TEST(X509Certificate, KeepsMultiValuedNamesTogether) {
    CertificateTemplate content = sampleTemplate();
    // The third value is the group index: the first two attributes share group 0 and the country
    // stands alone in group 1. The reader must keep that grouping in its flat list.
    content.subject = {{"2.5.4.3", "A", 0}, {"2.5.4.4", "B", 0}, {"2.5.4.6", "BY", 1}};
    Certificate certificate = makeCertificate(content);
    ASSERT_EQ(certificate.subject().size(), 3u);
    EXPECT_EQ(certificate.subject()[0].rdnIndex, certificate.subject()[1].rdnIndex);
    EXPECT_NE(certificate.subject()[1].rdnIndex, certificate.subject()[2].rdnIndex);
}

TEST(X509Certificate, EveryTruncationIsAClearError) {
    Bytes der = buildCertificate(sampleTemplate());
    // Stops one byte short of the full length, so the shortest cut removes just the last byte.
    for (std::size_t length = 0; length < der.size(); ++length) {
        SCOPED_TRACE(length);
        try {
            Certificate::fromDer(ByteView(der).first(length));
            ADD_FAILURE() << "a truncated certificate was accepted";
        } catch (const CertificateError& error) {
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
}

TEST(X509Certificate, RefusesTrailingBytesAndOtherStructures) {
    Bytes der = buildCertificate(sampleTemplate());
    Bytes longer = der;
    // A complete certificate followed by one extra byte must be refused, not read up to its own
    // end.
    longer.push_back(0);
    EXPECT_THROW(Certificate::fromDer(longer), CertificateError);
    // Valid DER, but a sequence with a single integer is not a certificate. The next line tries
    // the text form, which the DER reader does not take.
    EXPECT_THROW(Certificate::fromDer(der::sequence({der::integer(1)})), CertificateError);
    EXPECT_THROW(Certificate::fromDer(toBytes("-----BEGIN CERTIFICATE-----")), CertificateError);
}

TEST(X509Certificate, CorruptedBytesNeverCrashTheReader) {
    Bytes der = buildCertificate(sampleTemplate());
    for (std::size_t i = 0; i < der.size(); ++i) {
        // The masks change the lowest bit, the highest bit and all bits: 0x30 becomes 0x31, 0xB0
        // and 0xCF. This disturbs tags, lengths and contents alike.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes damaged = der;
            damaged[i] ^= flip;
            // Both outcomes are fine, since a changed byte may still leave readable DER. An
            // exception of another type is not caught here and fails the test.
            try {
                Certificate certificate = Certificate::fromDer(damaged);
                (void)certificate.hasBignKey();
            } catch (const CertificateError&) {
            }
        }
    }
}

TEST(X509Certificate, IssuedCertificatesVerifyUnderTheIssuerKeyOnly) {
    BignPrivateKey issuerKey = bignGenerateKey();
    // A second valid key shows that verification depends on the issuer's key and not merely on a
    // well-formed one.
    BignPrivateKey otherKey = bignGenerateKey();
    CertificateTemplate content = sampleTemplate();
    Certificate certificate = Certificate::fromDer(issueCertificate(content, issuerKey));
    EXPECT_TRUE(verifyCertificateSignature(certificate, bignPublicKey(issuerKey)));
    EXPECT_FALSE(verifyCertificateSignature(certificate, bignPublicKey(otherKey)));

    // A changed byte in the signed part (the subject's country) breaks the signature.
    Bytes damaged = certificate.der();
    const std::string country = "BY";
    // Finds the first "BY" in the bytes. Changing one letter gives "RY" and keeps the length, so
    // the certificate still parses and the refusal comes from the signature check.
    auto at = std::search(damaged.begin(), damaged.end(), country.begin(), country.end());
    ASSERT_NE(at, damaged.end());
    *at = 'R';
    EXPECT_FALSE(
        verifyCertificateSignature(Certificate::fromDer(damaged), bignPublicKey(issuerKey)));
}

}  // namespace
}  // namespace kordon::crypto

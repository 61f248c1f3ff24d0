/*
 * Builds certificates from templates and compares the text made from their fields with literal
 * strings: serial numbers, names, extension values, key identifiers, dates, the full description
 * and the Base64 form. A test starts from the sample template, changes the field it is about, and
 * passes the result through makeCertificate before calling the text functions, so values are read
 * back from a finished certificate. Where a store property matters, the certificate is wrapped in
 * a StoredCertificate, because that property sits beside the certificate and not inside it. No
 * state is shared between the tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "base/Base64.h"
#include "base/Hex.h"
#include "certificates/CertificateText.h"
#include "crypto/CertificateFixtures.h"

namespace kordon {
namespace {

using crypto::CertificateTemplate;
using testing::makeCertificate;
using testing::sampleTemplate;

// The hex goes in byte for byte, so a leading 00 reaches the serial number as written; all other
// fields keep the sample's values.
crypto::Certificate withSerial(const char* hex) {
    CertificateTemplate content = sampleTemplate();
    content.serialNumber = fromHex(hex);
    return makeCertificate(content);
}

// The list replaces the template's extensions and does not add to them, so an empty list serves as
// the case with no tax number, position or key identifier.
crypto::Certificate withExtensions(std::vector<crypto::CertificateExtension> extensions) {
    CertificateTemplate content = sampleTemplate();
    content.extensions = std::move(extensions);
    return makeCertificate(content);
}

// Pairs are counted from the right, so a serial with an odd number of bytes starts with a lone
// byte. For 010203 that gives "01 0203", and the decimal form is 1 * 65536 + 2 * 256 + 3 = 66051.
TEST(CertificateSerial, GroupsTwoBytesFromTheLeastSignificantEnd) {
    struct Case {
        const char* serial;
        const char* text;
        const char* decimal;
    };
    // The rows cross the sizes where built-in integers end: 7FFFFFFFFFFFFFFF is 2^63 - 1,
    // 00FFFFFFFFFFFFFFFF is 2^64 - 1, and the 17-byte serial is above 2^128. A decimal conversion
    // through a 64-bit integer would pass the early rows and fail the last two.
    const Case cases[] = {
        {"01", "01", "1"},
        {"0102", "0102", "258"},
        {"010203", "01 0203", "66051"},  // odd length: a leading group of two digits
        {"0080", "0080", "128"},         // the sign byte is part of the stored serial
        {"7FFFFFFFFFFFFFFF", "7FFF FFFF FFFF FFFF", "9223372036854775807"},
        {"00FFFFFFFFFFFFFFFF", "00 FFFF FFFF FFFF FFFF", "18446744073709551615"},
        {"0123456789ABCDEF0123456789ABCDEF01", "01 2345 6789 ABCD EF01 2345 6789 ABCD EF01",
         "387165715252267757836693082728079159041"},
        {"112233445566778899AABBCC", "1122 3344 5566 7788 99AA BBCC",
         "5302590746052724293842418636"},
    };
    for (const auto& c : cases) {
        // The two checks below are shared by all rows, so the trace is what names the failing
        // serial.
        SCOPED_TRACE(c.serial);
        crypto::Certificate certificate = withSerial(c.serial);
        EXPECT_EQ(certificates::certificateSerialText(certificate), c.text);
        EXPECT_EQ(certificates::certificateSerialDecimal(certificate), c.decimal);
    }
}

// An empty string and a run of zeros both give a single "0", so the result is not blank and has no
// leading zeros.
TEST(HexToDecimal, IsExactForAnyLengthAndEitherCase) {
    EXPECT_EQ(certificates::hexToDecimal(""), "0");
    EXPECT_EQ(certificates::hexToDecimal("0000"), "0");
    EXPECT_EQ(certificates::hexToDecimal("ff"), "255");
    // A 1 followed by sixteen zeros is 2^64, the first value that no longer fits in 64 bits.
    EXPECT_EQ(certificates::hexToDecimal("10000000000000000"), "18446744073709551616");
    EXPECT_EQ(certificates::hexToDecimal("3B9ACA00"), "1000000000");  // a limb boundary
    // This is 10^18 - 1, two full groups of nine nines. It has 15 hex digits, so the input need
    // not make up whole bytes.
    EXPECT_EQ(certificates::hexToDecimal("DE0B6B3A763FFFF"), "999999999999999999");
    // 64 digits F are 2^256 - 1, which has 78 decimal digits.
    EXPECT_EQ(certificates::hexToDecimal(std::string(64, 'F')),
              "115792089237316195423570985008687907853269984665640564039457584007913129639935");
    // Spaces are refused, so the grouped text from certificateSerialText cannot be passed here as
    // it stands; the digits have to be joined first.
    EXPECT_THROW(certificates::hexToDecimal("12 34"), std::invalid_argument);
    EXPECT_THROW(certificates::hexToDecimal("0x12"), std::invalid_argument);
}

TEST(CertificateNames, RenderStoredOrderInTheX500Form) {
    crypto::Certificate certificate = makeCertificate(sampleTemplate());
    EXPECT_EQ(certificates::certificateIssuerName(certificate),
              "CN=Республиканский удостоверяющий центр ГосСУОК, O=Kordon, C=BY");
    EXPECT_EQ(certificates::certificateSubjectName(certificate),
              "CN=Иванов Иван Иванович, SN=Иванов, G=Иван Иванович, C=BY");

    CertificateTemplate content = sampleTemplate();
    // The last number of an entry tells which attributes belong together: A and B share 1 and are
    // joined with " + ", while a new number starts after ", ". The first value holds a comma and
    // quotes, so it is put in quotes and its inner quotes are doubled. The last type has no short
    // name and is shown as "OID." with its number.
    content.issuer = {{"2.5.4.3", "ООО \"Ромашка\", филиал", 0},
                      {"2.5.4.11", "A", 1},
                      {"2.5.4.10", "B", 1},
                      {"1.2.112.1.2.1.1.1.1.2", "190000001", 2}};
    EXPECT_EQ(
        certificates::certificateIssuerName(makeCertificate(content)),
        "CN=\"ООО \"\"Ромашка\"\", филиал\", OU=A + O=B, OID.1.2.112.1.2.1.1.1.1.2=190000001");
}

// The limit counts characters, not bytes: 5000 letters are cut so that "CN=" and 4092 of them make
// 4095 characters, which is 3 + 8184 = 8187 bytes in UTF-8.
TEST(CertificateNames, IssuerNameStopsAt4095Characters) {
    CertificateTemplate content = sampleTemplate();
    std::string longName;
    for (int i = 0; i < 5000; ++i)
        longName += "Я";
    content.issuer = {{"2.5.4.3", longName, 0}};
    std::string name = certificates::certificateIssuerName(makeCertificate(content));
    EXPECT_EQ(name.size(), 3 + 4092 * 2u);  // "CN=" and 4092 two-byte letters
}

TEST(CertificateNames, SubjectAttributesAreFoundRegardlessOfLetterCase) {
    crypto::Certificate certificate = makeCertificate(sampleTemplate());
    EXPECT_EQ(certificates::certificateSubjectAttribute(certificate, "SN"), "Иванов");
    EXPECT_EQ(certificates::certificateSubjectAttribute(certificate, "sn"), "Иванов");
    EXPECT_EQ(certificates::certificateSubjectAttribute(certificate, "g"), "Иван Иванович");
    // A missing attribute gives an empty string and no exception, so a caller cannot tell it from
    // an attribute with an empty value.
    EXPECT_EQ(certificates::certificateSubjectAttribute(certificate, "OU"), "");
    EXPECT_EQ(certificates::certificateSubjectAttribute(certificate, "S"),
              "");  // not a prefix match of "SN"
}

TEST(CertificateExtensions, TaxNumberAndPositionAreReadFromTheirExtensions) {
    crypto::Certificate certificate = withExtensions(
        {crypto::taxNumberExtension("190000001"), crypto::positionExtension("Главный бухгалтер")});
    EXPECT_EQ(certificates::certificateTaxNumber(certificate), "190000001");
    EXPECT_EQ(certificates::certificatePosition(certificate), "Главный бухгалтер");

    // Without the extensions both readers return empty text and do not throw.
    crypto::Certificate without = withExtensions({});
    EXPECT_EQ(certificates::certificateTaxNumber(without), "");
    EXPECT_EQ(certificates::certificatePosition(without), "");

    // Zero bytes of the tax number are skipped; a position character that
    // Windows-1251 cannot hold becomes "?".
    crypto::Certificate odd =
        withExtensions({{std::string(crypto::kTaxNumberOid), false, fromHex("0C04310032")},
                        {std::string(crypto::kPositionOid), false, fromHex("1E040041263A")}});
    // The content bytes 31 00 32 give "1", nothing for the zero, then "2".
    EXPECT_EQ(certificates::certificateTaxNumber(odd), "12");
    // The content is two-byte characters, high byte first: 0041 is "A", and 263A has no place in
    // Windows-1251, so it turns into one "?".
    EXPECT_EQ(certificates::certificatePosition(odd), "A?");
}

TEST(CertificateKeyIdentifier, PrefersThePropertyThenTheExtensionThenNothing) {
    crypto::Certificate withSki =
        withExtensions({crypto::subjectKeyIdentifierExtension(fromHex("0102030405"))});
    certificates::KeyIdentifierTexts texts = certificates::subjectKeyIdentifierTexts(withSki);
    // Grouping here runs from the front, so the odd byte ends up last: "0102 0304 05". A serial
    // number with the same bytes would read "01 0203 0405".
    EXPECT_EQ(texts.hex, "0102 0304 05");
    EXPECT_EQ(texts.base64, "AQIDBAU=");

    // The property FF EE differs from the extension's 01 to 05, so the result shows which source
    // was used. The two bytes encode to "/+4=".
    crypto::StoredCertificate stored{withSki, std::nullopt, Bytes{0xFF, 0xEE}, "MY"};
    EXPECT_EQ(certificates::certificateKeyIdentifier(stored), "/+4=");
    // With the property gone, the same certificate falls back to its extension.
    stored.keyIdentifier.reset();
    EXPECT_EQ(certificates::certificateKeyIdentifier(stored), "AQIDBAU=");
    stored.certificate = withExtensions({});
    EXPECT_EQ(certificates::certificateKeyIdentifier(stored), "");
    EXPECT_EQ(certificates::subjectKeyIdentifierTexts(stored.certificate).hex, "");
}

TEST(CertificateDates, ShowTheStoredUtcDate) {
    using namespace std::chrono;
    CertificateTemplate content = sampleTemplate();
    // Half past midnight and, below, one minute before midnight are chosen so that a shift into a
    // local time zone would show. One hour west turns the start into 31.12.2025, and one hour east
    // turns the end into 01.01.2028.
    content.notBefore = sys_days(2026y / January / 1) + hours(0) + minutes(30);
    content.notAfter = sys_days(2027y / December / 31) + hours(23) + minutes(59);
    crypto::Certificate certificate = makeCertificate(content);
    EXPECT_EQ(certificates::certificateNotBeforeText(certificate), "01.01.2026");
    EXPECT_EQ(certificates::certificateNotAfterText(certificate), "31.12.2027");
}

TEST(CertificateInfoText, ListsTheDescriptionLinesInOrder) {
    CertificateTemplate content = sampleTemplate();
    content.serialNumber = fromHex("0A0B0C");
    content.extensions = {crypto::subjectKeyIdentifierExtension(fromHex("A1A2A3")),
                          crypto::taxNumberExtension("190000001"),
                          crypto::positionExtension("Директор")};
    // The third value is the key-identifier property. It is empty here, while the certificate has
    // the extension, so the two pairs of identifier lines below must differ.
    crypto::StoredCertificate stored{makeCertificate(content), std::nullopt, std::nullopt, "MY"};
    std::string text = certificates::certificateInfoText(stored);
    std::vector<std::string> lines;
    // Splits at CR LF. On the last piece find returns npos, and substr cuts the oversized length
    // to what is left, so text after the final break counts as a line even when it is empty.
    for (std::size_t start = 0;;) {
        std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    // Stops the test when the count is wrong, since the indexes below would otherwise reach past
    // the end.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "СВЕДЕНИЯ О СЕРТИФИКАТЕ ");
    EXPECT_EQ(lines[2], "  ");
    EXPECT_EQ(lines[3], "Серийный номер:     0A 0B0C");
    EXPECT_EQ(lines[5], "Действителен с:     10.01.2026");
    EXPECT_EQ(lines[6], "Действителен по:     05.03.2027");
    EXPECT_EQ(lines[8],
              "Поставщик:     CN=Республиканский удостоверяющий центр ГосСУОК, O=Kordon, C=BY");
    EXPECT_EQ(lines[12], "УНП субъекта:     190000001");
    EXPECT_EQ(lines[14], "Алгоритм подписи: 1.2.112.0.2.0.34.101.45.12");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // the rest of the public key is left open.
    EXPECT_EQ(lines[16].rfind("Открытый ключ: 0102 0304 0506", 0), 0u) << lines[16];
    EXPECT_EQ(lines[18], "Идентификатор ключа субъекта:     ");  // no property
    EXPECT_EQ(lines[19], "X509SKI: ");
    EXPECT_EQ(lines[20], "Идентификатор ключа субъекта 2.5.29.14:     A1A2 A3");
    // The three bytes A1 A2 A3 fill exactly four Base64 characters, so there is no "=" at the end.
    EXPECT_EQ(lines[21], "X509SKI: oaKj");
    EXPECT_EQ(lines[22], "Должность :     Директор");
    EXPECT_EQ(lines[23], "  ");
}

TEST(CertificateBase64, IsTheDerOnOneLine) {
    crypto::Certificate certificate = makeCertificate(sampleTemplate());
    std::string text = certificates::certificateBase64(certificate);
    // Even a closing line break would fail this, so the text can be placed in a single-line field
    // as it is.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(decodeBase64(text), certificate.der());
}

}  // namespace
}  // namespace kordon

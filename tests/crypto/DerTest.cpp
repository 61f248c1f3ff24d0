#include <gtest/gtest.h>

#include "base/Hex.h"
#include "crypto/Der.h"

namespace kordon::crypto::der {
namespace {

TEST(Der, ObjectIdentifiersRoundTripThroughTheirEncoding) {
    struct Case {
        const char* dotted;
        const char* hex;  // the whole TLV
    };
    const Case cases[] = {
        {"2.5.29.14", "0603551D0E"},
        {"1.2.840.113549.1.9.1", "06092A864886F70D010901"},
        {"1.2.112.0.2.0.34.101.45.12", "06092A7000020022652D0C"},
        {"2.999.3", "0603883703"},
        {"0.9.2342.19200300.100.1.25", "060A0992268993F22C640119"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dotted);
        Bytes encoded = oid(c.dotted);
        EXPECT_EQ(toHex(encoded), c.hex);
        EXPECT_EQ(oidText(readSingle(encoded).content), c.dotted);
    }
}

TEST(Der, MalformedObjectIdentifiersAreRefused) {
    for (const char* text : {"", "1", "1.", ".1", "3.1", "1.40", "1.2.x", "1.02", "1..2"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(oid(text), DerError);
    }
    for (const char* hex : {"", "80", "2A80", "2A86"}) {
        SCOPED_TRACE(hex);
        EXPECT_THROW(oidText(fromHex(hex)), DerError);
    }
}

TEST(Der, IntegersAreMinimalTwosComplement) {
    EXPECT_EQ(toHex(integer(0)), "020100");
    EXPECT_EQ(toHex(integer(127)), "02017F");
    EXPECT_EQ(toHex(integer(128)), "02020080");
    EXPECT_EQ(toHex(integer(-1)), "0201FF");
    EXPECT_EQ(toHex(integer(-129)), "0202FF7F");
    EXPECT_EQ(toHex(unsignedInteger(fromHex("000080"))), "02020080");
    EXPECT_EQ(toHex(integerContent(fromHex("0080"))), "02020080");
    EXPECT_THROW(integerContent(fromHex("0001")), DerError);
    EXPECT_THROW(integerContent({}), DerError);
}

TEST(Der, LongLengthsUseTheirShortestForm) {
    Bytes content(300, 0xAB);
    Bytes encoded = octetString(content);
    EXPECT_EQ(toHex(ByteView(encoded).first(4)), "0482012C");
    Element element = readSingle(encoded);
    EXPECT_EQ(element.content.size(), 300u);
    EXPECT_EQ(element.whole.size(), encoded.size());
}

TEST(Der, TimesSwitchToGeneralizedTimeFrom2050) {
    using namespace std::chrono;
    auto at = [](int year) {
        return sys_seconds(sys_days(std::chrono::year(year) / January / 2).time_since_epoch()) +
               hours(3);
    };
    EXPECT_EQ(toString(readSingle(time(at(2049))).content), "490102030000Z");
    EXPECT_EQ(readSingle(time(at(2049))).tag, kUtcTime);
    EXPECT_EQ(toString(readSingle(time(at(2050))).content), "20500102030000Z");
    EXPECT_EQ(readSingle(time(at(2050))).tag, kGeneralizedTime);
}

TEST(Der, BmpStringsHoldCyrillicAsBigEndianUnits) {
    EXPECT_EQ(toHex(bmpString("Юр A")),
              "1E08042E04400020"
              "0041");
    EXPECT_THROW(bmpString("\xF0\x9F\x98\x80"), DerError);  // beyond the basic plane
    EXPECT_THROW(bmpString("\xD0"), DerError);              // cut inside a character
}

TEST(Der, MalformedElementsAreRefusedWithTheirOffset) {
    struct Case {
        const char* hex;
        const char* reason;
    };
    const Case cases[] = {
        {"", "unexpected end"},
        {"30", "truncated length"},
        {"3080", "indefinite length"},
        {"3081", "truncated length"},
        {"30817F", "shortest form"},
        {"3082000101", "shortest form"},
        {"300500", "longer than its data"},
        {"1F0100", "multi-byte tag"},
        {"3089FFFFFFFFFFFFFFFFFF", "too large"},
        {"0500"
         "00",
         "after the last element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        try {
            readSingle(fromHex(c.hex));
            ADD_FAILURE() << "accepted";
        } catch (const DerError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("offset"), std::string::npos);
        }
    }
}

TEST(Der, ReaderWalksNestedElementsAndChecksTags) {
    Bytes encoded = sequence({integer(5), utf8String("ab"), explicitTag(3, null())});
    Reader outer(readSingle(encoded).content);
    EXPECT_EQ(toHex(outer.expect(kInteger).content), "05");
    EXPECT_THROW(outer.expect(kOctetString), DerError);
    EXPECT_EQ(toString(outer.expect(kUtf8String).content), "ab");
    Element tagged = outer.expect(contextTag(3));
    EXPECT_EQ(readSingle(tagged.content).tag, kNull);
    EXPECT_TRUE(outer.atEnd());
    EXPECT_NO_THROW(outer.expectEnd());
}

}  // namespace
}  // namespace kordon::crypto::der

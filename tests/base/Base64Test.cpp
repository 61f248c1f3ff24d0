#include <gtest/gtest.h>

#include "base/Base64.h"

namespace kordon {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
    // RFC 4648 test vectors: each tail length 0, 1 and 2 with its padding.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(encodeBase64(plain), encoded) << plain;
        EXPECT_EQ(toString(decodeBase64(encoded)), plain) << encoded;
    }
}

TEST(Base64, CryptoApiLayoutBreaksEvery64AndAfterTheLastLine) {
    std::string bytes(48, 'A');  // exactly 64 characters of Base64
    std::string oneLine = encodeBase64CryptoApi(bytes);
    EXPECT_EQ(oneLine.size(), 66u);
    EXPECT_EQ(oneLine.substr(64), "\r\n");

    std::string longer = encodeBase64CryptoApi(std::string(49, 'A'));  // 68 characters
    ASSERT_EQ(longer.size(), 64u + 2 + 4 + 2);
    EXPECT_EQ(longer.substr(64, 2), "\r\n");
    EXPECT_EQ(longer.substr(70), "\r\n");
    EXPECT_EQ(encodeBase64CryptoApi(std::string()), "");
    EXPECT_EQ(toString(decodeBase64(longer)), std::string(49, 'A'));
}

TEST(Base64, DecoderIgnoresLineBreaksAndBlanks) {
    EXPECT_EQ(toString(decodeBase64("Zm9v\r\nYmFy\n")), "foobar");
    EXPECT_EQ(toString(decodeBase64(" Zm 9v\tYg==\r\n")), "foob");
}

TEST(Base64, DecoderRejectsGarbage) {
    for (const char* bad :
         {"Zm9v!", "Zm9", "Z===", "=Zm9", "Zg==Zg==", "Zm9vYg=", "Zg=a", "Zm9vЖ"}) {
        EXPECT_THROW(decodeBase64(bad), Base64Error) << bad;
    }
}

TEST(Base64, BinaryBytesSurvive) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    EXPECT_EQ(decodeBase64(encodeBase64CryptoApi(all)), all);
}

}  // namespace
}  // namespace kordon

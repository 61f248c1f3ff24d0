/*
 * Checks conversion between UTF-8 and two Cyrillic code pages, then letter case and trimming of
 * UTF-8 text. Strict conversion reports bad input as TextCodecError, while lenient decoding puts a
 * replacement character in its place. Encoded texts are written as byte escapes, so the expected
 * bytes don't depend on the source encoding.
 */
#include <gtest/gtest.h>

#include "base/TextCase.h"
#include "base/TextCodec.h"

namespace kordon {
namespace {

struct CodecCase {
    CodePage page;
    std::string utf8;
    std::string encoded;
};

TEST(TextCodec, ConvertsCyrillicBothWays) {
    const CodecCase cases[] = {
        {CodePage::Windows1251, "Ошибка ёЁ №", "\xCE\xF8\xE8\xE1\xEA\xE0 \xB8\xA8 \xB9"},
        {CodePage::Windows1251, "Беларусь: ў Ў і І",
         "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC: \xA2 \xA1 \xB3 \xB2"},
        {CodePage::Cp866, "Ошибка ёЁ", "\x8E\xE8\xA8\xA1\xAA\xA0 \xF1\xF0"},
        {CodePage::Windows1251, "plain ASCII", "plain ASCII"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertText(c.utf8, CodePage::Utf8, c.page), c.encoded) << c.utf8;
        EXPECT_EQ(convertText(c.encoded, c.page, CodePage::Utf8), c.utf8) << c.utf8;
    }
}

TEST(TextCodec, UnmappableCharacterIsAClearError) {
    try {
        utf8ToWindows1251("abc 漢字");
        FAIL() << "no error";
    } catch (const TextCodecError& error) {
        // Positions count from zero: "abc " fills bytes 0 to 3, so the first unmappable character
        // starts at byte 4.
        EXPECT_NE(std::string(error.what()).find("байт 4"), std::string::npos) << error.what();
    }
    // 0x98 is the one byte Windows-1251 leaves undefined.
    EXPECT_THROW(windows1251ToUtf8("a\x98"), TextCodecError);
}

TEST(TextCodec, MalformedUtf8IsRejected) {
    // In order: overlong forms of two and three bytes, the surrogate U+D800, U+110000 above the
    // Unicode limit, a lead byte without its continuation, and 0xFF, which UTF-8 does not use.
    for (const char* bad :
         {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xD0", "ab\xFF"}) {
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
        EXPECT_THROW(utf8ToWindows1251(bad), TextCodecError);
    }
    EXPECT_TRUE(isValidUtf8("Привет, 𝄞"));
}

TEST(TextCodec, LenientDecodingReplacesOnlyTheBadByte) {
    // EF BF BD is U+FFFD in UTF-8. The letters on both sides of 0x98 survive.
    EXPECT_EQ(decodeToUtf8Lenient("\xCE\x98\xEA", CodePage::Windows1251), "О\xEF\xBF\xBDк");
    EXPECT_EQ(decodeToUtf8Lenient("ok\xD0", CodePage::Utf8), "ok\xEF\xBF\xBD");
}

TEST(TextCase, UpperAndLowerCoverLatinAndCyrillic) {
    EXPECT_EQ(toUpperText("abc ошибка ёжик ў і"), "ABC ОШИБКА ЁЖИК Ў І");
    EXPECT_EQ(toLowerText("KORDON ОШИБКА Ё"), "kordon ошибка ё");
    EXPECT_TRUE(equalsIgnoringCase("Settings", "SETTINGS"));
    EXPECT_TRUE(equalsIgnoringCase("раздел", "РАЗДЕЛ"));
    // Cyrillic С and Latin C look alike but are different letters.
    EXPECT_FALSE(equalsIgnoringCase("СonnectOAIS", "ConnectOAIS"));
    // The literal is split because "\xFFb" would read b as another hex digit. The malformed byte
    // passes through unchanged.
    EXPECT_EQ(toUpperText("a\xFF"
                          "b"),
              "A\xFF"
              "B");
}

TEST(TextCase, TrimBlanksDropsControlCharacters) {
    EXPECT_EQ(trimBlanks("\t  x y \r\n"), "x y");
    EXPECT_EQ(trimBlanks(" \x01 "), "");
}

}  // namespace
}  // namespace kordon

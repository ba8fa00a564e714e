// Outside text turned into valid UTF-8: what is already UTF-8 passes unchanged, and each broken part
// becomes one replacement character while the text around it survives.

#include <gtest/gtest.h>

#include <string>

#include "platform/shared/text_encoding.h"

namespace qv {
namespace {

const std::string R(kReplacementCharacter);

struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
};

TEST(TextEncoding, EachMaximalIllFormedPartBecomesOneReplacementCharacter) {
    // The expected counts follow from how far a sequence stays possible. E6 97 is a good beginning
    // that merely stops, so it costs one replacement; after E0 the byte 80 is already out of
    // range, so E0, 80 and AF each cost one. Literals are split after an escape such as \x80
    // because a following A or b would be read as another hex digit, and the NUL case passes its
    // length because a plain literal would end at the NUL.
    const Case cases[] = {
        {"plain ASCII", "Draft", "Draft"},
        {"valid multi-byte text", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
         "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
        {"a Latin-1 byte", "Caf\xE9", "Caf" + R},
        {"a Latin-1 byte mid-text", "Caf\xE9 au lait", "Caf" + R + " au lait"},
        {"a sequence cut at the end", "ab\xE6\x97", "ab" + R},
        {"a cut sequence before ASCII",
         "\xE1\x80"
         "A",
         R + "A"},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "a" + R + "b"},
        {"an overlong slash", "\xC0\xAF", R + R},
        {"an overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"a surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"a four-byte lead with a wrong second byte", "\xF0\x80\x80", R + R + R},
        {"bytes that never start anything", "\xFE\xFF", R + R},
        {"a NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validUtf8(c.bytes), c.expected) << c.name;
        EXPECT_TRUE(isValidUtf8(validUtf8(c.bytes))) << c.name;
        // Input counts as valid exactly when conversion leaves it unchanged, so the expected
        // column serves for this check too.
        EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.expected) << c.name;
    }
}

TEST(TextEncoding, Latin1MapsEveryByteToItsCodePoint) {
    EXPECT_EQ(latin1ToUtf8("Caf\xE9"), "Caf\xC3\xA9");
    EXPECT_EQ(latin1ToUtf8("\xA0\xFF\x7F"), "\xC2\xA0\xC3\xBF\x7F");
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string decoded = latin1ToUtf8(all);
    EXPECT_TRUE(isValidUtf8(decoded));
    // Bytes 1 to 127 stay one byte each and the 128 from 0x80 up take two, which makes 383.
    EXPECT_EQ(decoded.size(), 127u + 2u * 128u);
}

TEST(TextEncoding, OtherCharacterSetsConvertAndUnknownOnesKeepTheirAscii) {
    EXPECT_EQ(charsetToUtf8("\xE1\xE2", "ISO-8859-7"), "\xCE\xB1\xCE\xB2");              // Greek alpha, beta
    EXPECT_EQ(charsetToUtf8("\xC6\xFC\xCB\xDC", "EUC-JP"), "\xE6\x97\xA5\xE6\x9C\xAC");  // 日本
    EXPECT_EQ(charsetToUtf8("\xC7\xD1", "EUC-KR"), "\xED\x95\x9C");                      // 한
    // With no table for the name, the byte E9 becomes a replacement while a and z stay.
    EXPECT_EQ(charsetToUtf8("a\xE9z", "no-such-charset"), "a" + R + "z");
    // A double-byte character cut in half cannot be mapped.
    const std::string cut = charsetToUtf8("\xC6", "EUC-JP");
    EXPECT_TRUE(isValidUtf8(cut));
    // Only validity and the presence of a replacement are required, not the exact text.
    EXPECT_NE(cut.find(R), std::string::npos);
}

}  // namespace
}  // namespace qv

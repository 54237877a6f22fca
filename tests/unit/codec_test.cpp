#include <gtest/gtest.h>

#include "runtime/text/text.h"
#include "runtime/text/text_codec_internal.h"
#include "tests/support/test_support.h"

using runtime::fromUtf8;
using runtime::toUtf8;

TEST(Codec, ChineseIsGbk) {
    // "中文" in GBK.
    EXPECT_EQ(fromUtf8("中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(fromUtf8("！"), "\xA3\xA1");
    EXPECT_EQ(toUtf8("\xD6\xD0\xCE\xC4"), "中文");
}

TEST(Codec, RoundTripsEveryKindOfName) {
    const std::string cases[] = {
        "",
        "plain.txt",
        "中文名字.txt",
        "emoji 😀 and 𠀀",                 // beyond GBK: GB18030 four-byte codes
        "\xFF\xFE invalid",               // not UTF-8 at all
        "half \xE4\xB8",                  // truncated sequence
        "\xC0\xAF overlong",              // overlong slash
        "\xED\xA0\x80 surrogate",         // encoded surrogate
        "\xF4\x8F\xBC\x80 escape range",  // a real U+10FF00
        "mixed \xB0\xA1 中 \x80",
    };
    for (const std::string& name : cases) {
        EXPECT_EQ(toUtf8(fromUtf8(name)), name) << name;
    }
}

TEST(Codec, DistinctNamesStayDistinct) {
    // The escape of an invalid byte must not collide with a real character.
    EXPECT_NE(fromUtf8("\xFF"), fromUtf8("\xC3\xBF"));
    EXPECT_NE(fromUtf8("\xF4\x8F\xBC\x80"), fromUtf8("\xF4"));
    // A lone byte 80 in a name is not the € that code page 936 writes as 80.
    EXPECT_EQ(fromUtf8("€"), "\x80");
    EXPECT_NE(fromUtf8("\x80"), fromUtf8("€"));
    EXPECT_EQ(toUtf8(fromUtf8("\x80")), "\x80");
}

std::string hexOf(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Where code page 936 and GB18030 part: a character code page 936 holds has its bytes there;
// a character it lacks has a four-byte form, and where code page 936 gives its GB18030
// two-byte code to another character, the form is the one GB18030 gives that other character.
TEST(Codec, CodePage936WhereItHoldsACharacterFourBytesElsewhere) {
    const struct {
        char32_t cp;
        const char* form;
    } cases[] = {
        {0x20AC, "80"},        // €: a single byte, as Notepad writes it
        {0xE76C, "A2E3"},      // code page 936's private-use character where GB18030 has €
        {0x1E3F, "8135F437"},  // ḿ: A8BC is code page 936's U+E7C7 ...
        {0xE7C7, "A8BC"},      // ... which gives ḿ its GB18030 form
        {0x01F9, "8336C830"},  // ǹ, GB18030's A8BF
        {0xE7C8, "A8BF"},
        {0x2FF0, "8336C832"},  // the A98A.. area
        {0xE7E8, "A98A"},
        {0xFE10, "84318236"},  // the A6D9.. area
        {0xE78D, "A6D9"},
        {0x2E81, "8336C934"},  // the FE50.. area
        {0xE815, "FE50"},
        {0x9FB4, "82359037"},
        {0xE81E, "FE59"},
        {0x20087, "95329031"},  // GB18030's FE51, beyond the BMP
        {0xE816, "FE51"},
        {0xF8F5, "8339FE30"},   // code page 936 writes it FF but reads FF as
                                // nothing
        {0x4E2D, "D6D0"},       // 中, the same in both
        {0x1F600, "9439FC36"},  // beyond both: a four-byte form
        {0x20000, "95328236"},
    };
    for (const auto& c : cases) {
        std::string utf8;
        runtime::appendUtf8(utf8, c.cp);
        const runtime::Text text = fromUtf8(utf8);
        EXPECT_EQ(hexOf(text), c.form) << std::hex << static_cast<unsigned>(c.cp);
        EXPECT_EQ(toUtf8(text), utf8) << c.form;
        EXPECT_TRUE(runtime::codePointsOfGb(text) == std::u32string(1, c.cp)) << c.form;
        EXPECT_TRUE(runtime::gbFromCodePoints(std::u32string(1, c.cp)) == text) << c.form;
    }
}

// Text level: a byte that begins no sequence is kept as its escape, and reading goes on.
TEST(Codec, BytesThatBeginNoSequenceAreEscapedOneByOne) {
    using runtime::kEscapeBase;
    const struct {
        std::string gb;
        std::u32string cps;
    } cases[] = {
        {"\x80", {0x20AC}},  // code page 936's €
        {"\xFF", {kEscapeBase + 0xFF}},
        {"\xFF"
         "a",
         {kEscapeBase + 0xFF, 'a'}},
        {"\x81", {kEscapeBase + 0x81}},                                   // lead at the end
        {"\x81\x30\x81", {kEscapeBase + 0x81, '0', kEscapeBase + 0x81}},  // cut four-byte form
        {"\x84\x31\xA5\x30", {kEscapeBase + 0x84, '1', kEscapeBase + 0xA5, '0'}},  // unassigned
        {"\xE3\x32\x9A\x36", {kEscapeBase + 0xE3, '2', kEscapeBase + 0x9A, '6'}},  // > U+10FFFF
        {"\xB0\xA1\xB0", {0x554A, kEscapeBase + 0xB0}},
        // GB18030's form of U+E76C, which is A2E3 here: the form of nothing.
        {"\x83\x36\xC7\x39", {kEscapeBase + 0x83, '6', kEscapeBase + 0xC7, '9'}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(runtime::codePointsOfGb(c.gb) == c.cps) << hexOf(c.gb);
}

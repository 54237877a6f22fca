#include <gtest/gtest.h>

#include "runtime/text.h"
#include "runtime/text_codec_internal.h"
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

// The 24 private-use code points that the C library's converter refused (they became "?", so
// different names merged): each takes the four-byte form that GB18030-2000 gives the
// character now holding its old two-byte code, and that character keeps its bytes.
TEST(Codec, PrivateUseCodePointsTradeFormsWithTheirCharacters) {
    const struct {
        char32_t pua;
        const char* form;
        char32_t holder;  // the character that holds the old two-byte code
        const char* holderForm;
    } cases[] = {
        {0xE78D, "84318236", 0xFE10, "A6D9"},  {0xE78E, "84318238", 0xFE12, "A6DA"},
        {0xE78F, "84318237", 0xFE11, "A6DB"},  {0xE790, "84318239", 0xFE13, "A6DC"},
        {0xE791, "84318330", 0xFE14, "A6DD"},  {0xE792, "84318331", 0xFE15, "A6DE"},
        {0xE793, "84318332", 0xFE16, "A6DF"},  {0xE794, "84318333", 0xFE17, "A6EC"},
        {0xE795, "84318334", 0xFE18, "A6ED"},  {0xE796, "84318335", 0xFE19, "A6F3"},
        {0xE816, "95329031", 0x20087, "FE51"}, {0xE817, "95329033", 0x20089, "FE52"},
        {0xE818, "95329730", 0x200CC, "FE53"}, {0xE81E, "82359037", 0x9FB4, "FE59"},
        {0xE826, "82359038", 0x9FB5, "FE61"},  {0xE82B, "82359039", 0x9FB6, "FE66"},
        {0xE82C, "82359130", 0x9FB7, "FE67"},  {0xE831, "9536B937", 0x215D7, "FE6C"},
        {0xE832, "82359131", 0x9FB8, "FE6D"},  {0xE83B, "9630BA35", 0x2298F, "FE76"},
        {0xE843, "82359132", 0x9FB9, "FE7E"},  {0xE854, "82359133", 0x9FBA, "FE90"},
        {0xE855, "9635B630", 0x241FE, "FE91"}, {0xE864, "82359134", 0x9FBB, "FEA0"},
    };
    for (const auto& c : cases) {
        std::string pua, holder;
        runtime::appendUtf8(pua, c.pua);
        runtime::appendUtf8(holder, c.holder);
        EXPECT_EQ(hexOf(fromUtf8(pua)), c.form) << std::hex << static_cast<unsigned>(c.pua);
        EXPECT_EQ(hexOf(fromUtf8(holder)), c.holderForm)
            << std::hex << static_cast<unsigned>(c.holder);
        EXPECT_EQ(toUtf8(fromUtf8(pua)), pua);
        EXPECT_EQ(toUtf8(fromUtf8(holder)), holder);
    }
}

// Text level: a byte that begins no sequence is kept as its escape, and reading goes on.
TEST(Codec, BytesThatBeginNoSequenceAreEscapedOneByOne) {
    using runtime::kEscapeBase;
    const struct {
        std::string gb;
        std::u32string cps;
    } cases[] = {
        {"\x80", {kEscapeBase + 0x80}},
        {"\xFF"
         "a",
         {kEscapeBase + 0xFF, 'a'}},
        {"\x81", {kEscapeBase + 0x81}},                                   // lead at the end
        {"\x81\x30\x81", {kEscapeBase + 0x81, '0', kEscapeBase + 0x81}},  // cut four-byte form
        {"\x84\x31\xA5\x30", {kEscapeBase + 0x84, '1', kEscapeBase + 0xA5, '0'}},  // unassigned
        {"\xE3\x32\x9A\x36", {kEscapeBase + 0xE3, '2', kEscapeBase + 0x9A, '6'}},  // > U+10FFFF
        {"\xB0\xA1\xB0", {0x554A, kEscapeBase + 0xB0}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(runtime::codePointsOfGb(c.gb) == c.cps) << hexOf(c.gb);
}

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

// Every scalar value in one name, each once: the name comes back byte for byte, and its text
// holds exactly those characters in order (U+10FF00..U+10FFFF: their bytes, escaped).
TEST(Codec, EveryScalarValueRoundTripsThroughAName) {
    std::string name;
    std::u32string want;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::size_t at = name.size();
        runtime::appendUtf8(name, cp);
        if (cp < runtime::kEscapeBase)
            want += cp;
        else
            for (std::size_t i = at; i < name.size(); ++i)
                want += runtime::kEscapeBase + static_cast<unsigned char>(name[i]);
    }
    const runtime::Text text = fromUtf8(name);
    EXPECT_TRUE(toUtf8(text) == name);
    const std::u32string got = runtime::codePointsOfGb(text);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(static_cast<unsigned>(got[i]), static_cast<unsigned>(want[i])) << "at " << i;
}

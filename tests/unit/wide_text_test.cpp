// Windows: texts to and from UTF-16 lose nothing, unpaired surrogates included, and name the
// same bytes as the Linux build gives the same name in UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "runtime/system/win32/wide_text.h"
#include "runtime/text/text.h"

namespace {

std::wstring wideOf(char32_t cp) {
    std::wstring w;
    if (cp >= 0x10000) {
        w += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        w += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        w += static_cast<wchar_t>(cp);
    }
    return w;
}

std::string utf8Of(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TEST(WideText, EveryScalarValueRoundTripsAndMatchesTheUtf8Path) {
    int wrong = 0;
    for (char32_t cp = 1; cp <= 0x10FFFF && wrong < 10; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::wstring w = L"a" + wideOf(cp) + L"b";
        const runtime::Text t = runtime::fromWide(w);
        if (runtime::toWide(t) != w || t != runtime::fromUtf8("a" + utf8Of(cp) + "b")) {
            ++wrong;
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp);
        }
    }
}

TEST(WideText, UnpairedSurrogatesRoundTripAndStayDistinct) {
    const std::wstring cases[] = {
        std::wstring(1, wchar_t(0xD800)),
        std::wstring(1, wchar_t(0xDFFF)),
        std::wstring{wchar_t(0xDC00), wchar_t(0xD800)},  // in the wrong order
        std::wstring{L'x', wchar_t(0xDBFF)},             // high at the end
        std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)},  // a real pair, for contrast
        std::wstring{wchar_t(0xDBFF), wchar_t(0xDF00)},  // U+10FF00, the escape's own range
    };
    std::vector<runtime::Text> seen;
    for (const std::wstring& w : cases) {
        const runtime::Text t = runtime::fromWide(w);
        EXPECT_EQ(runtime::toWide(t), w);
        for (const runtime::Text& other : seen)
            EXPECT_NE(t, other);
        seen.push_back(t);
    }
}

TEST(WideText, ChineseNamesAreGbk) {
    EXPECT_EQ(runtime::fromWide(L"中文.txt"), "\xD6\xD0\xCE\xC4.txt");
    EXPECT_EQ(runtime::toWide("\xD6\xD0\xCE\xC4"), L"中文");
}

// Where code page 936 and GB18030 part, a name from the system has code page 936's bytes, or
// a four-byte form where code page 936 holds nothing, and comes back.
TEST(WideText, CodePage936WhereItHoldsTheCharacter) {
    const struct {
        std::wstring wide;
        const char* text;
    } cases[] = {
        {L"\u20AC", "\x80"},              // €, as Notepad writes it
        {L"\uE76C", "\xA2\xE3"},          // GB18030's €
        {L"\u1E3F", "\x81\x35\xF4\x37"},  // ḿ
        {L"\uE7C7", "\xA8\xBC"},          // GB18030's ḿ
        {L"\u2E81", "\x83\x36\xC9\x34"},  // GB18030's FE50
        {L"\uE815", "\xFE\x50"},
        {std::wstring{wchar_t(0xD840), wchar_t(0xDC87)}, "\x95\x32\x90\x31"},  // U+20087
        {L"\uFE10", "\x84\x31\x82\x36"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runtime::fromWide(c.wide), c.text);
        EXPECT_EQ(runtime::toWide(c.text), c.wide);
    }
}

}  // namespace

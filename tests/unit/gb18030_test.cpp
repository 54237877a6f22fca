// The converter against code page 936 as Wine converts it (tests/data/cp936_wine.txt) and its
// four-byte forms against vectors made with Python's gb18030 codec
// (tests/data/make_gb18030_vectors.py): every code point and every sequence, both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/text/gb18030.h"
#include "tests/support/cp936_reference.h"

namespace {

std::uint32_t numberOf(const unsigned char b[4]) {
    return (b[0] - 0x81u) * 12600 + (b[1] - 0x30u) * 1260 + (b[2] - 0x81u) * 10 + (b[3] - 0x30u);
}

void bytesOf(std::uint32_t n, unsigned char b[4]) {
    b[3] = static_cast<unsigned char>(0x30 + n % 10);
    b[2] = static_cast<unsigned char>(0x81 + n / 10 % 126);
    b[1] = static_cast<unsigned char>(0x30 + n / 1260 % 10);
    b[0] = static_cast<unsigned char>(0x81 + n / 12600);
}

std::string hex(const unsigned char b[4]) {
    char s[9];
    std::snprintf(s, sizeof s, "%02X%02X%02X%02X", b[0], b[1], b[2], b[3]);
    return s;
}

// Code point -> linear number of its four-byte form as the vectors give it, -1 for none.
std::vector<std::int32_t> loadVectors() {
    std::vector<std::int32_t> v(0x110000, -1);
    std::ifstream in(TOBRIK_TEST_DATA "/gb18030_four_byte.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string cpHex, seqHex;
        unsigned long count = 0;
        f >> cpHex >> count >> seqHex;
        const char32_t cp = static_cast<char32_t>(std::stoul(cpHex, nullptr, 16));
        const std::uint32_t seq = static_cast<std::uint32_t>(std::stoul(seqHex, nullptr, 16));
        const unsigned char b[4] = {
            static_cast<unsigned char>(seq >> 24), static_cast<unsigned char>(seq >> 16),
            static_cast<unsigned char>(seq >> 8), static_cast<unsigned char>(seq)};
        for (unsigned long i = 0; i < count; ++i)
            v.at(cp + i) = static_cast<std::int32_t>(numberOf(b) + i);
    }
    return v;
}

std::string formOf(char32_t cp) {
    unsigned char b[4];
    const std::size_t n = runtime::gbEncode(cp, b);
    return std::string(reinterpret_cast<const char*>(b), n);
}

std::string hexOf(std::string_view s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

const std::map<char32_t, std::string>& cp936() {
    static const auto table = testing_support::loadCp936(TOBRIK_TEST_DATA "/cp936_wine.txt");
    return table;
}

// Every character of code page 936 is written as Windows writes it and read back from it.
TEST(Gb18030, EveryCharacterOfCodePage936HasItsBytes) {
    // 0x80 and every two-byte code: no other single byte, no gap among the two-byte codes.
    ASSERT_EQ(cp936().size(), 1u + 126 * 190) << "reference missing";
    int wrong = 0;
    for (const auto& [cp, bytes] : cp936()) {
        char32_t back = 0;
        const std::string form = formOf(cp);
        if ((form != bytes || runtime::gbDecode(bytes, back) != bytes.size() || back != cp) &&
            wrong++ < 10)
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << ": " << hexOf(form)
                          << " instead of " << hexOf(bytes);
    }
}

// A character code page 936 lacks has the four-byte form of Python's codec (GB18030-2000),
// or, where that codec gives it a two-byte code that code page 936 gives to another character,
// the four-byte form the codec gives that other character. One that code page 936 holds has
// none.
TEST(Gb18030, FourByteFormsAreGb18030sWhereCodePage936HoldsNothing) {
    const std::vector<std::int32_t> vectors = loadVectors();
    ASSERT_NE(vectors[0x10FFFF], -1) << "vectors file missing";
    ASSERT_FALSE(cp936().empty());
    std::map<std::uint32_t, char32_t> bmpOfNumber;
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp)
        if (vectors[cp] >= 0) bmpOfNumber[static_cast<std::uint32_t>(vectors[cp])] = cp;
    int wrong = 0, tookAnothersForm = 0;
    for (char32_t cp = 0x80; cp <= 0x10FFFF && wrong < 10; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        unsigned char got[4] = {};
        const bool has = runtime::gbFourByte(cp, got);
        std::string want;
        if (cp936().count(cp) != 0) {
            if (!has) continue;
        } else if (vectors[cp] >= 0) {
            if (has && numberOf(got) == static_cast<std::uint32_t>(vectors[cp])) continue;
            unsigned char b[4];
            bytesOf(static_cast<std::uint32_t>(vectors[cp]), b);
            want = hex(b);
        } else {
            ++tookAnothersForm;
            const auto other = has ? bmpOfNumber.find(numberOf(got)) : bmpOfNumber.end();
            if (other != bmpOfNumber.end() && cp936().count(other->second) != 0) continue;
            want = "the form of a character of code page 936";
        }
        ++wrong;
        ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << ": "
                      << (has ? hex(got) : "none") << " instead of " << want;
    }
    // ǹ (A8BF), U+303E and U+2FF0..U+2FFB (A989..A995), and 66 of the FE50.. area.
    EXPECT_EQ(tookAnothersForm, 80);
}

TEST(Gb18030, EveryFourByteSequenceDecodesToItsCodePointOrNothing) {
    // Every BMP number and the whole supplementary range, with a few numbers on either side
    // of the supplementary range, which name nothing.
    int wrong = 0;
    std::vector<std::uint32_t> unnamedBmp;
    for (std::uint32_t n = 0; n < 189000 + 0x100000 + 100 && wrong < 10; ++n) {
        if (n == 39420 + 100) n = 189000 - 100;
        unsigned char b[4];
        bytesOf(n, b);
        const char32_t cp = runtime::gbFromFourByte(b);
        const bool outside = n >= 39420 && (n < 189000 || n >= 189000 + 0x100000);
        if (cp == 0) {
            if (!outside) unnamedBmp.push_back(n);
            continue;
        }
        unsigned char back[4];
        if (outside || !runtime::gbFourByte(cp, back) || numberOf(back) != n)
            ++wrong, ADD_FAILURE() << "number " << n << " does not round-trip";
    }
    // Every BMP number but one names a code point: 8336C739, GB18030's form of U+E76C, which
    // code page 936 holds at A2E3, where GB18030 has the € that code page 936 writes as 80.
    EXPECT_EQ(unnamedBmp, std::vector<std::uint32_t>{33469});
}

// Every scalar value has one form, which decodes to it; every single byte and byte pair that
// decodes is the form of what it decodes to (the four-byte sequences: the test above).
TEST(Gb18030, EveryScalarValueHasOneFormThatNamesItAlone) {
    int wrong = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF && wrong < 10; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string form = formOf(cp);
        char32_t back = 0xFFFFFFFF;
        if (form.empty() || runtime::gbDecode(form, back) != form.size() || back != cp)
            ++wrong, ADD_FAILURE()
                         << std::hex << "U+" << static_cast<unsigned>(cp) << ": " << hexOf(form);
    }
    int decoded = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string seq(1, static_cast<char>(first));
            if (second >= 0) seq += static_cast<char>(second);
            char32_t cp = 0;
            if (runtime::gbDecode(seq, cp) != seq.size()) continue;
            ++decoded;
            if (formOf(cp) != seq && wrong++ < 10) ADD_FAILURE() << hexOf(seq) << " is not a form";
        }
    }
    // ASCII, 0x80 and the 23940 two-byte codes.
    EXPECT_EQ(decoded, 128 + 1 + 126 * 190);
}

TEST(Gb18030, MalformedSequencesNameNothing) {
    const unsigned char cases[][4] = {
        {0x80, 0x30, 0x81, 0x30}, {0xFF, 0x30, 0x81, 0x30}, {0x81, 0x2F, 0x81, 0x30},
        {0x81, 0x3A, 0x81, 0x30}, {0x81, 0x30, 0x80, 0x30}, {0x81, 0x30, 0xFF, 0x30},
        {0x81, 0x30, 0x81, 0x2F}, {0x81, 0x30, 0x81, 0x3A}, {0xE3, 0x32, 0x9A, 0x36},
        {0xFE, 0x39, 0xFE, 0x39}, {0x84, 0x31, 0xA5, 0x30}, {0x8F, 0x39, 0xFE, 0x39},
        {0x83, 0x36, 0xC7, 0x39},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtime::gbFromFourByte(c), 0u) << hex(c);
    const unsigned char lastBmp[4] = {0x84, 0x31, 0xA4, 0x39};
    EXPECT_EQ(runtime::gbFromFourByte(lastBmp), 0xFFFFu);
    const unsigned char last[4] = {0xE3, 0x32, 0x9A, 0x35};
    EXPECT_EQ(runtime::gbFromFourByte(last), 0x10FFFFu);
}

}  // namespace

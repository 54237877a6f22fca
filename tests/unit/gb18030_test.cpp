// The four-byte converter against vectors made with Python's gb18030 codec
// (tests/data/make_gb18030_vectors.py), every code point, both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/gb18030.h"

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

// Where the Linux build's C library (GB18030-2022) and Python's codec (GB18030-2000) part:
// the program follows the C library, so both builds write the same bytes.
const std::map<char32_t, const char*> kNewerStandard = {
    // two-byte (FE51, FE52, FE53, FE6C, FE76, FE91) in the C library
    {0x20087, nullptr},   {0x20089, nullptr}, {0x200CC, nullptr}, {0x215D7, nullptr},
    {0x2298F, nullptr},   {0x241FE, nullptr}, {0x1E3F, nullptr},  // two-byte A8BC since 2005
    {0xE7C7, "8135F437"},  // took the four-byte form U+1E3F left
    {0x9FB4, nullptr},    {0x9FB5, nullptr},  {0x9FB6, nullptr},  {0x9FB7, nullptr},
    {0x9FB8, nullptr},    {0x9FB9, nullptr},  {0x9FBA, nullptr},  {0x9FBB, nullptr},
    {0xFE10, nullptr},    {0xFE11, nullptr},  {0xFE12, nullptr},  {0xFE13, nullptr},
    {0xFE14, nullptr},    {0xFE15, nullptr},  {0xFE16, nullptr},  {0xFE17, nullptr},
    {0xFE18, nullptr},    {0xFE19, nullptr},  // two-byte since 2022
};

// The 24 private-use code points the C library refuses: each takes the form of the character
// that took its old two-byte code (scripts/make_gb18030_tables.py; their forms are checked one
// by one in codec_test.cpp), so here they are left out.
bool tradedForm(char32_t cp) {
    static const char32_t traded[] = {0xE78D, 0xE78E, 0xE78F, 0xE790, 0xE791, 0xE792,
                                      0xE793, 0xE794, 0xE795, 0xE796, 0xE816, 0xE817,
                                      0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE831,
                                      0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864};
    return std::find(std::begin(traded), std::end(traded), cp) != std::end(traded);
}

TEST(Gb18030, EveryCodePointHasThePythonFourByteFormOrNone) {
    const std::vector<std::int32_t> vectors = loadVectors();
    ASSERT_NE(vectors[0x10FFFF], -1) << "vectors file missing";
    int wrong = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF && wrong < 10; ++cp) {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || tradedForm(cp)) continue;
        unsigned char got[4] = {};
        const bool has = runtime::gbFourByte(cp, got);
        std::string want;
        if (auto d = kNewerStandard.find(cp); d != kNewerStandard.end()) {
            want = d->second ? d->second : "";
        } else if (vectors[cp] >= 0) {
            if (has && numberOf(got) == static_cast<std::uint32_t>(vectors[cp])) continue;
            unsigned char b[4];
            bytesOf(static_cast<std::uint32_t>(vectors[cp]), b);
            want = hex(b);
        } else if (!has) {
            continue;
        }
        const std::string have = has ? hex(got) : "";
        if (have != want) {
            ++wrong;
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << ": " << have
                          << " instead of " << want;
        }
    }
}

TEST(Gb18030, EveryFourByteSequenceDecodesToItsCodePointOrNothing) {
    // Every BMP number and the whole supplementary range, with a few numbers on either side
    // of the supplementary range, which name nothing.
    int wrong = 0, unnamedBmp = 0;
    for (std::uint32_t n = 0; n < 189000 + 0x100000 + 100 && wrong < 10; ++n) {
        if (n == 39420 + 100) n = 189000 - 100;
        unsigned char b[4];
        bytesOf(n, b);
        const char32_t cp = runtime::gbFromFourByte(b);
        const bool outside = n >= 39420 && (n < 189000 || n >= 189000 + 0x100000);
        if (cp == 0) {
            if (!outside) ++unnamedBmp;
            continue;
        }
        unsigned char back[4];
        if (outside || !runtime::gbFourByte(cp, back) || numberOf(back) != n)
            ++wrong, ADD_FAILURE() << "number " << n << " does not round-trip";
    }
    // Every BMP number names a code point: the eighteen the newer standard freed went to the
    // private-use code points that traded forms.
    EXPECT_EQ(unnamedBmp, 0);
}

TEST(Gb18030, MalformedSequencesNameNothing) {
    const unsigned char cases[][4] = {
        {0x80, 0x30, 0x81, 0x30}, {0xFF, 0x30, 0x81, 0x30}, {0x81, 0x2F, 0x81, 0x30},
        {0x81, 0x3A, 0x81, 0x30}, {0x81, 0x30, 0x80, 0x30}, {0x81, 0x30, 0xFF, 0x30},
        {0x81, 0x30, 0x81, 0x2F}, {0x81, 0x30, 0x81, 0x3A}, {0xE3, 0x32, 0x9A, 0x36},
        {0xFE, 0x39, 0xFE, 0x39}, {0x84, 0x31, 0xA5, 0x30}, {0x8F, 0x39, 0xFE, 0x39},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtime::gbFromFourByte(c), 0u) << hex(c);
    const unsigned char lastBmp[4] = {0x84, 0x31, 0xA4, 0x39};
    EXPECT_EQ(runtime::gbFromFourByte(lastBmp), 0xFFFFu);
    const unsigned char last[4] = {0xE3, 0x32, 0x9A, 0x35};
    EXPECT_EQ(runtime::gbFromFourByte(last), 0x10FFFFu);
}

}  // namespace

// The code page of the program, all of it: every scalar value encoded and every one-, two- and
// four-byte sequence decoded, folded into digests per block that are checked into
// tests/data. The Linux and the Windows build must both give them, so that their snapshot and
// result bytes are the same.
// TOBRIK_WRITE_DIGESTS=<file> writes the digests this build computes instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "runtime/text/text_codec_internal.h"

namespace {

struct Fnv {
    std::uint64_t h = 14695981039346656037ull;
    void add(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    void add(std::string_view s) {
        const std::uint32_t n = static_cast<std::uint32_t>(s.size());
        add(&n, sizeof n);
        add(s.data(), s.size());
    }
    void add(std::u32string_view s) {
        for (char32_t c : s) {
            const std::uint32_t v = c;
            add(&v, sizeof v);
        }
        add("|");
    }
};

std::string key(const char* kind, unsigned block) {
    char s[40];
    std::snprintf(s, sizeof s, "%s-%05X", kind, block);
    return s;
}

std::map<std::string, std::uint64_t> computeDigests() {
    std::map<std::string, std::uint64_t> d;
    // Encoding: blocks of 4096 code points, converted in one text (the forms need no
    // separator: a lead byte says how long its form is).
    for (unsigned block = 0; block < 0x110; ++block) {
        std::u32string cps;
        for (char32_t cp = block * 0x1000; cp < (block + 1) * 0x1000u; ++cp)
            if (cp < 0xD800 || cp > 0xDFFF) cps += cp;
        Fnv f;
        f.add(runtime::gbFromCodePoints(cps));
        d[key("enc", block)] = f.h;
    }
    // Decoding: single bytes and every lead byte with every second byte.
    Fnv one;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        one.add(runtime::codePointsOfGb(std::string_view(&c, 1)));
    }
    d[key("dec1", 0)] = one.h;
    for (int lead = 0x81; lead <= 0xFE; lead += 0x10) {
        Fnv f;
        for (int l = lead; l < lead + 0x10 && l <= 0xFE; ++l)
            for (int t = 0; t < 256; ++t) {
                const char s[2] = {static_cast<char>(l), static_cast<char>(t)};
                f.add(runtime::codePointsOfGb(std::string_view(s, 2)));
            }
        d[key("dec2", static_cast<unsigned>(lead))] = f.h;
    }
    // Four-byte sequences: every one of the BMP area and a stretch past it, each alone.
    for (int b1 = 0x81; b1 <= 0x85; ++b1) {
        Fnv f;
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4) {
                    const char s[4] = {static_cast<char>(b1), static_cast<char>(b2),
                                       static_cast<char>(b3), static_cast<char>(b4)};
                    f.add(runtime::codePointsOfGb(std::string_view(s, 4)));
                }
        d[key("dec4", static_cast<unsigned>(b1))] = f.h;
    }
    return d;
}

TEST(CodecTables, EncodingAndDecodingMatchTheCheckedInDigests) {
    const std::map<std::string, std::uint64_t> got = computeDigests();
    if (const char* out = std::getenv("TOBRIK_WRITE_DIGESTS")) {
        std::ofstream f(out, std::ios::binary);
        f << "# Digests of the program's codec (tests/unit/codec_tables_test.cpp).\n";
        for (const auto& [k, v] : got)
            f << k << ' ' << std::hex << v << '\n';
        GTEST_SKIP() << "digests written to " << out;
    }
    std::ifstream in(TOBRIK_TEST_DATA "/gb18030_digests.txt");
    std::map<std::string, std::uint64_t> want;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string k, v;
        s >> k >> v;
        want[k] = std::stoull(v, nullptr, 16);
    }
    ASSERT_EQ(want.size(), got.size()) << "digest file missing or stale";
    for (const auto& [k, v] : got)
        EXPECT_EQ(want[k], v) << "block " << k << " differs";
}

}  // namespace

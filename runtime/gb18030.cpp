/*
 * Converts between code points and GB18030 bytes, one character per call. Encoding tries the
 * one-byte form, then the two-byte tables, then four-byte arithmetic; decoding lets the second
 * byte choose between the two-byte tables and the four-byte path. A four-byte sequence is treated
 * as one linear number, looked up first among single exchanged pairs and then in runs of
 * consecutive code points. The reverse and re-sorted tables are built at compile time, so calls
 * share only constant data and need no setup.
 */
#include "runtime/gb18030.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "runtime/gb18030_tables.h"

namespace runtime {
namespace {

namespace tables = gb18030_tables;

constexpr int kTrails = 190;  // 40..7E, then 80..FE
constexpr std::uint32_t kBmpNumbers = 39420;
// The number of 90 30 81 30, the form of U+10000: (0x90 - 0x81) * 12600 = 189000. Higher code
// points follow one by one.
constexpr std::uint32_t kSupplementaryBase = 189000;

constexpr bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}
// Closes the gap at 7F, so trails count 0 to 189 without a hole: 7E gives 62, 80 gives 63. The
// byte must have passed isTrail.
constexpr int trailIndex(unsigned char b) {
    return b < 0x7F ? b - 0x40 : b - 0x41;
}

// BMP code point -> its two-byte code (lead << 8 | trail), 0 when it has none.
constexpr std::array<std::uint16_t, 0x10000> kTwoByteOf = [] {
    std::array<std::uint16_t, 0x10000> a{};
    for (int i = 0; i < 126 * kTrails; ++i) {
        const std::uint16_t cp = tables::kTwoByte[i];
        // A zero cell has no BMP code point; without the skip it would give U+0000 a code.
        if (cp == 0) continue;
        const int t = i % kTrails;
        // The reverse of trailIndex: cell 253 is row 1, trail 63, hence 0x8280.
        a[cp] =
            static_cast<std::uint16_t>((0x81 + i / kTrails) << 8 | (t < 63 ? 0x40 + t : 0x41 + t));
    }
    return a;
}();

// The runs by code point (they come by number, and U+E7C7 stands out of order there).
constexpr auto kRunsByCp = [] {
    std::array<tables::FourByteRun, std::size(tables::kFourByteRuns)> a{};
    std::copy(std::begin(tables::kFourByteRuns), std::end(tables::kFourByteRuns), a.begin());
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.cp < y.cp; });
    return a;
}();

// Encoding searches the exchanged pairs by code point, decoding by number; a binary search needs
// its own order for each.
constexpr auto kExchangedByNumber = [] {
    std::array<tables::Exchanged, std::size(tables::kExchanged)> a{};
    std::copy(std::begin(tables::kExchanged), std::end(tables::kExchanged), a.begin());
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.number < y.number; });
    return a;
}();

constexpr char32_t kLowestSupplementaryTwoByte = [] {
    char32_t low = 0x10FFFF;
    for (const auto& s : tables::kSupplementaryTwoByte)
        low = std::min<char32_t>(low, s.cp);
    return low;
}();

std::uint16_t supplementaryTwoByte(char32_t cp) {
    // Spares the linear scan for code points below the whole list.
    if (cp < kLowestSupplementaryTwoByte) return 0;
    for (const auto& s : tables::kSupplementaryTwoByte)
        if (s.cp == cp) return s.code;
    return 0;
}

// Peels off digits from the last byte forwards, in bases 10, 126 and 10, the rest going to the
// lead byte. U+10FFFF has number 1237575, which gives E3 32 9A 35. From 1587600 on, the lead byte
// would pass FE.
void bytesOf(std::uint32_t n, unsigned char out[4]) {
    out[3] = static_cast<unsigned char>(0x30 + n % 10);
    n /= 10;
    out[2] = static_cast<unsigned char>(0x81 + n % 126);
    n /= 126;
    out[1] = static_cast<unsigned char>(0x30 + n % 10);
    n /= 10;
    out[0] = static_cast<unsigned char>(0x81 + n);
}

std::size_t twoBytes(std::uint16_t code, unsigned char out[4]) {
    out[0] = static_cast<unsigned char>(code >> 8);
    out[1] = static_cast<unsigned char>(code & 0xFF);
    return 2;
}

}  // namespace

bool gbFourByte(char32_t cp, unsigned char out[4]) {
    if (cp < 0x80 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
        if (supplementaryTwoByte(cp) != 0) return false;
        bytesOf(kSupplementaryBase + (cp - 0x10000), out);
        return true;
    }
    if (kTwoByteOf[cp] != 0) return false;
    // Asked before the runs, so an exchanged pair wins over a run that covers the same code point.
    const auto* ex = std::lower_bound(std::begin(tables::kExchanged), std::end(tables::kExchanged),
                                      cp, [](const auto& e, char32_t c) { return e.cp < c; });
    if (ex != std::end(tables::kExchanged) && ex->cp == cp) {
        bytesOf(ex->number, out);
        return true;
    }
    // The last run that starts at or before cp.
    const auto* run = std::upper_bound(kRunsByCp.begin(), kRunsByCp.end(), cp,
                                       [](char32_t c, const auto& r) { return c < r.cp; });
    if (run == kRunsByCp.begin()) return false;
    --run;
    // Runs leave gaps, so cp may lie beyond the end of the nearest run before it.
    if (cp >= static_cast<char32_t>(run->cp) + run->count) return false;
    bytesOf(run->first + (cp - run->cp), out);
    return true;
}

char32_t gbFromFourByte(const unsigned char in[4]) {
    if (in[0] < 0x81 || in[0] > 0xFE || in[1] < 0x30 || in[1] > 0x39 || in[2] < 0x81 ||
        in[2] > 0xFE || in[3] < 0x30 || in[3] > 0x39)
        return 0;
    const std::uint32_t n =
        (in[0] - 0x81u) * 12600 + (in[1] - 0x30u) * 1260 + (in[2] - 0x81u) * 10 + (in[3] - 0x30u);
    const auto* ex = std::lower_bound(kExchangedByNumber.begin(), kExchangedByNumber.end(), n,
                                      [](const auto& e, std::uint32_t v) { return e.number < v; });
    if (ex != kExchangedByNumber.end() && ex->number == n) return ex->cp;
    if (n >= kSupplementaryBase) {
        const std::uint32_t cp = 0x10000 + (n - kSupplementaryBase);
        // Four bytes can count up to 1587599, past the number of U+10FFFF.
        return cp <= 0x10FFFF ? cp : 0;
    }
    if (n >= kBmpNumbers) return 0;
    const auto* run =
        std::upper_bound(std::begin(tables::kFourByteRuns), std::end(tables::kFourByteRuns), n,
                         [](std::uint32_t v, const auto& r) { return v < r.first; });
    if (run == std::begin(tables::kFourByteRuns)) return 0;
    --run;
    if (n >= static_cast<std::uint32_t>(run->first) + run->count) return 0;
    return run->cp + (n - run->first);
}

std::size_t gbEncode(char32_t cp, unsigned char out[4]) {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp <= 0xFFFF) {
        if (const std::uint16_t code = kTwoByteOf[cp]) return twoBytes(code, out);
    } else if (const std::uint16_t code = supplementaryTwoByte(cp)) {
        return twoBytes(code, out);
    }
    return gbFourByte(cp, out) ? 4 : 0;
}

std::size_t gbDecode(std::string_view in, char32_t& cp) {
    if (in.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    if (p[0] < 0x80) {
        cp = p[0];
        return 1;
    }
    if (p[0] == 0x80 || p[0] == 0xFF || in.size() < 2) return 0;
    // Two-byte trails start at 40, while a four-byte sequence has 30..39 here, so this byte
    // settles the length.
    if (isTrail(p[1])) {
        const std::uint16_t c = tables::kTwoByte[(p[0] - 0x81) * kTrails + trailIndex(p[1])];
        if (c != 0) {
            cp = c;
            return 2;
        }
        // An empty cell may still stand for a code point above U+FFFF, which the 16-bit table
        // cannot hold.
        const std::uint16_t code = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
        for (const auto& s : tables::kSupplementaryTwoByte) {
            if (s.code == code) {
                cp = s.cp;
                return 2;
            }
        }
        return 0;
    }
    // gbFromFourByte reads four bytes without knowing the length, so it is checked here.
    if (in.size() >= 4) {
        if (const char32_t c = gbFromFourByte(p)) {
            cp = c;
            return 4;
        }
    }
    return 0;
}

}  // namespace runtime

#include "runtime/text/gb18030.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "runtime/text/cp936_table.h"
#include "runtime/text/gb18030_tables.h"

namespace runtime {
namespace {

namespace tables = gb18030_tables;
namespace cp936 = cp936_table;

constexpr int kTrails = 190;  // 40..7E, then 80..FE
constexpr std::uint32_t kBmpNumbers = 39420;
constexpr std::uint32_t kSupplementaryBase = 189000;
constexpr std::uint32_t kNoNumber = 0xFFFFFFFF;

constexpr bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}
constexpr int trailIndex(unsigned char b) {
    return b < 0x7F ? b - 0x40 : b - 0x41;
}
// The two-byte code (lead << 8 | trail) at a position of the two-byte tables.
constexpr std::uint16_t codeAt(int i) {
    const int t = i % kTrails;
    return static_cast<std::uint16_t>((0x81 + i / kTrails) << 8 | (t < 63 ? 0x40 + t : 0x41 + t));
}

// ---- GB18030 as its tables give it, consulted where code page 936 holds nothing ----

// The runs by code point (they come by number, and U+E7C7 stands out of order there).
constexpr auto kRunsByCp = [] {
    std::array<tables::FourByteRun, std::size(tables::kFourByteRuns)> a{};
    std::copy(std::begin(tables::kFourByteRuns), std::end(tables::kFourByteRuns), a.begin());
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.cp < y.cp; });
    return a;
}();

constexpr auto kExchangedByNumber = [] {
    std::array<tables::Exchanged, std::size(tables::kExchanged)> a{};
    std::copy(std::begin(tables::kExchanged), std::end(tables::kExchanged), a.begin());
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.number < y.number; });
    return a;
}();

// GB18030's four-byte number of a BMP code point, kNoNumber when its form there is shorter.
constexpr std::uint32_t gbNumber(char32_t cp) {
    const auto* ex = std::lower_bound(std::begin(tables::kExchanged), std::end(tables::kExchanged),
                                      cp, [](const auto& e, char32_t c) { return e.cp < c; });
    if (ex != std::end(tables::kExchanged) && ex->cp == cp) return ex->number;
    // The last run that starts at or before cp.
    const auto* run = std::upper_bound(kRunsByCp.begin(), kRunsByCp.end(), cp,
                                       [](char32_t c, const auto& r) { return c < r.cp; });
    if (run == kRunsByCp.begin()) return kNoNumber;
    --run;
    if (cp >= static_cast<char32_t>(run->cp) + run->count) return kNoNumber;
    return run->first + (cp - run->cp);
}

// GB18030's code point of a BMP number (below kBmpNumbers), 0 for none.
constexpr char32_t gbBmpOfNumber(std::uint32_t n) {
    const auto* ex = std::lower_bound(kExchangedByNumber.begin(), kExchangedByNumber.end(), n,
                                      [](const auto& e, std::uint32_t v) { return e.number < v; });
    if (ex != kExchangedByNumber.end() && ex->number == n) return ex->cp;
    const auto* run =
        std::upper_bound(std::begin(tables::kFourByteRuns), std::end(tables::kFourByteRuns), n,
                         [](std::uint32_t v, const auto& r) { return v < r.first; });
    if (run == std::begin(tables::kFourByteRuns)) return 0;
    --run;
    if (n >= static_cast<std::uint32_t>(run->first) + run->count) return 0;
    return run->cp + (n - run->first);
}

// GB18030's character at the two-byte code of a position, beyond the BMP included.
constexpr char32_t gbTwoByteAt(int i) {
    if (const char32_t cp = tables::kTwoByte[i]) return cp;
    for (const auto& s : tables::kSupplementaryTwoByte)
        if (s.code == codeAt(i)) return s.cp;
    return 0;
}

// ---- The program's code page: code page 936, GB18030's four-byte forms for the rest ----

constexpr int positionOf(std::uint16_t code) {
    return ((code >> 8) - 0x81) * kTrails + trailIndex(static_cast<unsigned char>(code & 0xFF));
}

// The differences come in code order, no code twice; each changes a two-byte code whose entry in
// GB18030's table is still the one the script compared the dump with. So the table built below
// differs from GB18030's at exactly std::size(kTwoByteDifferences) codes.
static_assert(std::all_of(std::begin(cp936::kTwoByteDifferences),
                          std::end(cp936::kTwoByteDifferences),
                          [](const cp936::TwoByteDifference& d) {
                              return d.code >> 8 >= 0x81 && d.code >> 8 <= 0xFE &&
                                     isTrail(static_cast<unsigned char>(d.code & 0xFF)) &&
                                     tables::kTwoByte[positionOf(d.code)] == d.gb && d.gb != d.cp;
                          }));
static_assert(std::adjacent_find(std::begin(cp936::kTwoByteDifferences),
                                 std::end(cp936::kTwoByteDifferences),
                                 [](const auto& x, const auto& y) { return x.code >= y.code; }) ==
              std::end(cp936::kTwoByteDifferences));

// Code page 936's code point of each two-byte code: GB18030's, with its differences applied.
constexpr std::array<std::uint16_t, 126 * kTrails> kCp936TwoByte = [] {
    std::array<std::uint16_t, 126 * kTrails> a{};
    std::copy(std::begin(tables::kTwoByte), std::end(tables::kTwoByte), a.begin());
    for (const auto& d : cp936::kTwoByteDifferences)
        a[positionOf(d.code)] = d.cp;
    return a;
}();
static_assert(std::size(tables::kTwoByte) == kCp936TwoByte.size());

// Every two-byte code is code page 936's, so a GB18030 two-byte code either names the same
// character or is traded below; no character beyond the BMP keeps a two-byte form.
static_assert(std::all_of(kCp936TwoByte.begin(), kCp936TwoByte.end(),
                          [](std::uint16_t cp) { return cp != 0; }));
// A single byte is never a lead byte, so a sequence's first byte says how long it is.
static_assert(std::all_of(std::begin(cp936::kSingleBytes), std::end(cp936::kSingleBytes),
                          [](const auto& s) { return s.byte == 0x80 || s.byte == 0xFF; }));

// Code page 936's form of each BMP code point: a single byte (below 0x100) or a two-byte
// code; 0 when it holds none.
constexpr std::array<std::uint16_t, 0x10000> kShortOf = [] {
    std::array<std::uint16_t, 0x10000> a{};
    for (const auto& s : cp936::kSingleBytes)
        a[s.cp] = s.byte;
    for (int i = 0; i < 126 * kTrails; ++i)
        a[kCp936TwoByte[i]] = codeAt(i);
    return a;
}();

constexpr std::array<char32_t, 0x80> kSingleByteChar = [] {
    std::array<char32_t, 0x80> a{};
    for (const auto& s : cp936::kSingleBytes)
        a[s.byte - 0x80] = s.cp;
    return a;
}();

// A character that GB18030 writes in two bytes which code page 936 gives to another one, while
// code page 936 has no place for it, takes the four-byte form GB18030 gives that other one
// (ḿ: A8BC is U+E7C7 in code page 936, so ḿ is written as U+E7C7's 8135F437).
struct Trade {
    char32_t cp;
    std::uint32_t number;
};

constexpr bool traded(int i) {
    const char32_t gb = gbTwoByteAt(i);
    return gb != kCp936TwoByte[i] && (gb > 0xFFFF || kShortOf[gb] == 0);
}

constexpr std::size_t kTradeCount = [] {
    std::size_t n = 0;
    for (int i = 0; i < 126 * kTrails; ++i)
        n += traded(i) ? 1 : 0;
    return n;
}();

constexpr auto kTradesByCp = [] {
    std::array<Trade, kTradeCount> a{};
    std::size_t k = 0;
    for (int i = 0; i < 126 * kTrails; ++i)
        if (traded(i)) a[k++] = {gbTwoByteAt(i), gbNumber(kCp936TwoByte[i])};
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.cp < y.cp; });
    return a;
}();

constexpr auto kTradesByNumber = [] {
    auto a = kTradesByCp;
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.number < y.number; });
    return a;
}();

// The other one's form is four bytes, free as it holds a place of code page 936; beyond the
// BMP it is the traded character's own, so no other character there loses its form.
static_assert(std::all_of(kTradesByCp.begin(), kTradesByCp.end(), [](const Trade& t) {
    return t.number < kBmpNumbers || t.number == kSupplementaryBase + (t.cp - 0x10000);
}));

std::uint32_t tradedNumber(char32_t cp) {
    const auto* t = std::lower_bound(kTradesByCp.begin(), kTradesByCp.end(), cp,
                                     [](const Trade& x, char32_t c) { return x.cp < c; });
    return t != kTradesByCp.end() && t->cp == cp ? t->number : kNoNumber;
}

char32_t tradedCp(std::uint32_t n) {
    const auto* t = std::lower_bound(kTradesByNumber.begin(), kTradesByNumber.end(), n,
                                     [](const Trade& x, std::uint32_t v) { return x.number < v; });
    return t != kTradesByNumber.end() && t->number == n ? t->cp : 0;
}

void bytesOf(std::uint32_t n, unsigned char out[4]) {
    out[3] = static_cast<unsigned char>(0x30 + n % 10);
    n /= 10;
    out[2] = static_cast<unsigned char>(0x81 + n % 126);
    n /= 126;
    out[1] = static_cast<unsigned char>(0x30 + n % 10);
    n /= 10;
    out[0] = static_cast<unsigned char>(0x81 + n);
}

}  // namespace

bool gbFourByte(char32_t cp, unsigned char out[4]) {
    if (cp < 0x80 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp <= 0xFFFF && kShortOf[cp] != 0) return false;
    std::uint32_t n = tradedNumber(cp);
    if (n == kNoNumber) n = cp > 0xFFFF ? kSupplementaryBase + (cp - 0x10000) : gbNumber(cp);
    if (n == kNoNumber) return false;
    bytesOf(n, out);
    return true;
}

char32_t gbFromFourByte(const unsigned char in[4]) {
    if (in[0] < 0x81 || in[0] > 0xFE || in[1] < 0x30 || in[1] > 0x39 || in[2] < 0x81 ||
        in[2] > 0xFE || in[3] < 0x30 || in[3] > 0x39)
        return 0;
    const std::uint32_t n =
        (in[0] - 0x81u) * 12600 + (in[1] - 0x30u) * 1260 + (in[2] - 0x81u) * 10 + (in[3] - 0x30u);
    if (const char32_t cp = tradedCp(n)) return cp;
    if (n >= kSupplementaryBase) {
        const std::uint32_t cp = 0x10000 + (n - kSupplementaryBase);
        return cp <= 0x10FFFF ? cp : 0;
    }
    if (n >= kBmpNumbers) return 0;
    // GB18030's form of a character that code page 936 holds is never written: it names none.
    const char32_t cp = gbBmpOfNumber(n);
    return kShortOf[cp] == 0 ? cp : 0;
}

std::size_t gbEncode(char32_t cp, unsigned char out[4]) {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp <= 0xFFFF) {
        if (const std::uint16_t code = kShortOf[cp]) {
            if (code < 0x100) {
                out[0] = static_cast<unsigned char>(code);
                return 1;
            }
            out[0] = static_cast<unsigned char>(code >> 8);
            out[1] = static_cast<unsigned char>(code & 0xFF);
            return 2;
        }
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
    if (p[0] == 0x80 || p[0] == 0xFF) {
        const char32_t c = kSingleByteChar[p[0] - 0x80];
        if (c == 0) return 0;
        cp = c;
        return 1;
    }
    if (in.size() < 2) return 0;
    if (isTrail(p[1])) {
        cp = kCp936TwoByte[(p[0] - 0x81) * kTrails + trailIndex(p[1])];
        return 2;
    }
    if (in.size() >= 4) {
        if (const char32_t c = gbFromFourByte(p)) {
            cp = c;
            return 4;
        }
    }
    return 0;
}

}  // namespace runtime

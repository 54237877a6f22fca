// The program's own GB18030 converter against the C library's, which it replaces on Linux:
// every scalar value encoded and every one-, two- and four-byte sequence decoded, all of them.
// The only differences allowed are the 24 private-use code points the C library refuses and
// the sequences that are their forms.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/gb18030.h"
#include "runtime/text_codec_internal.h"

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT: iconv's failure
    // The code points converted in one go; those iconv refuses are skipped and listed.
    bool convertAll(std::u32string_view cps, std::string& out, std::vector<char32_t>& refused) {
        out.assign(cps.size() * 4 + 16, '\0');
        char* i = const_cast<char*>(reinterpret_cast<const char*>(cps.data()));
        char* o = out.data();
        std::size_t inLeft = cps.size() * sizeof(char32_t), outLeft = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(cd_, &i, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1)) break;
            if (errno != EILSEQ) return false;
            char32_t cp;
            std::memcpy(&cp, i, sizeof cp);
            refused.push_back(cp);
            i += sizeof cp, inLeft -= sizeof cp;
        }
        out.resize(static_cast<std::size_t>(o - out.data()));
        return true;
    }
    // The one code point the sequence is, or 0 when iconv does not decode it whole.
    char32_t decodeOne(std::string_view seq) {
        char32_t out[2] = {};
        char* i = const_cast<char*>(seq.data());
        char* o = reinterpret_cast<char*>(out);
        std::size_t inLeft = seq.size(), outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &i, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || inLeft ||
            outLeft != sizeof out - sizeof(char32_t))
            return 0;
        return out[0];
    }

private:
    iconv_t cd_;
};

std::string hex(std::string_view s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

std::string ours(char32_t cp) {
    unsigned char form[4];
    const std::size_t n = runtime::gbEncode(cp, form);
    return std::string(reinterpret_cast<const char*>(form), n);
}

bool isScalar(char32_t cp) {
    return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF);
}

std::uint32_t keyOf(std::string_view seq) {
    std::uint32_t k = 0;
    for (unsigned char c : seq)
        k = k << 8 | c;
    return k;
}

// Blocks of code points go through the C library at once; a code point it refuses is noted
// and skipped. Each block's forms, concatenated, must be the C library's bytes.
TEST(Gb18030Glibc, EveryScalarValueHasTheCLibrarysFormOrItsOwn) {
    Iconv toGb("GB18030", "UTF-32LE");
    ASSERT_TRUE(toGb.ok());
    int refused = 0, wrong = 0;
    std::map<std::uint32_t, char32_t> exchangedForms;
    std::u32string block;
    std::string theirs, mine;
    for (char32_t first = 0; first <= 0x10FFFF && wrong < 10; first += 0x1000) {
        block.clear();
        for (char32_t cp = first; cp < first + 0x1000; ++cp)
            if (isScalar(cp)) block += cp;
        std::vector<char32_t> refusedHere;
        ASSERT_TRUE(toGb.convertAll(block, theirs, refusedHere));
        mine.clear();
        for (char32_t cp : block) {
            const std::string form = ours(cp);
            char32_t back = 0;
            // Every scalar value has a form, and the form names it alone.
            if (form.empty() || runtime::gbDecode(form, back) != form.size() || back != cp)
                ++wrong, ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp)
                                       << " has no form of its own: " << hex(form);
            if (std::find(refusedHere.begin(), refusedHere.end(), cp) == refusedHere.end()) {
                mine += form;
                continue;
            }
            // Refused: its own four-byte form (tests/unit/codec_test.cpp names them), which
            // the C library writes for no code point.
            ++refused;
            exchangedForms[keyOf(form)] = cp;
            if (form.size() != 4)
                ++wrong, ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp)
                                       << " refused by the C library, here " << hex(form);
        }
        if (mine != theirs) {
            ++wrong;
            for (char32_t cp : block) {
                std::string one;
                std::vector<char32_t> r;
                if (toGb.convertAll(std::u32string(1, cp), one, r) && r.empty() &&
                    one != ours(cp)) {
                    ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << ": "
                                  << hex(ours(cp)) << " instead of " << hex(one);
                    break;
                }
            }
        }
    }
    EXPECT_EQ(refused, 24);
    Iconv fromGb("UTF-32LE", "GB18030");
    for (const auto& [form, cp] : exchangedForms) {
        std::string seq;
        for (int shift = 24; shift >= 0; shift -= 8)
            seq += static_cast<char>(form >> shift);
        // The C library decodes the form as nothing or as a character whose form is another.
        if (const char32_t decoded = fromGb.decodeOne(seq)) {
            EXPECT_NE(hex(ours(decoded)), hex(seq)) << hex(seq);
        }
    }
    unsigned char out[4];
    for (char32_t notScalar : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu})
        EXPECT_EQ(runtime::gbEncode(notScalar, out), 0u)
            << std::hex << static_cast<unsigned>(notScalar);
}

// Decoding: what the C library decodes decodes the same, with the 24 forms as the only
// exception; every form decodes to its code point and nothing else decodes at all.
TEST(Gb18030Glibc, EverySequenceDecodesAsTheCLibraryDecodesIt) {
    Iconv fromGb("UTF-32LE", "GB18030");
    ASSERT_TRUE(fromGb.ok());
    // The 24 forms of the code points the C library refuses decode to those code points.
    Iconv toGb("GB18030", "UTF-32LE");
    std::map<std::uint32_t, char32_t> exchangedForms;
    for (char32_t cp = 0xE000; cp < 0xF900; ++cp) {
        std::string out;
        std::vector<char32_t> refused;
        if (toGb.convertAll(std::u32string(1, cp), out, refused) && !refused.empty())
            exchangedForms[keyOf(ours(cp))] = cp;
    }
    ASSERT_EQ(exchangedForms.size(), 24u);
    int wrong = 0, decoded = 0;
    auto check = [&](std::string_view seq) {
        char32_t mine = 0;
        const std::size_t n = runtime::gbDecode(seq, mine);
        const char32_t got = n == seq.size() ? mine : 0;
        char32_t want = fromGb.decodeOne(seq);
        if (auto e = exchangedForms.find(keyOf(seq)); e != exchangedForms.end()) want = e->second;
        if (got != want && wrong++ < 10)
            ADD_FAILURE() << hex(seq) << ": U+" << std::hex << static_cast<unsigned>(got)
                          << " instead of U+" << static_cast<unsigned>(want);
        if (got != 0) {
            ++decoded;
            unsigned char form[4];
            const std::size_t len = runtime::gbEncode(got, form);
            if (std::string_view(reinterpret_cast<const char*>(form), len) != seq && wrong++ < 10)
                ADD_FAILURE() << hex(seq) << " is not a form";
        }
    };
    char seq[4];
    for (int b = 0; b < 256; ++b) {
        seq[0] = static_cast<char>(b);
        check(std::string_view(seq, 1));
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0; trail < 256; ++trail) {
            seq[0] = static_cast<char>(lead), seq[1] = static_cast<char>(trail);
            check(std::string_view(seq, 2));
        }
    for (int b1 = 0x81; b1 <= 0xFE; ++b1)
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4) {
                    seq[0] = static_cast<char>(b1), seq[1] = static_cast<char>(b2);
                    seq[2] = static_cast<char>(b3), seq[3] = static_cast<char>(b4);
                    check(std::string_view(seq, 4));
                }
    // Exactly the scalar values but U+0000, which decodes to the value that says "none" here.
    EXPECT_EQ(decoded, 0x110000 - 0x800 - 1);
}

}  // namespace

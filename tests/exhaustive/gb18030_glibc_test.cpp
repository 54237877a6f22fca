// The program's converter against the C library's GB18030 and Wine's code page 936, which
// together it must follow: every scalar value encoded and every one-, two- and four-byte
// sequence decoded, all of them. A character code page 936 holds has its bytes; any other has
// the C library's form, unless code page 936 gives that two-byte code to another character:
// then it has that character's four-byte form, which is free, and nothing else is.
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

#include "runtime/text/gb18030.h"
#include "runtime/text/text_codec_internal.h"
#include "tests/support/cp936_reference.h"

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

// The length of the GB18030 form that begins the bytes.
std::size_t formLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (b(0) < 0x80) return 1;
    return s.size() >= 4 && b(1) >= 0x30 && b(1) <= 0x39 ? 4 : 2;
}

struct Reference {
    std::map<char32_t, std::string> cp936 =
        testing_support::loadCp936(TOBRIK_TEST_DATA "/cp936_wine.txt");
    std::map<std::string, char32_t> cp936Char;
    Reference() {
        for (const auto& [cp, bytes] : cp936)
            cp936Char[bytes] = cp;
    }
};

// Blocks of code points go through the C library at once and its bytes are cut into forms; a
// code point it refuses is noted and skipped.
TEST(Gb18030Glibc, EveryScalarValueHasItsFormByTheTwoReferences) {
    const Reference ref;
    ASSERT_FALSE(ref.cp936.empty()) << "reference missing";
    Iconv toGb("GB18030", "UTF-32LE"), fromGb("UTF-32LE", "GB18030");
    ASSERT_TRUE(toGb.ok() && fromGb.ok());
    int wrong = 0, traded = 0, refusedOutside = 0;
    std::u32string block;
    std::string theirs;
    for (char32_t first = 0; first <= 0x10FFFF && wrong < 10; first += 0x1000) {
        block.clear();
        for (char32_t cp = first; cp < first + 0x1000; ++cp)
            if (isScalar(cp)) block += cp;
        std::vector<char32_t> refused;
        ASSERT_TRUE(toGb.convertAll(block, theirs, refused));
        std::size_t at = 0;
        for (char32_t cp : block) {
            const std::string form = ours(cp);
            char32_t back = 0;
            // Every scalar value has a form, and the form names it alone.
            if (form.empty() || runtime::gbDecode(form, back) != form.size() || back != cp)
                ++wrong, ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp)
                                       << " has no form of its own: " << hex(form);
            std::string glibc;
            if (std::find(refused.begin(), refused.end(), cp) == refused.end()) {
                glibc = theirs.substr(at, formLength(std::string_view(theirs).substr(at)));
                at += glibc.size();
            }
            std::string want = glibc;
            if (const auto c = ref.cp936.find(cp); c != ref.cp936.end()) {
                want = c->second;
            } else if (glibc.empty()) {
                ++refusedOutside;
            } else if (const auto h = ref.cp936Char.find(glibc); h != ref.cp936Char.end()) {
                // Code page 936 gives the C library's code to another character: this one
                // has that character's four-byte form, the C library's when it writes one.
                ++traded;
                std::string holders;
                std::vector<char32_t> holderRefused;
                ASSERT_TRUE(toGb.convertAll(std::u32string(1, h->second), holders, holderRefused));
                if (holders.size() == 4) {
                    want = holders;
                } else {
                    // A private-use character the C library refuses: a form it decodes as
                    // this character or as nothing.
                    const char32_t d = fromGb.decodeOne(form);
                    want = form.size() == 4 && (d == 0 || d == cp) ? form : "a free form";
                }
            }
            if (form != want && wrong++ < 10)
                ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << ": " << hex(form)
                              << " instead of " << hex(want);
        }
    }
    EXPECT_EQ(refusedOutside, 0) << "the C library refuses a character code page 936 lacks";
    // GB18030's two-byte codes that code page 936 gives its private-use characters.
    EXPECT_EQ(traded, 105);
    unsigned char out[4];
    for (char32_t notScalar : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu})
        EXPECT_EQ(runtime::gbEncode(notScalar, out), 0u)
            << std::hex << static_cast<unsigned>(notScalar);
}

// Decoding: a single byte or a byte pair as code page 936 reads it; a four-byte sequence as
// the C library reads it, unless it is a traded character's form, or the C library's form of
// a character code page 936 holds, which names nothing. What decodes is a form.
TEST(Gb18030Glibc, EverySequenceDecodesByTheTwoReferences) {
    const Reference ref;
    ASSERT_FALSE(ref.cp936.empty()) << "reference missing";
    Iconv fromGb("UTF-32LE", "GB18030");
    ASSERT_TRUE(fromGb.ok());
    // The traded characters' forms, found as the test above finds them.
    std::map<std::uint32_t, char32_t> tradedForms;
    for (const auto& [bytes, holder] : ref.cp936Char) {
        if (bytes.size() != 2) continue;
        const char32_t gb = fromGb.decodeOne(bytes);
        if (gb != 0 && gb != holder && ref.cp936.count(gb) == 0) tradedForms[keyOf(ours(gb))] = gb;
    }
    ASSERT_EQ(tradedForms.size(), 105u);
    int wrong = 0, decoded = 0;
    auto check = [&](std::string_view seq) {
        char32_t mine = 0;
        const std::size_t n = runtime::gbDecode(seq, mine);
        const char32_t got = n == seq.size() ? mine : 0;
        char32_t want = 0;
        if (seq.size() == 1 && static_cast<unsigned char>(seq[0]) < 0x80) {
            want = static_cast<unsigned char>(seq[0]);
        } else if (seq.size() < 4) {
            const auto c = ref.cp936Char.find(std::string(seq));
            want = c != ref.cp936Char.end() ? c->second : 0;
        } else if (const auto t = tradedForms.find(keyOf(seq)); t != tradedForms.end()) {
            want = t->second;
        } else {
            want = fromGb.decodeOne(seq);
            if (ref.cp936.count(want) != 0) want = 0;
        }
        if (got != want && wrong++ < 10)
            ADD_FAILURE() << hex(seq) << ": U+" << std::hex << static_cast<unsigned>(got)
                          << " instead of U+" << static_cast<unsigned>(want);
        if (got != 0) {
            ++decoded;
            if (ours(got) != seq && wrong++ < 10) ADD_FAILURE() << hex(seq) << " is not a form";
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

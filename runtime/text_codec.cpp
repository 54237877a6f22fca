// GB18030 <-> UTF-8 through iconv, with a reversible escape for bytes that are not UTF-8.
//
// A byte b that cannot be decoded as UTF-8 becomes the code point U+10FF00 + b, which GB18030
// encodes in four bytes. A real U+10FF00..U+10FFFF in a name is escaped byte by byte too, so
// the mapping stays a bijection and toUtf8(fromUtf8(x)) == x for every byte string x.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/text.h"

namespace runtime {
namespace {

constexpr char32_t kEscapeBase = 0x10FF00;

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// One iconv descriptor per direction and thread: iconv_t is not shareable.
struct Converters {
    iconv_t toGb = iconv_open("GB18030", "UTF-32LE");
    iconv_t fromGb = iconv_open("UTF-32LE", "GB18030");
    ~Converters() {
        if (toGb != reinterpret_cast<iconv_t>(-1)) iconv_close(toGb);
        if (fromGb != reinterpret_cast<iconv_t>(-1)) iconv_close(fromGb);
    }
};

Converters& converters() {
    thread_local Converters c;
    return c;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when it is not valid UTF-8.
std::size_t decodeOne(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u32string codePointsOfUtf8(std::string_view utf8) {
    std::u32string cps;
    cps.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        std::size_t n = decodeOne(utf8, i, cp);
        if (n == 0 || cp >= kEscapeBase) {
            std::size_t len = n == 0 ? 1 : n;
            for (std::size_t k = 0; k < len; ++k)
                cps += kEscapeBase + static_cast<unsigned char>(utf8[i + k]);
            i += len;
        } else {
            cps += cp;
            i += n;
        }
    }
    return cps;
}

Text gbFromCodePoints(std::u32string_view cps) {
    Text out;
    if (cps.empty()) return out;
    iconv_t cd = converters().toGb;
    std::vector<char> buf(cps.size() * 4 + 8);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(cps.data()));
    std::size_t inLeft = cps.size() * sizeof(char32_t);
    char* o = buf.data();
    std::size_t oLeft = buf.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            std::size_t used = o - buf.data();
            buf.resize(buf.size() * 2);
            o = buf.data() + used;
            oLeft = buf.size() - used;
        } else {
            // Cannot happen for scalar values; keep going rather than lose the rest.
            in += sizeof(char32_t), inLeft -= sizeof(char32_t);
            if (oLeft == 0) continue;
            *o++ = '?', --oLeft;
        }
    }
    out.assign(buf.data(), o - buf.data());
    return out;
}

std::u32string codePointsOfGb(std::string_view gb) {
    std::u32string out;
    if (gb.empty()) return out;
    iconv_t cd = converters().fromGb;
    out.resize(gb.size() + 4);
    char* in = const_cast<char*>(gb.data());
    std::size_t inLeft = gb.size();
    char* o = reinterpret_cast<char*>(out.data());
    std::size_t oLeft = out.size() * sizeof(char32_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) break;  // never: one code point per input byte at most
        // A byte that is not GB18030 (a garbled file): keep it as an escaped byte.
        auto* cp = reinterpret_cast<char32_t*>(o);
        *cp = kEscapeBase + static_cast<unsigned char>(*in);
        o += sizeof(char32_t), oLeft -= sizeof(char32_t);
        ++in, --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize((o - reinterpret_cast<char*>(out.data())) / sizeof(char32_t));
    return out;
}

std::string utf8FromCodePoints(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size() * 3);
    for (char32_t cp : cps) {
        if (cp >= kEscapeBase && cp <= kEscapeBase + 0xFF)
            out += static_cast<char>(cp - kEscapeBase);
        else
            appendUtf8(out, cp);
    }
    return out;
}

Text fromUtf8(std::string_view utf8) {
    if (isAscii(utf8)) return Text(utf8);
    return gbFromCodePoints(codePointsOfUtf8(utf8));
}

std::string toUtf8(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    return utf8FromCodePoints(codePointsOfGb(text));
}

}  // namespace runtime

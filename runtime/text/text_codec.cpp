// UTF-8 <-> the program's texts, with a reversible escape for bytes that are not UTF-8, over
// the program's own converter (runtime/gb18030.h).
//
// A byte b that cannot be decoded as UTF-8 becomes the code point U+10FF00 + b, which the code
// page writes in four bytes. A real U+10FF00..U+10FFFF in a name is escaped byte by byte too, so
// the mapping stays a bijection and toUtf8(fromUtf8(x)) == x for every byte string x.
#include <string>

#include "runtime/text/gb18030.h"
#include "runtime/text/text.h"
#include "runtime/text/text_codec_internal.h"

namespace runtime {
namespace {

void appendGb(Text& out, char32_t cp) {
    unsigned char form[4];
    const std::size_t n = gbEncode(cp, form);
    if (n == 0)
        out += '?';  // not a scalar value: no caller passes one
    else
        out.append(reinterpret_cast<const char*>(form), n);
}

void appendEscaped(Text& out, std::string_view bytes) {
    for (unsigned char b : bytes)
        appendGb(out, kEscapeBase + b);
}

}  // namespace

std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    const unsigned char c = p[0];
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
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
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void appendUtf8(std::string& out, char32_t cp) {
    char b[4];
    std::size_t n;
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp), n = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | (cp >> 6));
        b[1] = static_cast<char>(0x80 | (cp & 0x3F)), n = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (cp >> 12));
        b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F)), n = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | (cp >> 18));
        b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[3] = static_cast<char>(0x80 | (cp & 0x3F)), n = 4;
    }
    out.append(b, n);
}

std::u32string codePointsOfUtf8(std::string_view utf8) {
    std::u32string cps;
    cps.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        std::size_t n = decodeUtf8(utf8, i, cp);
        if (n == 0 || cp >= kEscapeBase) {
            std::size_t len = n == 0 ? 1 : n;
            for (std::size_t k = 0; k < len; ++k)
                cps += static_cast<char32_t>(kEscapeBase + static_cast<unsigned char>(utf8[i + k]));
            i += len;
        } else {
            cps += cp;
            i += n;
        }
    }
    return cps;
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

std::u32string codePointsOfGb(std::string_view gb) {
    std::u32string out;
    out.reserve(gb.size());
    for (std::size_t i = 0; i < gb.size();) {
        char32_t cp = 0;
        const std::size_t n = gbDecode(gb.substr(i), cp);
        if (n == 0) {
            // Not the code page (a garbled file): the byte is kept escaped, and reading goes on
            // with the next one.
            out += static_cast<char32_t>(kEscapeBase + static_cast<unsigned char>(gb[i]));
            ++i;
        } else {
            out += cp;
            i += n;
        }
    }
    return out;
}

Text gbFromCodePoints(std::u32string_view cps) {
    Text out;
    out.reserve(cps.size() * 2);
    for (char32_t cp : cps)
        appendGb(out, cp);
    return out;
}

// The two conversions of every name a walk lists: straight from one form to the other,
// without a text of code points in between.
void appendFromUtf8(Text& out, std::string_view utf8) {
    if (isAscii(utf8)) {
        out.append(utf8);
        return;
    }
    if (out.empty()) out.reserve(utf8.size() + utf8.size() / 2);
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(utf8, i, cp);
        if (n == 0) {
            appendEscaped(out, utf8.substr(i, 1));
            ++i;
        } else {
            if (cp >= kEscapeBase)
                appendEscaped(out, utf8.substr(i, n));
            else
                appendGb(out, cp);
            i += n;
        }
    }
}

Text fromUtf8(std::string_view utf8) {
    if (isAscii(utf8)) return Text(utf8);
    Text out;
    appendFromUtf8(out, utf8);
    return out;
}

std::string toUtf8(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = gbDecode(text.substr(i), cp);
        if (n == 0) {
            out += text[i];
            ++i;
            continue;
        }
        if (cp >= kEscapeBase)
            out += static_cast<char>(cp - kEscapeBase);
        else
            appendUtf8(out, cp);
        i += n;
    }
    return out;
}

}  // namespace runtime

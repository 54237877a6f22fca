// GB18030 <-> code points on Windows: GBK through code page 936, named explicitly (our files
// are GBK whatever the system's code page), corrected where it parts from the GB18030 of the
// Linux build, and our own converter for the four-byte forms (Wine has no code page 54936,
// and the bytes must not depend on the system's tables). Both directions go through tables
// built once from code page 936, so a walk does not call the system per name.
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/gb18030.h"
#include "runtime/text_codec_internal.h"
#include "runtime/win32/cp936_fixes.h"
#include "runtime/win32/wide_text.h"

namespace runtime {
namespace {

constexpr UINT kGbkCodePage = 936;
constexpr int kTrails = 0xFF - 0x40;  // trail bytes 0x40..0xFE

bool isLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

struct Tables {
    std::vector<std::uint16_t> encode;  // BMP code point -> one- or two-byte form, 0: none
    std::vector<char32_t> decode;       // two-byte sequence -> code point, 0: none

    Tables() : encode(0x10000, 0), decode(126 * kTrails, 0) {
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const std::uint32_t gb = static_cast<std::uint32_t>(lead << 8 | trail);
                char32_t cp = 0;
                if (!cp936DecodeFix(gb, cp)) {
                    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    wchar_t w[2];
                    if (MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, in, 2, w, 2) == 1)
                        cp = w[0];
                }
                decode[static_cast<std::size_t>((lead - 0x81) * kTrails + (trail - 0x40))] = cp;
            }
        }
        for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            std::uint32_t gb = 0;
            if (!cp936EncodeFix(cp, gb)) {
                const wchar_t w = static_cast<wchar_t>(cp);
                char out[4];
                BOOL usedDefault = FALSE;
                const int n = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, &w, 1, out,
                                                  sizeof out, nullptr, &usedDefault);
                if (n == 2 && !usedDefault && isLead(static_cast<unsigned char>(out[0])) &&
                    isTrail(static_cast<unsigned char>(out[1]))) {
                    gb = static_cast<std::uint32_t>(static_cast<unsigned char>(out[0]) << 8 |
                                                    static_cast<unsigned char>(out[1]));
                    // Only a form that reads back as this code point: no best fits.
                    if (decodeTwo(gb) != cp) gb = 0;
                }
            }
            encode[cp] = static_cast<std::uint16_t>(gb);
        }
    }

    char32_t decodeTwo(std::uint32_t gb) const {
        return decode[static_cast<std::size_t>(((gb >> 8) - 0x81) * kTrails +
                                               ((gb & 0xFF) - 0x40))];
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

Text gbFromCodePoints(std::u32string_view cps) {
    const Tables& t = tables();
    Text out;
    out.reserve(cps.size() * 2);
    for (char32_t cp : cps) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        if (cp <= 0xFFFF) {
            if (std::uint16_t gb = t.encode[cp]) {
                if (gb > 0xFF) out += static_cast<char>(gb >> 8);
                out += static_cast<char>(gb & 0xFF);
                continue;
            }
        }
        std::uint32_t two = 0;
        if (cp > 0xFFFF && cp936EncodeFix(cp, two) && two) {
            out += static_cast<char>(two >> 8);
            out += static_cast<char>(two & 0xFF);
            continue;
        }
        unsigned char four[4];
        if (gbFourByte(cp, four))
            out.append(reinterpret_cast<const char*>(four), 4);
        else
            out += '?';  // as the C library of the Linux build does
    }
    return out;
}

std::u32string codePointsOfGb(std::string_view gb) {
    const Tables& t = tables();
    std::u32string out;
    out.reserve(gb.size());
    const auto* p = reinterpret_cast<const unsigned char*>(gb.data());
    const std::size_t n = gb.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out += b;
            ++i;
            continue;
        }
        char32_t cp = 0;
        std::size_t len = 1;
        if (isLead(b) && i + 1 < n) {
            const unsigned char b2 = p[i + 1];
            if (isTrail(b2)) {
                cp = t.decodeTwo(static_cast<std::uint32_t>(b << 8 | b2));
                len = 2;
            } else if (b2 >= 0x30 && b2 <= 0x39 && i + 3 < n) {
                cp = gbFromFourByte(p + i);
                len = 4;
            }
        }
        if (cp == 0) {
            // Not GB18030 (a garbled file): the lead byte is kept escaped, and reading goes on
            // with the next byte, as on Linux.
            out += kEscapeBase + b;
            ++i;
        } else {
            out += cp;
            i += len;
        }
    }
    return out;
}

namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool isAscii(std::wstring_view s) {
    for (wchar_t c : s)
        if (c >= 0x80) return false;
    return true;
}

void appendGeneralizedUtf8(std::string& out, char32_t cp) {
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

// Generalized UTF-8 (surrogates allowed) -> UTF-16; bytes that form nothing become U+FFFD:
// they come from garbled texts, never from a name the system gave us.
std::wstring wideOfGeneralizedUtf8(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = b(i);
        std::size_t len = 0;
        char32_t cp = 0, min = 0;
        if (c < 0x80) {
            len = 1, cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((b(i + k) & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b(i + k) & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += len;
    }
    return out;
}

}  // namespace

Text fromWide(std::wstring_view w) {
    if (isAscii(w)) return Text(w.begin(), w.end());
    std::string utf8;
    utf8.reserve(w.size() * 3);
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t cp = w[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        }
        // An unpaired surrogate gives bytes that are not UTF-8, which the escape keeps.
        appendGeneralizedUtf8(utf8, cp);
    }
    return gbFromCodePoints(codePointsOfUtf8(utf8));
}

std::wstring toWide(std::string_view text) {
    if (isAscii(text)) return std::wstring(text.begin(), text.end());
    return wideOfGeneralizedUtf8(utf8FromCodePoints(codePointsOfGb(text)));
}

}  // namespace runtime

// Program texts at the Windows edge: UTF-16 to and from the program's texts, through
// the portable converter (the same bytes as on Linux, whatever the system's code page). An
// unpaired surrogate is written as generalized UTF-8 and so kept by the codec's escape.
#include <string>

#include "runtime/system/win32/wide_text.h"
#include "runtime/text/text_codec_internal.h"

namespace runtime {

namespace {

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

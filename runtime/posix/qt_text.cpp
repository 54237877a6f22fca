/*
 * Converts in both directions by way of UTF-8: a byte that does not decode becomes one lone low
 * surrogate, and a lone surrogate of that range becomes the raw byte again before the text is
 * rebuilt.
 */
#include "runtime/posix/qt_text.h"

#include "runtime/text/text_codec_internal.h"

namespace runtime {
namespace {

constexpr char16_t kByteEscape = 0xDC00;  // + a byte from 80 to FF

}  // namespace

QString toQString(std::string_view text) {
    const std::string bytes = toUtf8(text);
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = begin;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(bytes, i, cp);
        // Just one byte is consumed, so decoding resumes at the very next one: FF gives U+DCFF.
        if (n == 0) {
            *o++ = static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            *o++ = QChar::highSurrogate(cp);
            *o++ = QChar::lowSurrogate(cp);
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        i += n;
    }
    out.resize(o - begin);  // never longer: one unit per byte at most
    return out;
}

Text fromQString(const QString& s) {
    const auto* u = reinterpret_cast<const char16_t*>(s.utf16());
    const auto size = static_cast<std::size_t>(s.size());
    std::string bytes;
    // Enough for any string: a unit takes at most three bytes, a surrogate pair four for its two.
    bytes.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        // Pairs must be tested before escapes, as their low half can lie in the escape range:
        // U+1F480 is D83D DC80, and its DC80 alone would turn into byte 80.
        if (QChar::isHighSurrogate(u[i]) && i + 1 < size && QChar::isLowSurrogate(u[i + 1])) {
            appendUtf8(bytes, QChar::surrogateToUcs4(u[i], u[i + 1]));
            ++i;
        } else if (u[i] >= kByteEscape + 0x80 && u[i] <= kByteEscape + 0xFF) {
            bytes += static_cast<char>(u[i] - kByteEscape);
        } else {
            // Another unpaired surrogate gives bytes that are not UTF-8, which the escape keeps.
            appendUtf8(bytes, u[i]);
        }
    }
    return fromUtf8(bytes);
}

}  // namespace runtime

#include "runtime/posix/qt_text.h"

#include "runtime/text_codec_internal.h"

namespace runtime {
namespace {

constexpr char16_t kByteEscape = 0xDC00;  // + a byte from 80 to FF

}  // namespace

QString toQString(std::string_view text) {
    const std::string bytes = toUtf8(text);
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(bytes, i, cp);
        if (n == 0) {
            out += QChar(static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

Text fromQString(const QString& s) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(s.size()) * 3);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(u, s[i + 1].unicode()));
            ++i;
        } else if (u >= kByteEscape + 0x80 && u <= kByteEscape + 0xFF) {
            bytes += static_cast<char>(u - kByteEscape);
        } else {
            // Another unpaired surrogate gives bytes that are not UTF-8, which the escape keeps.
            appendUtf8(bytes, u);
        }
    }
    return fromUtf8(bytes);
}

}  // namespace runtime

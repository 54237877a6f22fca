#include "runtime/posix/qt_text.h"

#include <QList>

#include "runtime/text_codec_internal.h"

namespace runtime {

QString toQString(std::string_view text) {
    std::u32string cps = codePointsOfGb(text);
    return QString::fromUcs4(cps.data(), static_cast<qsizetype>(cps.size()));
}

Text fromQString(const QString& s) {
    QList<uint> ucs = s.toUcs4();
    std::u32string cps(ucs.begin(), ucs.end());
    return gbFromCodePoints(cps);
}

}  // namespace runtime

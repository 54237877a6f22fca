#include "runtime/skin.h"

#include <QApplication>
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <atomic>

#include "runtime/posix/qt_text.h"
#include "runtime/system/file_io.h"

namespace runtime {
namespace {
std::atomic<int> gColor{0xF0F0F0};
}

bool loadSkin(const Text& fileName) {
    // As every file the program owns is read: a plain file only, never through a link, never
    // blocking (a FIFO planted at the name would stop the start).
    QByteArray bytes;
    if (!readFileChunks(fileName, [&](std::string_view chunk) {
            bytes.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
        }))
        return false;
    const QString sheet = QString::fromUtf8(bytes);
    static const QRegularExpression colourLine(
        QStringLiteral("@skin-colour\\s*:\\s*#([0-9A-Fa-f]{6})\\s*;"));
    QRegularExpressionMatch m = colourLine.match(sheet);
    if (m.hasMatch()) gColor.store(m.captured(1).toInt(nullptr, 16));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(sheet);
    return true;
}

int skinColor() {
    return gColor.load();
}

}  // namespace runtime

#include "runtime/skin.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <atomic>

#include "runtime/posix/qt_text.h"

namespace runtime {
namespace {
std::atomic<int> gColor{0xF0F0F0};
}

bool loadSkin(const Text& fileName) {
    QFile file(QString::fromStdString(toUtf8(fileName)));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QString sheet = QString::fromUtf8(file.readAll());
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

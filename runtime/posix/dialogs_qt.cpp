#include "runtime/posix/dialogs_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

#include "runtime/posix/box_keys.h"
#include "runtime/posix/qt_text.h"

namespace runtime {
namespace {

// Window managers draw titles bold and often larger than the controls' text (10 to 11
// points); the bar also holds the window's icon and up to three buttons.
constexpr int kTitleFontPixels = 15;
constexpr int kTitleBarItems = 4;
constexpr int kTitleBarItemWidth = 26;
constexpr int kTitleBarPadding = 16;

}  // namespace

int boxWidthForTitle(const QString& title) {
    QFont font = QApplication::font();
    font.setPixelSize(kTitleFontPixels);
    font.setBold(true);
    const int needed = QFontMetrics(font).horizontalAdvance(title) +
                       kTitleBarItems * kTitleBarItemWidth + kTitleBarPadding;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::min(needed, screen->availableGeometry().width()) : needed;
}

QMessageBox* makeMessageBox(const Text& text, const Text& title, QWidget* parent) {
    const QString caption = toQString(title);
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, caption, toQString(text), QMessageBox::Ok, parent);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->setText(QStringLiteral("确定"));
        ok->setIcon(QIcon());
    }
    // The box sizes itself to its text when it is shown; an invisible strut under the button
    // row keeps it as wide as its title, so a short text never cuts the title short.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins m = grid->contentsMargins();
        const int strut = boxWidthForTitle(caption) - m.left() - m.right();
        grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount() - 1, 0, 1, grid->columnCount());
    }
    answerOnlyKeysPressedWhileShown(box);
    return box;
}

std::unique_ptr<QFileDialog> makeFolderBrowser(const Text& title, QWidget* parent) {
    auto dlg = std::make_unique<QFileDialog>(parent, toQString(title));
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOption(QFileDialog::ShowDirsOnly);
    return dlg;
}

std::unique_ptr<QFileDialog> makeResultFileDialog(const Text& filter, const Text& startFolder,
                                                  const Text& fileName, QWidget* parent) {
    auto dlg = std::make_unique<QFileDialog>(parent);
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    const QString f = toQString(filter);
    const qsizetype bar = f.indexOf(QLatin1Char('|'));
    dlg->setNameFilter(
        bar < 0 ? f : f.left(bar) + QStringLiteral(" (") + f.mid(bar + 1) + QStringLiteral(")"));
    const QString start = toQString(startFolder);
    if (!start.isEmpty() && QDir(start).exists()) dlg->setDirectory(start);
    if (!fileName.empty()) dlg->selectFile(toQString(fileName));
    return dlg;
}

}  // namespace runtime

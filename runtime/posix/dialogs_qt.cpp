#include "runtime/posix/dialogs_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QSpacerItem>
#include <QTreeView>

#include <algorithm>

#include "runtime/posix/box_keys.h"
#include "runtime/posix/qt_text.h"
#include "runtime/posix/title_bar_qt.h"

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

QMessageBox* makeMessageBox(const Text& text, const Text& title, QWidget* parent, int style) {
    const QString caption = toQString(title);
    const bool question = style == kYesNoDefaultNo;
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, caption, toQString(text),
                        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    const auto label = [box](QMessageBox::StandardButton which, const QString& words) {
        if (QAbstractButton* b = box->button(which)) {
            b->setText(words);
            b->setIcon(QIcon());
        }
    };
    if (question) {
        label(QMessageBox::Yes, QStringLiteral("是"));
        label(QMessageBox::No, QStringLiteral("否"));
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    } else {
        label(QMessageBox::Ok, QStringLiteral("确定"));
    }
    // The box sizes itself to its text when it is shown; an invisible strut under the button
    // row keeps it as wide as its title, so a short text never cuts the title short.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins m = grid->contentsMargins();
        const int strut = boxWidthForTitle(caption) - m.left() - m.right();
        grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount() - 1, 0, 1, grid->columnCount());
        // Room for the program's own title bar, where it draws one.
        grid->setContentsMargins(m + ownFrameMargins());
    }
    // The box's close is its escape button's, as a window manager's close is.
    addOwnTitleBar(box, TitleBarButtons::Close);
    answerOnlyKeysPressedWhileShown(box);
    return box;
}

void keepBoxAsDialog(QMessageBox* box) {
    if (ownTitleBars()) box->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

namespace {

// Qt's dialogs read and write their settings as "QtProject" in the native format
// (~/.config/QtProject.conf), whatever format is the default; a path where no file can be,
// set before the first dialog, leaves them nothing to read and nowhere to write.
void keepSettingsOffDisk() {
    static const bool once = [] {
        const QString nowhere = QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, nowhere);
        return true;
    }();
    (void)once;
}

QByteArray& savedState(QFileDialog::FileMode mode) {
    static QByteArray folderBrowser, fileDialog;
    return mode == QFileDialog::Directory ? folderBrowser : fileDialog;
}

// Restores what the last dialog of the kind left; true when there was something.
bool restoreState(QFileDialog& dlg) {
    const QByteArray& state = savedState(dlg.fileMode());
    return !state.isEmpty() && dlg.restoreState(state);
}

void openAt(QFileDialog& dlg, const Text& folder) {
    const QString start = toQString(folder);
    dlg.setDirectory(!start.isEmpty() && QDir(start).exists() ? start : QDir::currentPath());
}

// The size, type and date columns as wide as their longest usual text, the name column the
// rest, and the dialog wide enough for all four beside its side bar.
void sizeColumns(QFileDialog& dlg) {
    auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* side = dlg.findChild<QWidget*>(QStringLiteral("sidebar"));
    if (!view) return;
    const QFontMetrics fm(view->font());
    const int pad = 3 * fm.averageCharWidth() + 12;
    const int size = fm.horizontalAdvance(QStringLiteral("1,023.9 KiB")) + pad;
    const int type = fm.horizontalAdvance(QStringLiteral("文件夹 txt 文件")) + pad;
    const int date = fm.horizontalAdvance(QStringLiteral("2024/12/31 23:59")) + pad;
    const int name = fm.horizontalAdvance(QStringLiteral("比较结果 2024-12-31.txt")) + pad;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1, size);
    header->resizeSection(2, type);
    header->resizeSection(3, date);
    const int sideWidth = side ? std::max(side->sizeHint().width(), 150) : 150;
    int width = sideWidth + name + size + type + date + 60;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    dlg.resize(std::max(width, dlg.sizeHint().width()), std::max(dlg.sizeHint().height(), 420));
}

}  // namespace

std::unique_ptr<QFileDialog> makeFolderBrowser(const Text& title, const Text& startFolder,
                                               QWidget* parent) {
    keepSettingsOffDisk();
    auto dlg = std::make_unique<QFileDialog>(parent, toQString(title));
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOption(QFileDialog::ShowDirsOnly);
    if (!restoreState(*dlg)) sizeColumns(*dlg);
    openAt(*dlg, startFolder);
    return dlg;
}

std::unique_ptr<QFileDialog> makeResultFileDialog(const Text& filter, const Text& defaultExtension,
                                                  const DialogStart& start, QWidget* parent) {
    keepSettingsOffDisk();
    auto dlg = std::make_unique<QFileDialog>(parent);
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    const QString f = toQString(filter);
    const qsizetype bar = f.indexOf(QLatin1Char('|'));
    dlg->setNameFilter(
        bar < 0 ? f : f.left(bar) + QStringLiteral(" (") + f.mid(bar + 1) + QStringLiteral(")"));
    // Qt adds it before its overwrite question, so that asks about the file really written.
    dlg->setDefaultSuffix(toQString(appendedExtension(filter, defaultExtension)));
    if (!restoreState(*dlg)) sizeColumns(*dlg);
    openAt(*dlg, start.folder);
    if (!start.name.empty()) dlg->selectFile(toQString(start.name));
    return dlg;
}

void keepDialogState(const QFileDialog& dialog) {
    savedState(dialog.fileMode()) = dialog.saveState();
}

}  // namespace runtime

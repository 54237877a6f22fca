// Qt's own folder browser and file dialog in the window's language.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "runtime/posix/dialogs_qt.h"
#include "tests/desktop/desktop_helpers.h"
#include "tests/support/test_support.h"
#include "tests/support/window_fixture.h"
#include "ui/texts.h"

namespace desktop_tests {

using namespace engine;
using namespace ui;

namespace {

using runtime::Text;
using testing_support::gb;
using testing_support::textOf;

// Captions come back raw, mnemonics included, so the tests look for a part of a caption with
// contains instead of comparing it whole.
std::vector<QString> buttonCaptions(QWidget* dialog) {
    std::vector<QString> out;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            out.push_back(b->text());
    return out;
}

bool contains(const std::vector<QString>& texts, const QString& part) {
    for (const QString& t : texts)
        if (t.contains(part)) return true;
    return false;
}

// Uses show, not exec, so the call returns and the texts can be read from here; processEvents lets
// Qt handle the pending show and layout events first.
void expectAllChinese(QWidget* dialog) {
    dialog->show();
    QApplication::processEvents();
    const std::vector<QString> shown = visibleTexts(dialog);
    // Without a minimum count, a dialog that yielded no texts would pass the loop below unchecked.
    EXPECT_GT(shown.size(), 5u);
    for (const QString& s : shown)
        EXPECT_FALSE(hasLatinLetter(s)) << "untranslated: " << s.toStdString();
    dialog->hide();
}

// The dialog is built directly instead of through runtime::folderBrowser, so no modal loop holds
// up the test while it reads captions and title.
TEST(QtDialogs, FolderBrowserSpeaksChinese) {
    testing_support::TempDir start;
    std::unique_ptr<QFileDialog> dlg =
        runtime::makeFolderBrowser(texts().browseFolderTitle, gb(start.path().string()), nullptr);
    const std::vector<QString> buttons = buttonCaptions(dlg.get());
    EXPECT_TRUE(contains(buttons, QStringLiteral("选择"))) << buttons.size();
    EXPECT_TRUE(contains(buttons, QStringLiteral("取消")));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("请选择要一个文件夹"));
    expectAllChinese(dlg.get());
}

TEST(QtDialogs, ResultFileDialogSpeaksChinese) {
    testing_support::TempDir start;
    std::unique_ptr<QFileDialog> dlg = runtime::makeResultFileDialog(
        texts().filter, gb(".ini"), {gb(start.path().string()), gb("result.txt")}, nullptr);
    const std::vector<QString> buttons = buttonCaptions(dlg.get());
    EXPECT_TRUE(contains(buttons, QStringLiteral("保存")));
    EXPECT_TRUE(contains(buttons, QStringLiteral("取消")));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("另存为"));
    // The offered name result.txt does not fail this check for its Latin letters: it stands in an
    // edit field, and visibleTexts reads only the window title, buttons, labels and headers.
    expectAllChinese(dlg.get());
}

// The real window with Qt's real dialogs: no hook answers them, the test works them as a user.
class RealDialogsTest : public testing_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // With no hook set, runtime::folderBrowser and runtime::showFileDialog go on to
        // runFolderBrowser and runFileDialog. This follows the base SetUp so that it has the last
        // word on the hook.
        runtime::setTestHook(nullptr);
        base = dirs.path() / testing_support::u8path("文件夹");
        // The folder sub and the file old.txt give the dialogs something to list: whenDialogShows
        // waits for at least one row, the column test for two.
        std::filesystem::create_directories(base / "sub");
        testing_support::writeFile(base / "old.txt", "x");
    }
    // Runs `inside` on the dialog once it is up and has listed its folder.
    static void whenDialogShows(std::function<void(QFileDialog*)> inside) {
        // Call this before the click that opens the dialog, because that click returns only once
        // the dialog is closed. The timer fires inside the dialog's own event loop, polling every
        // 20 ms until a visible modal file dialog is up, and `inside` has to close it by accepting
        // or rejecting.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, inside] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            // Stopped before the wait below, which runs events itself: another timeout there would
            // enter this handler a second time for the same dialog. deleteLater, because the timer
            // is still emitting the signal being handled.
            timer->stop();
            timer->deleteLater();
            auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return view && view->model() && view->model()->rowCount(view->rootIndex()) >= 1;
            }));
            inside(dlg);
        });
        timer->start();
    }
    static QString native(const std::filesystem::path& p) {
        return QString::fromStdString(p.string());
    }
    testing_support::TempDir dirs;
    std::filesystem::path base;
};

// After the file dialog the focus is back on the control that had it.
TEST_F(RealDialogsTest, FocusComesBackAfterTheFileDialog) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    widgetOf(结果存放框)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusName(), "结果存放框");
    bool seen = false;
    // Queued before showFileDialog, which blocks until the dialog closes. The wait's own result is
    // dropped, since `seen` tells whether a file dialog came up.
    QTimer::singleShot(0, main, [&seen] {
        QWidget* up = nullptr;
        static_cast<void>(QTest::qWaitFor([&] {
            up = QApplication::activeModalWidget();
            return up && up->isVisible();
        }));
        auto* dlg = qobject_cast<QFileDialog*>(up);
        seen = dlg != nullptr;
        if (dlg) dlg->reject();
    });
    runtime::showFileDialog(通用对话框1);
    EXPECT_TRUE(seen);
    // The window system gives activation back asynchronously, and QApplication::focusWidget names
    // a widget only while a window of the program is active, so the focus is read after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(focusName(), "结果存放框");
}

TEST_F(RealDialogsTest, FolderBrowserOpensAtTheNearestFolderOfItsField) {
    // Neither gone nor deeper exists, so the search for a folder climbs two levels and ends at
    // base.
    目标编辑框.setText(textOf(base / "gone" / "deeper"));
    QString seen;
    whenDialogShows([&](QFileDialog* dlg) {
        seen = dlg->directory().absolutePath();
        // accept is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // cast still reaches the file dialog's own version.
        static_cast<QDialog*>(dlg)->accept();  // nothing picked: the folder it shows
    });
    目标选择按钮.click();
    EXPECT_EQ(seen, native(base));
    EXPECT_EQ(目标编辑框.text(), textOf(base));

    // Folder B's field is empty: the browser opens at the folder chosen before.
    单选框2.click();
    // Relies on the accepted dialog above, whose folder runtime::folderBrowser noted as the last
    // one chosen. This one is rejected, so the field of folder B stays empty.
    whenDialogShows([&](QFileDialog* dlg) {
        seen = dlg->directory().absolutePath();
        dlg->reject();
    });
    结果存放按钮1.click();
    EXPECT_EQ(seen, native(base));
    EXPECT_EQ(目标编辑框1.text(), "");
}

TEST_F(RealDialogsTest, FileDialogOffersTheFieldsNameAndEndsATypedNameInTxt) {
    // Only the folder part is replaced when it is missing: the dialog opens at base and still
    // offers out.txt.
    结果存放框.setText(textOf(base / "gone" / "out.txt"));
    QString folder, offered;
    whenDialogShows([&](QFileDialog* dlg) {
        folder = dlg->directory().absolutePath();
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        offered = edit->text();
        edit->setText(QStringLiteral("结果"));  // as an input method commits it
        QTest::keyClick(edit, Qt::Key_Return);
    });
    结果存放按钮.click();
    EXPECT_EQ(folder, native(base));
    EXPECT_EQ(offered, QStringLiteral("out.txt"));
    // The typed name has no extension, so 结果 ends as 结果.txt, in the folder the dialog showed and
    // not in the missing one.
    EXPECT_EQ(结果存放框.text(), textOf(base / testing_support::u8path("结果.txt")));

    // A cancel leaves the field as it was, which the dialog offered.
    whenDialogShows([&](QFileDialog* dlg) {
        offered = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dlg->reject();
    });
    结果存放按钮.click();
    EXPECT_EQ(offered, QStringLiteral("结果.txt"));
    EXPECT_EQ(结果存放框.text(), textOf(base / testing_support::u8path("结果.txt")));
}

TEST_F(RealDialogsTest, FileDialogColumnsShowTheirWholeTextAtTheDefaultSize) {
    结果存放框.setText(textOf(base / "r.txt"));
    whenDialogShows([&](QFileDialog* dlg) {
        auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // whenDialogShows is content with one row; both sub and old.txt must be listed here, or
        // the widest cell would be measured over half the entries.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 2; }));
        const QFontMetrics cellFm(view->font());
        // Widest text of a column in pixels, in the view's font, over the rows directly under the
        // root. The checks add 8 pixels of room: a widest cell of 60 asks for a section of at
        // least 68.
        auto widestCell = [&](int col) {
            int widest = 0;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                const QString t = view->model()->index(row, col, root).data().toString();
                widest = std::max(widest, cellFm.horizontalAdvance(t));
            }
            return widest;
        };
        QHeaderView* header = view->header();
        const QFontMetrics headerFm(header->font());
        for (int col = 1; col <= 3; ++col) {
            SCOPED_TRACE(col);
            const QString label = view->model()->headerData(col, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(col), widestCell(col) + 8) << label.toStdString();
            EXPECT_GE(header->sectionSize(col), headerFm.horizontalAdvance(label) + 8)
                << label.toStdString();
            // The column's right edge must lie inside the viewport, so that nothing needs
            // scrolling: a column at 300 that is 100 wide needs a viewport of at least 400.
            EXPECT_LE(header->sectionViewportPosition(col) + header->sectionSize(col),
                      view->viewport()->width())
                << label.toStdString();
        }
        EXPECT_GE(header->sectionSize(0), 120);
        // Done after the checks of the default widths, which it would upset. The dialog is then
        // cancelled, so the width has to be kept without a file being chosen.
        header->resizeSection(2, 201);  // the user widens a column: kept for the next dialog
        dlg->reject();
    });
    结果存放按钮.click();
    int kept = 0;
    // The second click opens the dialog anew, and column 2 must start at the 201 set in the first
    // one.
    whenDialogShows([&](QFileDialog* dlg) {
        kept = dlg->findChild<QTreeView*>(QStringLiteral("treeView"))->header()->sectionSize(2);
        dlg->reject();
    });
    结果存放按钮.click();
    EXPECT_EQ(kept, 201);
}

}  // namespace
}  // namespace desktop_tests

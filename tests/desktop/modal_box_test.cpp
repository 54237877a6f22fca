// Message boxes, keyboard focus and a second copy on the real Qt window: a worker's box is
// modal to the main window (which takes no input meanwhile), the focus starts on the first
// control of the Tab order and comes back after every box and dialog, and the copy that holds
// the folder comes forward, restored, when another one asks.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "runtime/event_pump.h"
#include "runtime/files.h"
#include "runtime/system/threads.h"
#include "runtime/test_hook.h"
#include "tests/desktop/desktop_helpers.h"
#include "tests/support/window_fixture.h"
#include "ui/texts.h"

namespace desktop_tests {

using namespace engine;
using namespace ui;

namespace {

void workerBox() {
    runtime::messageBox(texts().doneDots, runtime::kOkNoIcon, texts().titleCompare);
}

// The modal box or dialog that comes up, the window's events delivered meanwhile; nullptr
// when none comes.
QWidget* waitForModal() {
    for (int tries = 0; tries < 400; ++tries) {  // a guard against a hang, not a measurement
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) return w;
        QTest::qWait(20);
    }
    return nullptr;
}

class ModalBoxTest : public testing_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        runtime::setTestHook(nullptr);
    }
};

TEST_F(ModalBoxTest, FocusStartsOnTheFirstControlOfTheTabOrderWithItsFrameDrawn) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(focusName(), "单选框1");
    // The style draws the focus frame only once this is set (otherwise at the first Tab).
    EXPECT_TRUE(main->testAttribute(Qt::WA_KeyboardFocusChange));
}

TEST_F(ModalBoxTest, WorkerBoxIsModalToTheWindowAndGivesTheFocusBack) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    widgetOf(目标编辑框)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusName(), "目标编辑框");
    ASSERT_TRUE(runtime::startThread(workerBox));
    auto* box = qobject_cast<QMessageBox*>(waitForModal());
    ASSERT_NE(box, nullptr) << "no modal box came up";
    EXPECT_EQ(box->parentWidget(), main);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->windowHandle()->transientParent(), main->windowHandle());
    // A click on the window does nothing while the box is up (sent to the window as the
    // display sends it: a click given to the widget itself would pass by the toolkit's check).
    QWidget* mode2 = widgetOf(单选框2);
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                      mode2->mapTo(main, mode2->rect().center()));
    runtime::pumpEvents(50);
    EXPECT_EQ(单选框1.checkState(), 1) << "the window took a click under its box";
    EXPECT_TRUE(box->isVisible());

    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(runtime::waitForWorkers(10000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(focusName(), "目标编辑框") << "the focus did not come back";
}

// The UI thread's own box gives the focus back as well (shown directly: a click on a button
// would give that button the focus first). The file dialog's case is with Qt's dialogs.
TEST_F(ModalBoxTest, FocusComesBackAfterTheUiThreadsBox) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    widgetOf(结果存放框)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusName(), "结果存放框");
    bool seen = false;
    QTimer::singleShot(0, main, [&seen] {
        auto* d = qobject_cast<QDialog*>(waitForModal());
        seen = d != nullptr;
        if (d) d->done(QDialog::Rejected);
    });
    runtime::messageBox(texts().aboutText, runtime::kOkNoIcon, texts().aboutTitle);
    EXPECT_TRUE(seen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(focusName(), "结果存放框");
}

TEST_F(ModalBoxTest, DisablingTheFocusedControlPassesTheFocusOn) {
    ASSERT_NE(activeMainWindow(), nullptr);
    widgetOf(快照1按钮)->setFocus(Qt::TabFocusReason);
    disableInputs();
    EXPECT_EQ(focusName(), "按钮2");
}

TEST_F(ModalBoxTest, SecondCopyBringsTheFirstForwardRestored) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    testing_support::TempDir folder, other;
    ASSERT_TRUE(runtime::claimFolder(folder.text()));
    // A copy on another folder is not this one's business.
    main->showMinimized();
    runtime::raiseFolderHolder(other.text());
    QTest::qWait(100);
    EXPECT_TRUE(main->isMinimized());

    runtime::raiseFolderHolder(folder.text());
    for (int tries = 0; tries < 200 && main->isMinimized(); ++tries)  // a guard against a hang
        QTest::qWait(20);
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
}

}  // namespace
}  // namespace desktop_tests

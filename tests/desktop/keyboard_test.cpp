// The window by keyboard alone: Tab walks the controls in the order they stand on the screen
// in either layout, and Enter presses the focused button as Space does.
#include <QApplication>
#include <QtTest/QTest>

#include "tests/desktop/desktop_helpers.h"
#include "tests/window/window_helpers.h"

namespace desktop_tests {

using namespace engine;
using namespace ui;

namespace {

using runtime::Text;
using testing_support::gb;
using testing_support::writeFile;
using window_tests::nameOf;
namespace fs = std::filesystem;

class KeyboardTest : public window_tests::JobTest {
protected:
    // Puts the focus on `from` and presses the key until the focus is back there (or gives
    // up after twice the controls); returns the names visited, `from` last.
    std::vector<std::string> walk(Control from, Qt::Key key) {
        QWidget* start = widgetOf(from);
        EXPECT_NE(start, nullptr);
        if (!start) return {};
        start->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(focusName(), nameOf(from));
        std::vector<std::string> seen;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            seen.push_back(focusName());
            if (seen.back() == nameOf(from)) break;
        }
        return seen;
    }
    static std::vector<std::string> names(std::initializer_list<Control> cs) {
        std::vector<std::string> out;
        for (Control c : cs)
            out.push_back(nameOf(c));
        return out;
    }
};

TEST_F(KeyboardTest, TabFollowsTheScreenInBothLayouts) {
    // Of the two radio buttons only the selected one takes Tab; the arrows move between them.
    const std::vector<std::string> snapshotRows =
        names({按钮2, 目标编辑框, 目标选择按钮, 结果存放框, 结果存放按钮, 选择框1, 快照1按钮,
               快照2按钮, 对比按钮, 单选框1});
    const std::vector<std::string> twoFolderRows =
        names({按钮2, 目标编辑框, 目标选择按钮, 目标编辑框1, 结果存放按钮1, 结果存放框,
               结果存放按钮, 选择框1, 按钮1, 单选框2});
    ASSERT_NE(activeMainWindow(), nullptr);
    EXPECT_EQ(walk(单选框1, Qt::Key_Tab), snapshotRows);

    单选框2.click();
    EXPECT_EQ(walk(单选框2, Qt::Key_Tab), twoFolderRows);
    std::vector<std::string> back(twoFolderRows.rbegin() + 1, twoFolderRows.rend());
    back.push_back(nameOf(单选框2));
    EXPECT_EQ(walk(单选框2, Qt::Key_Backtab), back);

    // Back in snapshot mode the result row has moved up again, and so has its place in the order.
    单选框1.click();
    EXPECT_EQ(walk(单选框1, Qt::Key_Tab), snapshotRows);
}

TEST_F(KeyboardTest, TypingAfterTabFromFolderAGoesIntoFolderB) {
    单选框2.click();
    QWidget* a = widgetOf(目标编辑框);
    ASSERT_NE(a, nullptr);
    a->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/a"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // its browse button
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/b"));
    EXPECT_EQ(目标编辑框.text(), "/a");
    EXPECT_EQ(目标编辑框1.text(), "/b");
    EXPECT_EQ(结果存放框.text(), "");
}

TEST_F(KeyboardTest, EnterPressesTheFocusedButton) {
    const Texts& t = texts();
    struct Case {
        const char* what;
        Control button;
        Qt::Key key;
        bool twoFolders;
    };
    const Case cases[] = {
        {"About, Return", 按钮2, Qt::Key_Return, false},
        {"snapshot 1 with empty fields, keypad Enter", 快照1按钮, Qt::Key_Enter, false},
        {"browse for folder A", 目标选择按钮, Qt::Key_Return, false},
        {"result file dialog", 结果存放按钮, Qt::Key_Return, false},
        {"browse for folder B", 结果存放按钮1, Qt::Key_Enter, true},
        {"two-folder start with empty fields", 按钮1, Qt::Key_Return, true},
    };
    ASSERT_NE(activeMainWindow(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hook.clear();
        (c.twoFolders ? 单选框2 : 单选框1).click();
        hook.answerFolder(gb("/srv/picked"));
        hook.answerFile(gb("/srv/result.txt"));
        QWidget* w = widgetOf(c.button);
        ASSERT_NE(w, nullptr);
        w->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focusName(), nameOf(c.button));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        if (c.button.id() == 按钮2.id()) {
            ASSERT_EQ(messageTexts().size(), 1u);
            EXPECT_EQ(messageTexts()[0], t.aboutText);
        } else if (c.button.id() == 快照1按钮.id() || c.button.id() == 按钮1.id()) {
            EXPECT_EQ(messageTexts(), std::vector<Text>{t.emptyField});
        } else if (c.button.id() == 目标选择按钮.id()) {
            EXPECT_EQ(目标编辑框.text(), gb("/srv/picked"));
        } else if (c.button.id() == 结果存放按钮1.id()) {
            EXPECT_EQ(目标编辑框1.text(), gb("/srv/picked"));
        } else {
            EXPECT_EQ(结果存放框.text(), gb("/srv/result.txt"));
        }
        目标编辑框.setText("");
        目标编辑框1.setText("");
        结果存放框.setText("");
    }
}

TEST_F(KeyboardTest, EnterStartsASnapshotJob) {
    writeFile(tree / "a.txt");
    fillFields(tree, resultPath);
    QWidget* w = widgetOf(快照1按钮);
    ASSERT_NE(w, nullptr);
    w->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitJob());
    EXPECT_TRUE(fs::exists(snapshotFile(1)));
    EXPECT_EQ(messageTexts(), std::vector<Text>{texts().doneDots});
}

// The selected mode button takes the focus; the arrow keys switch the mode as a click does.
TEST_F(KeyboardTest, ArrowKeysSwitchTheMode) {
    QWidget* mode1 = widgetOf(单选框1);
    ASSERT_NE(mode1, nullptr);
    mode1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(单选框2.checkState(), 1);
    EXPECT_EQ(mainWindowControl.height(), 320);
    EXPECT_TRUE(目标编辑框1.shown());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(单选框1.checkState(), 1);
    EXPECT_EQ(mainWindowControl.height(), 252);
    EXPECT_FALSE(目标编辑框1.shown());
}

}  // namespace
}  // namespace desktop_tests

// The two layouts, switching between them, and the control sets that lock and unlock the inputs.
#include <functional>

#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

using WindowLayoutTest = testing_support::WindowTest;

// What a layout must look like from outside. tops also lists controls that the layout hides, such
// as 按钮1 in the snapshot layout, so a position is checked whether or not the control can be seen.
struct Layout {
    const char* name;
    Control radio;
    int height;
    const char* label1;
    const char* label2;
    std::vector<std::pair<Control, int>> tops;
    std::vector<Control> shown, hidden;
};

// 结果存放框 at 107 and the hidden 目标编辑框1 at 106 stand at nearly the same height, and both browse
// buttons at 108. Showing and hiding therefore matter here as much as the positions.
const Layout kSnapshotLayout{
    "snapshot",
    单选框1,
    252,
    "待对比文件夹",
    "结果保存位置",
    {{选择框1, 142},
     {结果存放框, 107},
     {结果存放按钮, 108},
     {目标编辑框1, 106},
     {结果存放按钮1, 108},
     {目标编辑框, 44},
     {快照1按钮, 168},
     {按钮1, 226}},
    {快照1按钮, 快照2按钮, 对比按钮, 目标编辑框, 结果存放框, 选择框1, 标签1, 标签2},
    {标签3, 目标编辑框1, 结果存放按钮1, 按钮1},
};

// Of the listed tops only three differ from the snapshot layout: 选择框1 goes from 142 to 204, 结果存放框
// from 107 to 167 and 结果存放按钮 from 108 to 168. 标签2 now names folder B, and 标签3 appears to name the
// result field.
const Layout kTwoFolderLayout{
    "two-folder",
    单选框2,
    320,
    "A文件夹",
    "B文件夹",
    {{选择框1, 204},
     {结果存放框, 167},
     {结果存放按钮, 168},
     {目标编辑框1, 106},
     {结果存放按钮1, 108},
     {目标编辑框, 44},
     {快照1按钮, 168},
     {按钮1, 226}},
    {标签3, 目标编辑框1, 结果存放按钮1, 按钮1, 目标编辑框, 结果存放框, 选择框1, 标签1, 标签2},
    {快照1按钮, 快照2按钮, 对比按钮},
};

void expectLayout(const Layout& l) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(mainWindowControl.height(), l.height);
    EXPECT_EQ(l.radio.checkState(), 1);
    // Picks the other radio button by id, so that exactly one of the two is seen to be checked.
    EXPECT_EQ((l.radio.id() == 单选框1.id() ? 单选框2 : 单选框1).checkState(), 0);
    EXPECT_EQ(标签1.text(), gb(l.label1));
    EXPECT_EQ(标签2.text(), gb(l.label2));
    // The same in both layouts, even while the snapshot layout hides the label.
    EXPECT_EQ(标签3.text(), gb("结果保存位置"));
    for (auto [c, top] : l.tops)
        EXPECT_EQ(c.top(), top) << nameOf(c);
    for (Control c : l.shown)
        EXPECT_TRUE(c.shown()) << nameOf(c);
    for (Control c : l.hidden)
        EXPECT_FALSE(c.shown()) << nameOf(c);
    EXPECT_TRUE(按钮2.shown());
    EXPECT_EQ(选择框1.checkState(), 1) << "no layout touches the check box";
}

// The second round starts from a layout that was switched back, not from the window's first state,
// so anything a switch fails to restore shows up there.
TEST_F(WindowLayoutTest, RadioButtonsSwitchLayoutsBackAndForthKeepingTypedText) {
    // Blanks inside and in front, to show that a switch does not trim the texts.
    const Text folder = gb("/数据/旧 版本"), result = gb(" 结果.txt");
    目标编辑框.setText(folder);
    结果存放框.setText(result);
    expectLayout(kSnapshotLayout);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        单选框2.click();
        expectLayout(kTwoFolderLayout);
        单选框2.click();  // the selected one again changes nothing
        expectLayout(kTwoFolderLayout);
        目标编辑框1.setText(gb("/b"));
        单选框1.click();
        expectLayout(kSnapshotLayout);
        单选框1.click();
        expectLayout(kSnapshotLayout);
    }
    EXPECT_EQ(目标编辑框.text(), folder);
    EXPECT_EQ(结果存放框.text(), result);
    EXPECT_EQ(目标编辑框1.text(), gb("/b"));
    // Nothing was locked beforehand, so hiding a control must not have disabled it.
    EXPECT_EQ(enabledInputs(), only(allInputs()));
}

// The members of the sets, by name, in the order in which they are disabled or enabled.
TEST_F(WindowLayoutTest, ControlSetsHoldTheirMembersInOrder) {
    auto names = [](auto set) {
        std::vector<std::string> v;
        for (Control c : set)
            v.push_back(nameOf(c));
        return v;
    };
    // All inputs but 按钮2, which is in none of the four sets and so stays usable under a lock. The
    // two mode sets are this one less the other mode's controls: 13 less 3 leaves 10 in each.
    EXPECT_EQ(names(lockSet), (std::vector<std::string>{
                                  "目标选择按钮", "结果存放按钮", "快照1按钮", "快照2按钮",
                                  "对比按钮", "结果存放按钮1", "单选框1", "单选框2", "目标编辑框",
                                  "结果存放框", "目标编辑框1", "按钮1", "选择框1"}));
    EXPECT_EQ(names(snapshotButtons),
              (std::vector<std::string>{"快照1按钮", "快照2按钮", "对比按钮"}));
    EXPECT_EQ(names(snapshotModeInputs),
              (std::vector<std::string>{"目标选择按钮", "结果存放按钮", "快照1按钮", "快照2按钮",
                                        "对比按钮", "单选框1", "单选框2", "目标编辑框", "选择框1",
                                        "结果存放框"}));
    EXPECT_EQ(names(twoFolderModeInputs),
              (std::vector<std::string>{"目标选择按钮", "结果存放按钮", "结果存放按钮1", "单选框1",
                                        "单选框2", "目标编辑框", "结果存放框", "目标编辑框1",
                                        "按钮1", "选择框1"}));
}

// enabled holds the full list of names expected after unlock, not just what the unlock adds, so
// 按钮2 stands in every row.
struct Unlock {
    const char* name;
    std::function<void()> unlock;
    std::vector<std::string> enabled;
};

// After disableInputs only 按钮2 is left; each way of unlocking gives back exactly its controls.
TEST_F(WindowLayoutTest, DisableInputsLocksEverythingButAboutAndEachUnlockGivesItsControls) {
    const Unlock cases[] = {
        {"nothing", [] {}, only({按钮2})},
        {"snapshotButtons", [] { enableSet(snapshotButtons); },
         only({快照1按钮, 快照2按钮, 对比按钮, 按钮2})},
        {"snapshotModeInputs", [] { enableSet(snapshotModeInputs); },
         only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1, 单选框2,
               目标编辑框, 选择框1, 结果存放框, 按钮2})},
        {"twoFolderModeInputs", [] { enableSet(twoFolderModeInputs); },
         only({目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2, 目标编辑框, 结果存放框,
               目标编辑框1, 按钮1, 选择框1, 按钮2})},
        // The snapshot layout leaves the result box's enabled state as it finds it.
        {"applySnapshotLayout", [] { applySnapshotLayout(); },
         only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1, 单选框2,
               目标编辑框, 选择框1, 按钮2})},
        {"applyTwoFolderLayout", [] { applyTwoFolderLayout(); },
         only({目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2, 目标编辑框, 结果存放框,
               目标编辑框1, 按钮1, 选择框1, 按钮2})},
    };
    for (const Unlock& u : cases) {
        SCOPED_TRACE(u.name);
        // Everything is enabled first, so that each case sees disableInputs do the locking and not
        // a lock left by the case before.
        enableSet(lockSet);
        disableInputs();
        u.unlock();
        EXPECT_EQ(enabledInputs(), u.enabled);
        // Labels are outside the lock, and enabledInputs does not list them, so they are asked one
        // by one.
        for (Control c : {标签1, 标签2, 标签3})
            EXPECT_TRUE(c.enabled()) << nameOf(c);
    }
}

// A locked radio button takes no click, so the mode cannot change while work runs.
TEST_F(WindowLayoutTest, LockedRadioButtonsDoNotSwitchTheLayout) {
    disableInputs();
    单选框2.click();
    // The state of the button alone would not show a layout that switched anyway: the height would
    // then be 320 and 按钮1 would be shown.
    EXPECT_EQ(单选框1.checkState(), 1);
    EXPECT_EQ(mainWindowControl.height(), 252);
    EXPECT_FALSE(按钮1.shown());
}

}  // namespace
}  // namespace window_tests

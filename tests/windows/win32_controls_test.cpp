// The real Win32 controls under Wine: places and sizes in the client area as the table gives
// them, the window's client size in both layouts, the font fields of the big controls, the hand
// pointer on the buttons, the skin colour on the window and its labels, and the icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/skin.h"
#include "tests/support/window_fixture.h"
#include "tests/windows/win32_window_probe.h"
#include "ui/control_table.h"
#include "ui/main_window.h"

using namespace engine;
using namespace ui;
using namespace win32_probe;

namespace {

using Win32ControlsTest = testing_support::WindowTest;

TEST_F(Win32ControlsTest, EveryShownControlStandsWhereTheTableSays) {
    ASSERT_NE(mainHwnd(), nullptr);
    const runtime::WindowDef def = mainWindowDef();
    int shown = 0;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const runtime::ControlDef& d = def.controls[i];
        const Control c(static_cast<int>(i) + 1);
        HWND h = controlHwnd(c);
        if (d.kind == runtime::ControlKind::List || d.kind == runtime::ControlKind::FileDialog) {
            EXPECT_EQ(h, nullptr) << d.name << ": work lists and the dialog are no windows";
            continue;
        }
        ASSERT_NE(h, nullptr) << d.name;
        const RECT r = placeInClient(h);
        SCOPED_TRACE(d.name);
        EXPECT_EQ(r.left, d.left);
        EXPECT_EQ(r.top, c.top());  // after the start-up layout: 结果存放框 107, 结果存放按钮 108
        EXPECT_EQ(r.right - r.left, d.width);
        EXPECT_EQ(r.bottom - r.top, d.height);
        if (IsWindowVisible(h)) ++shown;
    }
    EXPECT_EQ(shown, 13);  // snapshot mode: 17 windows, 4 of them hidden
    EXPECT_EQ(clientSize().cx, 342);
    EXPECT_EQ(clientSize().cy, 252);
    单选框2.click();
    EXPECT_EQ(clientSize().cy, 320);
    EXPECT_EQ(placeInClient(controlHwnd(结果存放框)).top, 167);
    EXPECT_EQ(placeInClient(controlHwnd(目标编辑框1)).top, 106);
    EXPECT_TRUE(IsWindowVisible(controlHwnd(按钮1)));
    EXPECT_FALSE(IsWindowVisible(controlHwnd(快照1按钮)));
}

TEST_F(Win32ControlsTest, BigControlsHaveTheKaiFaceWithTheTablesFontFields) {
    struct {
        Control c;
        int height;
    } big[] = {{目标编辑框, -20}, {结果存放框, -20}, {目标编辑框1, -20}, {快照1按钮, -16},
               {快照2按钮, -16},  {对比按钮, -16},   {按钮1, -20}};
    for (const auto& b : big) {
        HFONT f = reinterpret_cast<HFONT>(SendMessageW(controlHwnd(b.c), WM_GETFONT, 0, 0));
        LOGFONTW lf{};
        ASSERT_TRUE(f && GetObjectW(f, sizeof lf, &lf)) << b.c.id();
        EXPECT_EQ(lf.lfHeight, b.height);
        EXPECT_EQ(lf.lfWeight, 400);
        EXPECT_EQ(lf.lfCharSet, 134);
        EXPECT_EQ(lf.lfOutPrecision, 3);
        EXPECT_EQ(lf.lfClipPrecision, 2);
        EXPECT_EQ(lf.lfQuality, 1);
        EXPECT_EQ(lf.lfPitchAndFamily, 0x31);
        EXPECT_FALSE(lf.lfItalic || lf.lfUnderline || lf.lfStrikeOut);
        EXPECT_STREQ(lf.lfFaceName, L"楷体_GB2312");
    }
    // The others use the default control font, not the Kai face.
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(controlHwnd(标签1), WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    ASSERT_TRUE(f && GetObjectW(f, sizeof lf, &lf));
    EXPECT_STRNE(lf.lfFaceName, L"楷体_GB2312");
}

TEST_F(Win32ControlsTest, ButtonsShowTheHandAndTheRestTheArrow) {
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    for (Control c : {按钮2, 目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮}) {
        SetCursor(nullptr);
        EXPECT_TRUE(SendMessageW(mainHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(controlHwnd(c)),
                                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)))
            << c.id();
        EXPECT_EQ(GetCursor(), hand) << c.id();
    }
    for (Control c : {目标编辑框, 标签1, 单选框1, 选择框1})
        EXPECT_FALSE(SendMessageW(mainHwnd(), WM_SETCURSOR,
                                  reinterpret_cast<WPARAM>(controlHwnd(c)),
                                  MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)))
            << c.id();
}

HCURSOR pointerOver(HWND over) {
    SetCursor(nullptr);
    SendMessageW(mainHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(over),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
}

runtime::Text countTitle(std::uint64_t n) {
    return "busy " + std::to_string(n);
}

// While a job runs: the wait pointer over the window, over the disabled controls (the system
// hands their mouse to the window) and over a disabled hand button; About keeps its hand.
TEST_F(Win32ControlsTest, BusyWindowShowsTheWaitPointerAndTheCountInItsTitle) {
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    std::atomic<std::uint64_t> counter{12};
    // As the taskbar tells a new button; where it has no taskbar list the window goes without.
    SendMessageW(mainHwnd(), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    disableInputs();
    runtime::beginBusy(counter, countTitle);
    EXPECT_EQ(mainWindowControl.text(), "busy 12");
    EXPECT_EQ(pointerOver(mainHwnd()), wait);
    for (Control c : {快照1按钮, 目标编辑框, 选择框1})
        EXPECT_EQ(pointerOver(controlHwnd(c)), wait) << c.id();
    EXPECT_EQ(pointerOver(controlHwnd(按钮2)), hand);
    // The timer's tick shows a count that moved.
    counter = 3456;
    SendMessageW(mainHwnd(), WM_TIMER, 1, 0);
    EXPECT_EQ(mainWindowControl.text(), "busy 3456");

    runtime::endBusy();
    EXPECT_EQ(mainWindowControl.text(), testing_support::gb("Tobrik文件夹比较工具 V1.0"));
    EXPECT_EQ(pointerOver(mainHwnd()), arrow);
    EXPECT_EQ(pointerOver(controlHwnd(快照1按钮)), hand);
    counter = 7;
    SendMessageW(mainHwnd(), WM_TIMER, 1, 0);
    EXPECT_EQ(mainWindowControl.text(), testing_support::gb("Tobrik文件夹比较工具 V1.0"));
}

TEST_F(Win32ControlsTest, SkinColourPaintsTheLabelsRadiosAndCheckBoxButNotTheEdits) {
    const int rgb = runtime::skinColor();
    const COLORREF want = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    HDC dc = GetDC(mainHwnd());
    for (Control c : {标签1, 标签2, 单选框1, 单选框2, 选择框1}) {
        HBRUSH b = reinterpret_cast<HBRUSH>(SendMessageW(mainHwnd(), WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(dc),
                                                         reinterpret_cast<LPARAM>(controlHwnd(c))));
        LOGBRUSH lb{};
        ASSERT_TRUE(b && GetObjectW(b, sizeof lb, &lb)) << c.id();
        EXPECT_EQ(lb.lbColor, want) << c.id();
    }
    EXPECT_EQ(mainWindowControl.backColor(), rgb);
    ReleaseDC(mainHwnd(), dc);
}

// Tab goes the way the eye reads the window, in either layout (the Win32 order of the controls
// is their tab order).
TEST_F(Win32ControlsTest, TabFollowsTheScreenInBothLayouts) {
    // The cycle from the selected radio button, where Tab enters the group.
    auto tabOrder = [] {
        std::vector<int> ids;
        HWND first = controlHwnd(单选框1.checkState() == 1 ? 单选框1 : 单选框2);
        for (HWND h = first;;) {
            ids.push_back(GetDlgCtrlID(h) - kFirstControlId + 1);
            h = GetNextDlgTabItem(mainHwnd(), h, FALSE);
            if (!h || h == first || ids.size() > 30) break;
        }
        return ids;
    };
    EXPECT_EQ(tabOrder(),
              (std::vector<int>{单选框1.id(), 按钮2.id(), 目标编辑框.id(), 目标选择按钮.id(),
                                结果存放框.id(), 结果存放按钮.id(), 选择框1.id(), 快照1按钮.id(),
                                快照2按钮.id(), 对比按钮.id()}));
    单选框2.click();
    EXPECT_EQ(tabOrder(),
              (std::vector<int>{单选框2.id(), 按钮2.id(), 目标编辑框.id(), 目标选择按钮.id(),
                                目标编辑框1.id(), 结果存放按钮1.id(), 结果存放框.id(),
                                结果存放按钮.id(), 选择框1.id(), 按钮1.id()}));
}

// Enter presses the focused button (the dialog keys send it as "OK").
TEST_F(Win32ControlsTest, EnterPressesTheFocusedButton) {
    单选框2.click();
    ASSERT_EQ(mainWindowControl.height(), 320);
    SetFocus(controlHwnd(按钮2));
    SendMessageW(mainHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_EQ(hook.messages().size(), 1u);  // the About box
    EXPECT_EQ(hook.messages()[0].title, testing_support::gb("你好，朋友！"));
}

TEST_F(Win32ControlsTest, WindowCarriesItsIconAndTitle) {
    EXPECT_NE(SendMessageW(mainHwnd(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(mainHwnd(), WM_GETICON, ICON_SMALL, 0), 0);
    wchar_t title[64];
    GetWindowTextW(mainHwnd(), title, 64);
    EXPECT_STREQ(title, L"Tobrik文件夹比较工具 V1.0");
}

}  // namespace

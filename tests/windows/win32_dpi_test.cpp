// The window at the monitor's DPI, on the real Win32 controls under Wine: every place, size and
// font from the design pixels at the DPI the window opened with (the suite runs these at 96,
// 144 and 192 dpi, TOBRIK_EXPECT_DPI naming the one set), every caption inside its control,
// and a move to a monitor of another DPI (WM_DPICHANGED, as the system sends it) that lays the
// window out again in the rectangle the system suggests.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/system/win32/wide_text.h"
#include "tests/support/window_fixture.h"
#include "tests/windows/win32_window_probe.h"
#include "ui/control_table.h"
#include "ui/main_window.h"

using namespace engine;
using namespace ui;
using namespace win32_probe;

namespace {

using Win32DpiTest = testing_support::WindowTest;

constexpr int kDesignWidth = 342;

int systemDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

LOGFONTW fontOf(HWND h) {
    LOGFONTW lf{};
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    if (!f || !GetObjectW(f, sizeof lf, &lf)) ADD_FAILURE() << "no font";
    return lf;
}

// The system's message font at a DPI: the default of the controls that name none.
LONG messageFontHeight(int dpi) {
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    const auto forDpi = reinterpret_cast<ForDpi>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    if (forDpi) {
        forDpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, static_cast<UINT>(dpi));
        return ncm.lfMessageFont.lfHeight;
    }
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    return MulDiv(ncm.lfMessageFont.lfHeight, dpi, systemDpi());
}

int iconWidth(WPARAM which) {
    HICON icon = reinterpret_cast<HICON>(SendMessageW(mainHwnd(), WM_GETICON, which, 0));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return 0;
    BITMAP bm{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bm.bmWidth;
}

// Every shown control where the table puts it, at the DPI; the big controls in the Kai face of
// their design height at it, the others in the system's message font at it.
void expectLaidOutAt(int dpi) {
    const runtime::WindowDef def = mainWindowDef();
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const runtime::ControlDef& d = def.controls[i];
        const int id = static_cast<int>(i) + 1;
        HWND h = controlHwnd(Control(id));
        if (!h) continue;  // work lists and the file dialog
        SCOPED_TRACE(d.name);
        const RECT r = placeInClient(h);
        EXPECT_EQ(r.left, MulDiv(d.left, dpi, 96));
        EXPECT_EQ(r.top, MulDiv(Control(id).top(), dpi, 96));
        EXPECT_EQ(r.right - r.left, MulDiv(d.width, dpi, 96));
        EXPECT_EQ(r.bottom - r.top, MulDiv(d.height, dpi, 96));
        const LOGFONTW lf = fontOf(h);
        if (d.fontPixels > 0) {
            EXPECT_EQ(lf.lfHeight, -MulDiv(d.fontPixels, dpi, 96));
            EXPECT_STREQ(lf.lfFaceName, L"楷体_GB2312");
        } else {
            EXPECT_EQ(lf.lfHeight, messageFontHeight(dpi));
        }
    }
    EXPECT_EQ(clientSize().cx, MulDiv(kDesignWidth, dpi, 96));
    EXPECT_EQ(clientSize().cy, MulDiv(mainWindowControl.height(), dpi, 96));
}

// Every shown caption fits its control in the font the control draws it with, the radio and
// check boxes' mark beside it; an edit box's line fits its height.
void expectNothingClipped() {
    const runtime::WindowDef def = mainWindowDef();
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const runtime::ControlDef& d = def.controls[i];
        HWND h = controlHwnd(Control(static_cast<int>(i) + 1));
        if (!h || !IsWindowVisible(h)) continue;
        SCOPED_TRACE(d.name);
        RECT inside;
        GetClientRect(h, &inside);
        HDC dc = GetDC(h);
        HGDIOBJ before =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        EXPECT_LE(tm.tmHeight, inside.bottom);
        const std::wstring caption = runtime::toWide(Control(static_cast<int>(i) + 1).text());
        if (d.kind != runtime::ControlKind::Edit && !caption.empty()) {
            SIZE ext{};
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &ext);
            int room = inside.right;
            if (d.kind == runtime::ControlKind::Radio || d.kind == runtime::ControlKind::Check)
                room -= GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE);
            if (d.kind == runtime::ControlKind::Button) room -= 4 * GetSystemMetrics(SM_CXEDGE);
            EXPECT_LE(ext.cx, room) << "caption wider than its control";
        }
        SelectObject(dc, before);
        ReleaseDC(h, dc);
    }
}

TEST_F(Win32DpiTest, EverythingFromTheDesignPixelsAtTheDpiItOpenedWith) {
    const int dpi = systemDpi();
    if (const char* want = std::getenv("TOBRIK_EXPECT_DPI")) {
        ASSERT_EQ(dpi, std::atoi(want)) << "the prefix's LogPixels did not take";
    }
    ASSERT_NE(mainHwnd(), nullptr);
    expectLaidOutAt(dpi);
    expectNothingClipped();
    单选框2.click();  // two-folder mode: the other controls shown, the window higher
    EXPECT_EQ(clientSize().cy, MulDiv(320, dpi, 96));
    expectLaidOutAt(dpi);
    expectNothingClipped();
}

// As the system sends it when the window reaches a monitor of another DPI: the new DPI in
// wParam, the suggested window rectangle (frame included) in lParam.
TEST_F(Win32DpiTest, MoveToAnotherDpiLaysTheWindowOutAgainInTheSuggestedRectangle) {
    const int start = systemDpi();
    const int bigIconAtStart = iconWidth(ICON_BIG);
    int dpi = start;
    // Larger and smaller, whole and fractional scales; each fits the suite's 1280 x 1024 screen.
    for (const int next : {240, 144, 120, 96, 192}) {
        if (next == dpi) continue;
        SCOPED_TRACE("to " + std::to_string(next) + " dpi from " + std::to_string(dpi));
        const HFONT oldKai =
            reinterpret_cast<HFONT>(SendMessageW(controlHwnd(快照1按钮), WM_GETFONT, 0, 0));
        RECT outer, inner;
        GetWindowRect(mainHwnd(), &outer);
        GetClientRect(mainHwnd(), &inner);
        const int frameW = outer.right - outer.left - inner.right;
        const int frameH = outer.bottom - outer.top - inner.bottom;
        const RECT suggested{outer.left + 7, outer.top + 5,
                             outer.left + 7 + MulDiv(kDesignWidth, next, 96) + frameW,
                             outer.top + 5 + MulDiv(mainWindowControl.height(), next, 96) + frameH};
        SendMessageW(mainHwnd(), WM_DPICHANGED, MAKEWPARAM(next, next),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT now;
        GetWindowRect(mainHwnd(), &now);
        EXPECT_TRUE(EqualRect(&now, &suggested))
            << "placed at " << now.left << "," << now.top << " size " << now.right - now.left << "x"
            << now.bottom - now.top;
        expectLaidOutAt(next);
        expectNothingClipped();
        // The fonts of the old DPI are gone, not left behind at every move.
        LOGFONTW lf{};
        EXPECT_EQ(GetObjectW(oldKai, sizeof lf, &lf), 0);
        EXPECT_EQ(iconWidth(ICON_BIG), MulDiv(bigIconAtStart, next, start));
        // The layouts keep to the new DPI, and the program still reads design pixels.
        单选框2.click();
        EXPECT_EQ(clientSize().cy, MulDiv(320, next, 96));
        EXPECT_EQ(结果存放框.top(), 167);
        EXPECT_EQ(placeInClient(controlHwnd(结果存放框)).top, MulDiv(167, next, 96));
        expectNothingClipped();
        单选框1.click();
        EXPECT_EQ(clientSize().cy, MulDiv(252, next, 96));
        EXPECT_EQ(placeInClient(controlHwnd(结果存放框)).top, MulDiv(107, next, 96));
        dpi = next;
    }
}

// Before the move the system asks the size for the new DPI (Windows 10 1703 and later): the
// client area is the design size at that DPI, inside that DPI's frame.
TEST_F(Win32DpiTest, SizeAskedForANewDpiIsTheDesignSizeThere) {
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const auto adjust = reinterpret_cast<Adjust>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjust) GTEST_SKIP() << "this system has no AdjustWindowRectExForDpi";
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(mainHwnd(), GWL_STYLE));
    const DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(mainHwnd(), GWL_EXSTYLE));
    for (const int dpi : {96, 120, 144, 192}) {
        RECT frame{0, 0, 0, 0};
        ASSERT_TRUE(adjust(&frame, style, FALSE, ex, static_cast<UINT>(dpi)));
        SIZE size{1, 1};
        EXPECT_TRUE(SendMessageW(mainHwnd(), 0x02E4 /* WM_GETDPISCALEDSIZE */,
                                 static_cast<WPARAM>(dpi), reinterpret_cast<LPARAM>(&size)));
        EXPECT_EQ(size.cx - (frame.right - frame.left), MulDiv(kDesignWidth, dpi, 96)) << dpi;
        EXPECT_EQ(size.cy - (frame.bottom - frame.top), MulDiv(252, dpi, 96)) << dpi;
    }
}

}  // namespace

// The window at the DPI of the monitor it stands on: the DPI of a window, the fonts and icons
// made for a DPI, and a move to a monitor of another DPI, which lays every control out again
// from its design pixels. The calls of later systems are looked up while the program runs, so
// that it still starts on Windows 7 (which knows one DPI for every monitor).
#include <windows.h>

#include <utility>

#include "runtime/win32/window_state.h"

namespace runtime {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using ParametersForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using MetricsForDpiFn = int(WINAPI*)(int, UINT);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// A function of a system DLL, null where this system lacks it. The DLL is looked for in the
// system folder only.
template <typename F>
F systemCall(const wchar_t* dll, const char* name) {
    HMODULE m = GetModuleHandleW(dll);
    if (!m) m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m) return nullptr;
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

// The system DPI: that of every monitor before Windows 8.1, and what the metrics without a
// DPI of their own are given in.
int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int metricForDpi(int index, int dpi) {
    static const auto forDpi = systemCall<MetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
    if (forDpi) return forDpi(index, static_cast<UINT>(dpi));
    return MulDiv(GetSystemMetrics(index), dpi, systemDpi());
}

// The Kai face of the big controls, with the font fields exactly as the table's design gives
// them: height -px, weight 400, GB2312 character set, precisions 3 and 2, quality 1, pitch
// and family 0x31.
HFONT kaiFont(int pixels, int dpi) {
    return CreateFontW(-MulDiv(pixels, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       GB2312_CHARSET, 3, 2, 1, 0x31, L"楷体_GB2312");
}

// The system's message font, the default of the controls that name none, at a DPI.
HFONT messageFont(int dpi) {
    static const auto forDpi =
        systemCall<ParametersForDpiFn>(L"user32.dll", "SystemParametersInfoForDpi");
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    HFONT font = nullptr;
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, static_cast<UINT>(dpi))) {
        font = CreateFontIndirectW(&ncm.lfMessageFont);
    } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
        ncm.lfMessageFont.lfHeight = MulDiv(ncm.lfMessageFont.lfHeight, dpi, systemDpi());
        font = CreateFontIndirectW(&ncm.lfMessageFont);
    }
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HICON iconOfSize(int width, int height) {
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, width, height, 0));
}

}  // namespace

int windowDpi(HWND window) {
    static const auto forWindow = systemCall<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (forWindow)
        if (const UINT dpi = forWindow(window)) return static_cast<int>(dpi);
    // Windows 8.1 and the first Windows 10: the monitor's DPI from shcore.
    static const auto forMonitor =
        systemCall<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (forMonitor &&
        SUCCEEDED(forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) &&
        y > 0)
        return static_cast<int>(y);
    return systemDpi();
}

HFONT fontFor(WindowFonts& fonts, int pixels, int dpi) {
    if (pixels <= 0) {
        if (!fonts.message) fonts.message = messageFont(dpi);
        return fonts.message;
    }
    for (const auto& [px, font] : fonts.kai)
        if (px == pixels) return font;
    HFONT font = kaiFont(pixels, dpi);
    fonts.kai.emplace_back(pixels, font);
    return font;
}

void releaseFonts(WindowFonts& fonts) {
    if (fonts.message) DeleteObject(fonts.message);  // harmless on the stock font
    for (const auto& kai : fonts.kai)
        DeleteObject(kai.second);
    fonts = WindowFonts{};
}

void loadIcons(HWND window, int dpi) {
    if (!gWin) return;
    HICON big = iconOfSize(metricForDpi(SM_CXICON, dpi), metricForDpi(SM_CYICON, dpi));
    HICON little = iconOfSize(metricForDpi(SM_CXSMICON, dpi), metricForDpi(SM_CYSMICON, dpi));
    if (big) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (little) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little));
    if (big && gWin->bigIcon) DestroyIcon(gWin->bigIcon);
    if (little && gWin->smallIcon) DestroyIcon(gWin->smallIcon);
    if (big) gWin->bigIcon = big;
    if (little) gWin->smallIcon = little;
}

bool dpiScaledSize(int dpi, SIZE& size) {
    static const auto adjust =
        systemCall<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (!gWin || !gWin->window || gWin->controls.empty() || !adjust || dpi <= 0) return false;
    RECT r{0, 0, MulDiv(gWin->def.width, dpi, 96), MulDiv(gWin->controls[0].height, dpi, 96)};
    if (!adjust(&r, static_cast<DWORD>(GetWindowLongPtrW(gWin->window, GWL_STYLE)), FALSE,
                static_cast<DWORD>(GetWindowLongPtrW(gWin->window, GWL_EXSTYLE)),
                static_cast<UINT>(dpi)))
        return false;
    size = {r.right - r.left, r.bottom - r.top};
    return true;
}

void changeDpi(int dpi, const RECT& suggested) {
    if (!gWin || !gWin->window || dpi <= 0) return;
    gWin->dpi = dpi;
    WindowFonts old = std::exchange(gWin->fonts, WindowFonts{});
    SetWindowPos(gWin->window, nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (std::size_t i = 1; i < gWin->controls.size(); ++i) {
        ControlState& c = gWin->controls[i];
        if (!c.hwnd) continue;
        SetWindowPos(c.hwnd, nullptr, scaled(c.def.left), scaled(c.top), scaled(c.def.width),
                     scaled(c.height), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(c.hwnd, WM_SETFONT,
                     reinterpret_cast<WPARAM>(fontFor(gWin->fonts, c.def.fontPixels, dpi)), TRUE);
    }
    releaseFonts(old);  // no control holds them any more
    loadIcons(gWin->window, dpi);
    InvalidateRect(gWin->window, nullptr, TRUE);
}

}  // namespace runtime

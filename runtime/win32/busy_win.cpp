// The main window while a job runs, on Win32: the count in its title on a timer, the wait
// pointer over it, and the taskbar button's progress without an end.
#include <windows.h>

#include <shobjidl.h>

#include "runtime/event_pump.h"
#include "runtime/system/win32/wide_text.h"
#include "runtime/win32/window_state.h"
#include "runtime/window.h"

namespace runtime {
namespace {

// A few times a second: the count moves visibly, and titles are not redrawn for nothing.
constexpr UINT kTitleIntervalMs = 250;

// Spelled out here rather than taken from uuid.lib: the taskbar list and its third interface.
constexpr CLSID kTaskbarList = {
    0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
constexpr IID kTaskbarList3 = {
    0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};

// Made once the taskbar says the button is there; none where there is no taskbar.
ITaskbarList3* gTaskbar = nullptr;

void showTaskbarProgress() {
    if (gTaskbar && gWin && gWin->window)
        gTaskbar->SetProgressState(gWin->window,
                                   gWin->busyCounter ? TBPF_INDETERMINATE : TBPF_NOPROGRESS);
}

ULONGLONG gShownAt = 0;

// The caption is drawn at once (WM_SETTEXT), also while the UI thread is not back in its loop.
void showCount() {
    gWin->busyShown = gWin->busyCounter->load(std::memory_order_relaxed);
    SetWindowTextW(gWin->window, toWide(gWin->busyTitle(gWin->busyShown)).c_str());
    gShownAt = GetTickCount64();
}

// The pointer changes under a mouse that does not move, too.
void refreshPointer() {
    POINT p;
    if (!GetCursorPos(&p)) return;
    HWND under = WindowFromPoint(p);
    if (under && (under == gWin->window || IsChild(gWin->window, under)))
        SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

}  // namespace

void busyTick() {
    if (gWin && gWin->busyCounter &&
        gWin->busyCounter->load(std::memory_order_relaxed) != gWin->busyShown)
        showCount();
}

void busyRefresh() {
    if (gWin && gWin->window && gWin->busyCounter && onUiThread() &&
        GetTickCount64() - gShownAt >= kTitleIntervalMs)
        busyTick();
}

bool setBusyPointer(HWND over, LPARAM hit) {
    if (!gWin || !gWin->busyCounter || LOWORD(hit) != HTCLIENT) return false;
    // A disabled control passes the mouse to the window; an enabled button keeps its hand.
    if (over != gWin->window) {
        ControlState* s = nullptr;
        for (ControlState& c : gWin->controls)
            if (c.hwnd == over) s = &c;
        if (s && s->def.handPointer && IsWindowEnabled(over)) return false;
    }
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

UINT taskbarButtonCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void taskbarButtonCreated() {
    if (!gTaskbar) {
        // The UI thread's apartment; already entered (by the folder browser) is fine too.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        void* list = nullptr;
        if (FAILED(CoCreateInstance(kTaskbarList, nullptr, CLSCTX_INPROC_SERVER, kTaskbarList3,
                                    &list)) ||
            !list)
            return;
        gTaskbar = static_cast<ITaskbarList3*>(list);
        if (FAILED(gTaskbar->HrInit())) {
            releaseTaskbar();
            return;
        }
    }
    showTaskbarProgress();
}

void endBusyNow() {
    if (!gWin || !gWin->busyCounter) return;
    KillTimer(gWin->window, kBusyTimerId);
    gWin->busyCounter = nullptr;
    SetWindowTextW(gWin->window, gWin->ownTitle.c_str());
    showTaskbarProgress();
    refreshPointer();
}

void releaseTaskbar() {
    if (gTaskbar) gTaskbar->Release();
    gTaskbar = nullptr;
}

void beginBusy(const std::atomic<std::uint64_t>& counter, Text (*title)(std::uint64_t)) {
    onUi([&counter, title] {
        if (!gWin || !gWin->window || gWin->closing || gWin->busyCounter) return;
        const int length = GetWindowTextLengthW(gWin->window);
        std::wstring own(static_cast<std::size_t>(length) + 1, L'\0');
        own.resize(static_cast<std::size_t>(
            GetWindowTextW(gWin->window, own.data(), static_cast<int>(own.size()))));
        gWin->ownTitle = std::move(own);
        gWin->busyCounter = &counter;
        gWin->busyTitle = title;
        showCount();
        SetTimer(gWin->window, kBusyTimerId, kTitleIntervalMs, nullptr);
        showTaskbarProgress();
        refreshPointer();
    });
}

void endBusy() {
    onUi([] { endBusyNow(); });
}

// Asks the window, as the system does, which pointer goes over its client area.
bool busyPointerShown() {
    return onUi([]() -> bool {
        if (!gWin || !gWin->window) return false;
        SetCursor(nullptr);
        SendMessageW(gWin->window, WM_SETCURSOR, reinterpret_cast<WPARAM>(gWin->window),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
    });
}

}  // namespace runtime

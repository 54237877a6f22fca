// The main window's Win32 handles as the window tests look at them from outside: the window by
// its class, a control by its child id, a control's place in the client area, the client size,
// and a box or dialog of this process that is up.
#pragma once

#include <windows.h>

#include "runtime/window.h"

namespace win32_probe {

inline constexpr int kFirstControlId = 100;  // the runtime's child id of the table's first control

inline HWND mainHwnd() {
    return FindWindowW(L"TobrikCompareMainWindow", nullptr);
}

// nullptr for the table's entries that are no windows (work lists, the file dialog).
inline HWND controlHwnd(runtime::Control c) {
    return GetDlgItem(mainHwnd(), kFirstControlId + c.id() - 1);
}

// The control's rectangle in the main window's client coordinates.
inline RECT placeInClient(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, mainHwnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline SIZE clientSize() {
    RECT r;
    GetClientRect(mainHwnd(), &r);
    return {r.right, r.bottom};
}

namespace detail {
struct DialogSearch {
    HWND skip;
    HWND found;
};
inline BOOL CALLBACK findDialog(HWND h, LPARAM lp) {
    auto* search = reinterpret_cast<DialogSearch*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[16];
    if (h != search->skip && pid == GetCurrentProcessId() && IsWindowVisible(h) &&
        GetClassNameW(h, cls, 16) && lstrcmpW(cls, L"#32770") == 0) {
        search->found = h;
        return FALSE;
    }
    return TRUE;
}
}  // namespace detail

// The first shown box or dialog of this process other than `skip`, now; nullptr when none is up.
inline HWND shownDialog(HWND skip = nullptr) {
    detail::DialogSearch search{skip, nullptr};
    EnumWindows(detail::findDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace win32_probe

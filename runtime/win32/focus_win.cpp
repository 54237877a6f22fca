// Keyboard focus of the main window, kept as a dialog keeps it: the first control of the Tab
// order at start, the focus rectangle drawn from the start, the control that had the focus
// again after every box and dialog, and the next one when it is disabled or hidden.
#include <windows.h>

#include "runtime/win32/window_state.h"

namespace runtime {
namespace {

bool canTakeFocus(HWND h) {
    return h && IsWindowVisible(h) && IsWindowEnabled(h);
}

}  // namespace

void rememberFocus() {
    if (!gWin || !gWin->window) return;
    HWND f = GetFocus();
    if (f && IsChild(gWin->window, f)) gWin->focus = f;
}

void restoreFocus() {
    if (!gWin || !gWin->window) return;
    HWND f = gWin->focus;
    // From the control that had it the way Tab goes; with none, the first of the Tab order.
    if (!canTakeFocus(f)) f = GetNextDlgTabItem(gWin->window, f, FALSE);
    if (canTakeFocus(f)) {
        gWin->focus = f;
        SetFocus(f);
    }
}

void showFocusFromStart() {
    if (!gWin || !gWin->window) return;
    // The system hides the focus rectangle until the first key; keys are not the only way here.
    SendMessageW(gWin->window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    restoreFocus();
}

bool holdsFocus(HWND control) {
    if (!gWin || !gWin->window || !control) return false;
    // While a box or dialog is in front, the focus to give back is the one that counts.
    return GetActiveWindow() == gWin->window ? GetFocus() == control : gWin->focus == control;
}

void passFocusOn(HWND control) {
    if (!gWin || !gWin->window) return;
    HWND next = GetNextDlgTabItem(gWin->window, control, FALSE);
    gWin->focus = canTakeFocus(next) ? next : nullptr;
    if (gWin->focus && GetActiveWindow() == gWin->window) SetFocus(gWin->focus);
}

void giveFocusTo(HWND control) {
    if (!gWin || !gWin->window || !control) return;
    HWND f = canTakeFocus(control) ? control : GetNextDlgTabItem(gWin->window, control, FALSE);
    if (!canTakeFocus(f)) return;
    gWin->focus = f;
    // Only in the active window: a focus call must not take the activation from another one.
    if (GetActiveWindow() == gWin->window) SetFocus(f);
}

}  // namespace runtime

// The controls' properties on Win32, read and written on the UI thread (a worker's call is
// carried there). Places and sizes are kept in design pixels and scaled for the screen.
#include <windows.h>

#include <string>

#include "runtime/system/win32/wide_text.h"
#include "runtime/win32/window_state.h"
#include "runtime/window.h"

namespace runtime {

// Gives the stored design-pixel value, not the window's real place, so reading back what setTop
// stored loses nothing to scaling. The main window (id 0) and a control without a window give 0.
int Control::top() const {
    return onUi([id = id_]() -> int {
        ControlState* s = stateOf(id);
        return s && s->hwnd && id > 0 ? s->top : 0;
    });
}

void Control::setTop(int top) const {
    onUi([id = id_, top] {
        ControlState* s = stateOf(id);
        if (!s || !s->hwnd || id == 0) return;
        s->top = top;
        // Only the top changes: the left edge comes from the definition, and SWP_NOSIZE makes the
        // two zeros for the size ignored.
        SetWindowPos(s->hwnd, nullptr, scaled(s->def.left), scaled(top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        followScreenOrder();
    });
}

int Control::height() const {
    return onUi([id = id_]() -> int {
        ControlState* s = stateOf(id);
        return s && s->hwnd ? s->height : 0;
    });
}

// The width comes from the definition each time. For id 0 the design sizes go to resizeClient
// unscaled, while a control's are scaled here.
void Control::setHeight(int height) const {
    onUi([id = id_, height] {
        ControlState* s = stateOf(id);
        if (!s || !s->hwnd) return;
        s->height = height;
        if (id == 0)
            resizeClient(s->hwnd, gWin->def.width, height);
        else
            SetWindowPos(s->hwnd, nullptr, 0, 0, scaled(s->def.width), scaled(height),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

bool Control::shown() const {
    return onUi([id = id_]() -> bool {
        HWND h = hwndOf(id);
        if (!h) return false;
        // A control counts as shown when it is not hidden itself, as on Linux.
        return id == 0 ? IsWindowVisible(h) != 0
                       : (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
    });
}

void Control::setShown(bool shown) const {
    onUi([id = id_, shown] {
        HWND h = hwndOf(id);
        if (!h) return;
        // Asked before the control is hidden, since hiding it can already change where the focus
        // is.
        const bool passOn = !shown && id > 0 && holdsFocus(h);
        ShowWindow(h, shown ? SW_SHOWNA : SW_HIDE);
        if (passOn) passFocusOn(h);
    });
}

bool Control::enabled() const {
    return onUi([id = id_]() -> bool {
        HWND h = hwndOf(id);
        // A known control whose window does not exist counts as enabled, an unknown id as
        // disabled.
        return h ? IsWindowEnabled(h) != 0 : stateOf(id) != nullptr;
    });
}

void Control::setEnabled(bool enabled) const {
    onUi([id = id_, enabled] {
        HWND h = hwndOf(id);
        if (!h) return;
        // EnableWindow does not move the focus itself; left on a disabled control, it would leave
        // the keyboard without effect.
        const bool passOn = !enabled && id > 0 && holdsFocus(h);
        EnableWindow(h, enabled);
        if (passOn) passFocusOn(h);
    });
}

Text Control::text() const {
    return onUi([id = id_]() -> Text {
        HWND h = hwndOf(id);
        if (!h) return Text();
        // One place more for the closing NUL: for "abc" the length is 3, the buffer holds 4, and
        // the 3 characters copied set the final size.
        std::wstring w(static_cast<std::size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
        w.resize(static_cast<std::size_t>(GetWindowTextW(h, w.data(), static_cast<int>(w.size()))));
        return fromWide(w);
    });
}

void Control::setText(const Text& text) const {
    // The text is captured by reference, which holds only because onUi returns after the body has
    // run.
    onUi([id = id_, &text] {
        if (HWND h = hwndOf(id)) SetWindowTextW(h, toWide(text).c_str());
    });
}

int Control::checkState() const {
    return onUi([id = id_]() -> int {
        ControlState* s = stateOf(id);
        if (!s || !s->hwnd ||
            (s->def.kind != ControlKind::Check && s->def.kind != ControlKind::Radio))
            return 0;
        // An indeterminate box reads as 0 too.
        return SendMessageW(s->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    });
}

void Control::setCheckState(int state) const {
    onUi([id = id_, state] {
        ControlState* s = stateOf(id);
        if (!s || !s->hwnd ||
            (s->def.kind != ControlKind::Check && s->def.kind != ControlKind::Radio))
            return;
        // Any state but 1 clears the mark, 2 included. Setting one radio button this way does not
        // clear the others in its group.
        SendMessageW(s->hwnd, BM_SETCHECK, state == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    });
}

void Control::setBackColor(int rgb) const {
    onUi([id = id_, rgb] {
        ControlState* s = stateOf(id);
        if (!s || !s->hwnd) return;
        s->backColor = rgb;
        // The state owns its brush: without this, each change of colour would leak a GDI object.
        if (s->brush) DeleteObject(s->brush);
        s->brush = CreateSolidBrush(colorRef(rgb));
        InvalidateRect(s->hwnd, nullptr, TRUE);
    });
}

// Posted, so the message loop takes it as it takes a key: the dialog keys make it a cancel.
void pressEscape() {
    onUi([] {
        HWND to = GetFocus();
        if (!to) to = hwndOf(0);
        if (!to) return;
        PostMessageW(to, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageW(to, WM_KEYUP, VK_ESCAPE, 1 | (3u << 30));
    });
}

void Control::focus() const {
    onUi([id = id_] {
        if (id > 0) giveFocusTo(hwndOf(id));
    });
}

bool Control::focused() const {
    return onUi([id = id_]() -> bool { return id > 0 && holdsFocus(hwndOf(id)); });
}

// The click is sent, not posted, so its handling is over when SendMessageW returns.
void Control::click() const {
    onUi([id = id_] {
        ControlState* s = stateOf(id);
        // A disabled control takes no click (Wine's BM_CLICK would still deliver one).
        if (s && s->hwnd && id > 0 && IsWindowEnabled(s->hwnd))
            SendMessageW(s->hwnd, BM_CLICK, 0, 0);
    });
}

}  // namespace runtime

// The main window on the Win32 API: the controls of the table as Win32 controls at their
// client-area places (scaled for the monitor's DPI, read back in design pixels), the Kai face
// as the table's font fields give it, the hand pointer, the skin colour, and worker calls
// carried to the UI thread by SendMessage.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "runtime/dialog_start.h"
#include "runtime/event_pump.h"
#include "runtime/program.h"
#include "runtime/system/memory_tuning.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/system/win32/wide_text.h"
#include "runtime/win32/ui_thread.h"
#include "runtime/win32/window_state.h"
#include "runtime/window.h"

namespace runtime {

WindowState* gWin = nullptr;

namespace {

constexpr UINT kRunOnUiMessage = WM_APP + 1;
constexpr UINT kCloseFromOutsideMessage = WM_APP + 2;
constexpr UINT kGetDpiScaledSizeMessage = 0x02E4;  // WM_GETDPISCALEDSIZE, Windows 10 1703
// kRunOnUiMessage's answer when the call ran out of memory.
constexpr LRESULT kRanOutOfMemory = 2;
constexpr int kFirstControlId = 100;
constexpr wchar_t kClassName[] = L"TobrikCompareMainWindow";

// Workers read the window's handle without touching the UI thread's state.
std::atomic<HWND> gMainHandle{nullptr};

}  // namespace

int scaled(int v) {
    return gWin ? MulDiv(v, gWin->dpi, 96) : v;
}

ControlState* stateOf(int id) {
    if (!gWin || id < 0 || id >= static_cast<int>(gWin->controls.size())) return nullptr;
    return &gWin->controls[static_cast<std::size_t>(id)];
}

ControlBase* controlOf(int id) {
    return stateOf(id);
}

HWND hwndOf(int id) {
    ControlState* s = stateOf(id);
    return s ? s->hwnd : nullptr;
}

COLORREF colorRef(int rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

ControlState* stateOfHwnd(HWND h) {
    if (!gWin) return nullptr;
    for (ControlState& c : gWin->controls)
        if (c.hwnd == h) return &c;
    return nullptr;
}

void resizeClient(HWND w, int width, int height) {
    RECT r{0, 0, scaled(width), scaled(height)};
    RECT outer, inner;
    // The frame as it stands: on a monitor of another DPI than the system's it is not the one
    // AdjustWindowRectEx knows.
    if (!IsIconic(w) && GetWindowRect(w, &outer) && GetClientRect(w, &inner)) {
        r.right += outer.right - outer.left - inner.right;
        r.bottom += outer.bottom - outer.top - inner.bottom;
    } else {
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)));
    }
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Keyboard focus moves the way the eye reads the window, as on Linux: the controls' order
// (which is the tab order of Win32 controls) row by row from the top, left to right in a row;
// a control starts a new row unless its top lies above the middle of the row's first one.
void followScreenOrder() {
    if (!gWin) return;
    std::vector<ControlState*> cs;
    for (std::size_t i = 1; i < gWin->controls.size(); ++i)
        if (gWin->controls[i].hwnd) cs.push_back(&gWin->controls[i]);
    std::stable_sort(cs.begin(), cs.end(),
                     [](const ControlState* a, const ControlState* b) { return a->top < b->top; });
    std::vector<ControlState*> order;
    for (auto row = cs.begin(); row != cs.end();) {
        const int middle = (*row)->top + (*row)->height / 2;
        auto end = std::find_if(row, cs.end(),
                                [middle](const ControlState* c) { return c->top >= middle; });
        std::vector<ControlState*> cells(row, end);
        std::stable_sort(
            cells.begin(), cells.end(),
            [](const ControlState* a, const ControlState* b) { return a->def.left < b->def.left; });
        order.insert(order.end(), cells.begin(), cells.end());
        row = end;
    }
    HWND after = HWND_TOP;
    for (ControlState* c : order) {
        SetWindowPos(c->hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = c->hwnd;
    }
}

namespace {

void beginClosing() {
    if (!gWin || gWin->closing) return;
    gWin->closing = true;
    // The job stops at its next step; its pending calls return at once, and its message box
    // closes (again, should it open one while we wait).
    requestStop();
    endBusyNow();
    const ULONGLONG deadline = GetTickCount64() + kCloseWaitMs;
    while (workerRunning() && GetTickCount64() < deadline) {
        closeWorkerBoxes();
        waitForWorkers(20);
    }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == taskbarButtonCreatedMessage() && msg != 0) {
        taskbarButtonCreated();
        return 0;
    }
    if (msg == raiseRequestMessage() && msg != 0) {
        raiseSelf(hwnd);
        return kRaisedAnswer;
    }
    switch (msg) {
        case kRunOnUiMessage:
            // Nothing may leave through the system's frames: the failure goes back to the
            // worker.
            if (stopRequested()) return 0;
            return withMemory([&] {
                allocationPoint(AllocationSite::UiCall);
                (*reinterpret_cast<const std::function<void()>*>(lp))();
            })
                       ? 0
                       : kRanOutOfMemory;
        case WM_COMMAND:
            // Enter (the dialog keys' "OK") presses the focused button, as on Linux.
            if (LOWORD(wp) == IDOK && HIWORD(wp) == BN_CLICKED && lp == 0 && gWin) {
                ControlState* s = stateOfHwnd(GetFocus());
                if (s && s->def.kind == ControlKind::Button) SendMessageW(s->hwnd, BM_CLICK, 0, 0);
                return 0;
            }
            // Esc (the dialog keys' "Cancel") cancels the running job.
            if (LOWORD(wp) == IDCANCEL && HIWORD(wp) == BN_CLICKED && lp == 0) {
                cancelJob();
                return 0;
            }
            if (HIWORD(wp) == BN_CLICKED && gWin) {
                const int id = LOWORD(wp) - kFirstControlId + 1;
                // A handler does its own failing; memory that runs out past that stays here.
                if (ControlState* s = stateOf(id); s && id > 0 && s->def.clicked)
                    withMemory(s->def.clicked);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
            if (ControlState* s = stateOfHwnd(reinterpret_cast<HWND>(lp));
                s && s->brush && s->def.kind != ControlKind::Edit) {
                HDC dc = reinterpret_cast<HDC>(wp);
                SetBkColor(dc, colorRef(s->backColor));
                return reinterpret_cast<LRESULT>(s->brush);
            }
            break;
        case WM_ERASEBKGND:
            if (gWin && gWin->controls[0].brush) {
                RECT r;
                GetClientRect(hwnd, &r);
                FillRect(reinterpret_cast<HDC>(wp), &r, gWin->controls[0].brush);
                return 1;
            }
            break;
        case WM_CANCELMODE:
            // Sent before the window is disabled for a box, while its control still has the
            // focus that the disabling takes away.
            rememberFocus();
            break;
        case WM_ACTIVATE:
            // As a dialog does: the focus leaves with the window and comes back to its control.
            if (LOWORD(wp) == WA_INACTIVE) {
                rememberFocus();
            } else if (!HIWORD(wp)) {
                restoreFocus();
                return 0;
            }
            break;
        case WM_SETFOCUS:
            restoreFocus();
            return 0;
        case WM_ENABLE:
            // Enabled again while it stayed active (its box went): nothing else gives the
            // focus back to its control.
            if (wp && GetActiveWindow() == hwnd && (!GetFocus() || GetFocus() == hwnd))
                restoreFocus();
            break;
        case WM_TIMER:
            if (wp == kBusyTimerId) {
                busyTick();
                return 0;
            }
            break;
        case WM_SETCURSOR:
            if (setBusyPointer(reinterpret_cast<HWND>(wp), lp)) return TRUE;
            if (ControlState* s = stateOfHwnd(reinterpret_cast<HWND>(wp));
                s && s->def.handPointer && LOWORD(lp) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_CLOSE:
        case kCloseFromOutsideMessage:
            beginClosing();
            DestroyWindow(hwnd);
            return 0;
        case WM_DPICHANGED:
            // Moved to a monitor of another DPI: every place, size and font from the design
            // pixels again, in the rectangle the system suggests.
            changeDpi(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
        case kGetDpiScaledSizeMessage:
            // The size for the coming DPI, so that the client area is the design size scaled.
            return dpiScaledSize(static_cast<int>(wp), *reinterpret_cast<SIZE*>(lp));
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The session ends: the process may be ended as soon as this returns, so the close
            // runs to its end here.
            if (wp && closeOnSessionEnd() && gWin) {
                beginClosing();
                if (gWin->def.onAboutToDestroy) gWin->def.onAboutToDestroy();
                endProgram(0);
            }
            return 0;
        case WM_DESTROY:
            unmarkFolderHolder(hwnd);
            gMainHandle.store(nullptr);
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND makeControl(ControlState& c, int index, HWND parent) {
    const ControlDef& d = c.def;
    const wchar_t* cls = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex = 0;
    switch (d.kind) {
        case ControlKind::Label:
            cls = L"STATIC", style |= SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
            break;
        case ControlKind::Button:
            cls = L"BUTTON", style |= BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
            break;
        case ControlKind::Edit:
            cls = L"EDIT", style |= ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, ex = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Radio:
            // The two radio buttons are one group: the first opens it.
            cls = L"BUTTON", style |= BS_AUTORADIOBUTTON | (d.checked ? WS_TABSTOP : 0);
            if (index == 0 ||
                gWin->controls[static_cast<std::size_t>(index)].def.kind != ControlKind::Radio)
                style |= WS_GROUP;
            break;
        case ControlKind::Check:
            cls = L"BUTTON", style |= BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP;
            break;
        case ControlKind::List:
        case ControlKind::FileDialog:
            return nullptr;
    }
    HWND h = CreateWindowExW(ex, cls, toWide(d.caption).c_str(), style, scaled(d.left),
                             scaled(d.top), scaled(d.width), scaled(d.height), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)),
                             GetModuleHandleW(nullptr), nullptr);
    if (!h) return nullptr;
    SendMessageW(h, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fontFor(gWin->fonts, d.fontPixels, gWin->dpi)), FALSE);
    if (d.kind == ControlKind::Edit) SendMessageW(h, EM_SETLIMITTEXT, 0, 0);  // no 32K cut
    if (d.kind == ControlKind::Radio || d.kind == ControlKind::Check)
        SendMessageW(h, BM_SETCHECK, d.checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return h;
}

bool registerClass() {
    static bool done = false;
    if (done) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kClassName;
    done = RegisterClassExW(&wc) != 0;
    return done;
}

}  // namespace

HWND mainHandle() {
    return gMainHandle.load();
}

void requestCloseFromOutside() {
    if (HWND w = gMainHandle.load()) PostMessageW(w, kCloseFromOutsideMessage, 0, 0);
    closeWorkerBoxes();
}

bool closeRequestPending() {
    return gMainHandle.load() != nullptr;
}

// SendMessage of a private message to the main window, synchronous by design.
void runOnUi(const std::function<void()>& f) {
    if (onUiThread()) {
        f();
        return;
    }
    if (stopRequested()) return;
    if (HWND w = gMainHandle.load();
        w && SendMessageW(w, kRunOnUiMessage, 0, reinterpret_cast<LPARAM>(&f)) == kRanOutOfMemory)
        throw std::bad_alloc();
}

// No toolkit object on Windows: the program's name is not needed.
void initApplication(const char* /*programName*/) {
    static bool done = false;
    if (done) return;
    done = true;
    tuneAllocator();
    setUiThread();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
}

bool loadWindow(const WindowDef& def) {
    if (gWin || !registerClass()) return false;
    forgetChosenFolder();
    gWin = new WindowState;
    gWin->def = def;
    HDC screen = GetDC(nullptr);
    gWin->dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT r{0, 0, scaled(def.width), scaled(def.height)};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Centred on the work area, as on Linux; the design place when there is none.
    int x = scaled(def.left), y = scaled(def.top);
    if (area.right > area.left) {
        x = area.left + (area.right - area.left - w) / 2;
        y = area.top + (area.bottom - area.top - h) / 2;
    }
    HWND win = CreateWindowExW(0, kClassName, toWide(def.title).c_str(), style, x, y, w, h, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!win) {
        delete gWin;
        gWin = nullptr;
        return false;
    }
    gWin->window = win;
    gMainHandle.store(win);
    markFolderHolder(win);
    gWin->controls.resize(def.controls.size() + 1);
    gWin->controls[0].hwnd = win;
    gWin->controls[0].height = def.height;
    // The monitor it opened on may have another DPI than the system's (per-monitor DPI).
    if (const int dpi = windowDpi(win); dpi != gWin->dpi) {
        gWin->dpi = dpi;
        resizeClient(win, def.width, def.height);
    }
    loadIcons(win, gWin->dpi);

    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        ControlState& c = gWin->controls[i + 1];
        c.def = def.controls[i];
        c.top = c.def.top;
        c.height = c.def.height;
        c.hwnd = makeControl(c, static_cast<int>(i), win);
    }
    followScreenOrder();
    if (def.onCreated) def.onCreated();
    if (gWin) {
        ShowWindow(win, SW_SHOW);
        showFocusFromStart();
        UpdateWindow(win);
    }
    return true;
}

Control mainWindow() {
    return Control(0);
}

void runMessages() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab and the arrow keys move between the controls as in a dialog.
        if (gWin && gWin->window && IsDialogMessageW(gWin->window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void closeMainWindow() {
    if (gWin && gWin->window) SendMessageW(gWin->window, WM_CLOSE, 0, 0);
}

void destroyMainWindow() {
    if (!gWin) return;
    beginClosing();
    if (gWin->def.onAboutToDestroy) gWin->def.onAboutToDestroy();
    if (gWin->window && IsWindow(gWin->window)) {
        gMainHandle.store(nullptr);
        DestroyWindow(gWin->window);
        // The WM_QUIT that WM_DESTROY posted belongs to this window, not to a later one.
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    releaseFonts(gWin->fonts);
    for (ControlState& c : gWin->controls)
        if (c.brush) DeleteObject(c.brush);
    releaseTaskbar();
    if (gWin->bigIcon) DestroyIcon(gWin->bigIcon);
    if (gWin->smallIcon) DestroyIcon(gWin->smallIcon);
    delete gWin;
    gWin = nullptr;
}

}  // namespace runtime

// Windows, inside the runtime: the main window's state, shared by the window and the dialogs.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/event_pump.h"
#include "runtime/system/threads.h"
#include "runtime/window.h"
#include "runtime/window_platform.h"

namespace runtime {

struct ControlState : ControlBase {
    HWND hwnd = nullptr;  // none for list controls and the file dialog
    int top = 0;          // design pixels, as the program set them
    int height = 0;
    HBRUSH brush = nullptr;
};

// The fonts made for the window's DPI: the system's message font (the default of the controls
// that name none) and the Kai face by design height.
struct WindowFonts {
    HFONT message = nullptr;
    std::vector<std::pair<int, HFONT>> kai;
};

struct WindowState {
    HWND window = nullptr;
    WindowDef def;
    std::vector<ControlState> controls;  // index 0 is the window itself
    WindowFonts fonts;
    HICON bigIcon = nullptr, smallIcon = nullptr;
    int dpi = 96;  // of the monitor the window stands on
    bool closing = false;
    HWND focus = nullptr;  // the control that gets the focus back when the window is active again
    // While a job runs (beginBusy): the count it shows and the title to give back.
    const std::atomic<std::uint64_t>* busyCounter = nullptr;
    Text (*busyTitle)(std::uint64_t) = nullptr;
    std::uint64_t busyShown = 0;
    std::wstring ownTitle;
};

// Owned by the UI thread; workers reach the window only through runOnUi.
extern WindowState* gWin;

// On the UI thread: the state and handle of a control (null for none), design pixels scaled to
// the screen's DPI, 0xRRGGBB as a COLORREF, the window's client size, and the tab order
// brought back to screen order after a control moved.
ControlState* stateOf(int id);
HWND hwndOf(int id);
int scaled(int v);
COLORREF colorRef(int rgb);
void resizeClient(HWND window, int width, int height);
void followScreenOrder();

// The window at its monitor's DPI (dpi_win.cpp), on the UI thread: a window's DPI; the font of
// a control's design height (0: the default font) at a DPI, made when first asked for; the
// window's icons at a DPI's sizes; the window's size for a DPI, frame included, where the
// system can tell (Windows 10 1607 and later); and a move to a monitor of another DPI with the
// system's suggested window rectangle, every control placed and its font made again.
int windowDpi(HWND window);
HFONT fontFor(WindowFonts& fonts, int pixels, int dpi);
void releaseFonts(WindowFonts& fonts);
void loadIcons(HWND window, int dpi);
bool dpiScaledSize(int dpi, SIZE& size);
void changeDpi(int dpi, const RECT& suggested);

// A request from outside to end the program (close_requests_win.cpp): closes the main window
// as the user's close does, from any thread; pending while the window still stands.
void requestCloseFromOutside();
bool closeRequestPending();
// Whether the end of the session closes the window that way (closeWindowOnSignals ran).
bool closeOnSessionEnd();

// The window while a job runs (busy_win.cpp), on the UI thread: the timer's tick, the pointer
// over the window (true when it was set), the taskbar's message that its button is there, and
// the end of the busy time (the close calls it, too).
constexpr UINT_PTR kBusyTimerId = 1;
void busyTick();
bool setBusyPointer(HWND over, LPARAM hit);
UINT taskbarButtonCreatedMessage();
void taskbarButtonCreated();
void endBusyNow();
void releaseTaskbar();

// Keyboard focus (focus_win.cpp), on the UI thread: kept when the window goes inactive and
// given back when it is active again (to the next control of the Tab order when that one can
// no longer take it, to the first at start); the focus rectangle shown from the start; and a
// control that holds the focus and is disabled or hidden passes it on, as on Linux.
void rememberFocus();
void restoreFocus();
void showFocusFromStart();
bool holdsFocus(HWND control);
void passFocusOn(HWND control);
// The focus to this control, or the next one the way Tab goes when it cannot take it; while a
// box is up, the one given back when it goes.
void giveFocusTo(HWND control);

// The main window's handle, from any thread; null once it is closing.
HWND mainHandle();

// The copy that holds a snapshot folder (other_copy_win.cpp): its main window carries the
// folder's key, and a second copy's request to come forward arrives as this message.
void holdFolderKey(std::uint64_t key);
std::uint64_t folderKey(const Text& folder);
void markFolderHolder(HWND window);
void unmarkFolderHolder(HWND window);
UINT raiseRequestMessage();
// What the holder's window answers the request with, once it has come forward.
inline constexpr LRESULT kRaisedAnswer = 0x7B;
// False when the system refused to bring it to the front.
bool raiseSelf(HWND window);

// The worker threads' message boxes, closed when the window closes.
void noteWorkerBox(bool showing);
void closeWorkerBoxes();

}  // namespace runtime

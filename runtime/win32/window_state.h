// Windows, inside the runtime: the main window's state, shared by the window and the dialogs.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <vector>

#include "runtime/window.h"

namespace runtime {

struct ControlState {
    ControlDef def;
    HWND hwnd = nullptr;  // none for list controls and the file dialog
    int top = 0;          // design pixels, as the program set them
    int height = 0;
    int backColor = -1;  // 0xRRGGBB, -1: the system's
    HBRUSH brush = nullptr;
    Text fileName;  // file dialog
};

struct WindowState {
    HWND window = nullptr;
    WindowDef def;
    std::vector<ControlState> controls;  // index 0 is the window itself
    std::vector<HFONT> fonts;
    HFONT defaultFont = nullptr;
    HICON bigIcon = nullptr, smallIcon = nullptr;
    int dpi = 96;
    bool closing = false;
};

// Owned by the UI thread; workers reach the window only through runOnUi.
extern WindowState* gWin;

// Runs f on the UI thread and waits for it (SendMessage of a private message to the main
// window, synchronous by design). Once shutdown began, nothing runs for a worker.
void runOnUi(const std::function<void()>& f);

// A request from outside to end the program (close_requests_win.cpp): closes the main window
// as the user's close does, from any thread; pending while the window still stands.
void requestCloseFromOutside();
bool closeRequestPending();
// Whether the end of the session closes the window that way (closeWindowOnSignals ran).
bool closeOnSessionEnd();

// The worker threads' message boxes, closed when the window closes.
void noteWorkerBox(bool showing);
void closeWorkerBoxes();

}  // namespace runtime

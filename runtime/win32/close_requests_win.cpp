// Requests from outside to end the program, on Windows: the end of the session (log-off,
// shut-down) and, when a console is attached, its Ctrl+C, Ctrl+Break and close. Each closes the
// main window the way the user's close does, so the snapshot files are deleted and the program
// ends with code 0.
#include <windows.h>

#include <atomic>

#include "runtime/win32/window_state.h"
#include "runtime/window.h"

namespace runtime {
namespace {

std::atomic<bool> gOn{false};

BOOL WINAPI consoleRequest(DWORD kind) {
    if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT && kind != CTRL_CLOSE_EVENT) return FALSE;
    requestCloseFromOutside();
    // The handler's thread may end the process once this returns: wait for the close.
    for (int i = 0; i < 400 && closeRequestPending(); ++i)
        Sleep(10);
    return TRUE;
}

}  // namespace

void closeWindowOnSignals() {
    if (gOn.exchange(true)) return;
    SetConsoleCtrlHandler(consoleRequest, TRUE);
}

bool closeOnSessionEnd() {
    return gOn.load();
}

}  // namespace runtime

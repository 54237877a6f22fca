#include <windows.h>

#include <atomic>

#include "runtime/event_pump.h"
#include "runtime/win32/ui_thread.h"
#include "runtime/win32/window_state.h"

namespace runtime {
namespace {
std::atomic<DWORD> gUiThread{0};
}

void setUiThread() {
    gUiThread.store(GetCurrentThreadId());
}

bool onUiThread() {
    const DWORD ui = gUiThread.load();
    // Until setUiThread has run the id is 0, which no thread has, and every thread passes.
    return ui == 0 || ui == GetCurrentThreadId();
}

void pumpEvents(int milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        MSG msg;
        // Sent messages (a worker's control call) are delivered inside PeekMessage.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            // Keys as the message loop takes them: Tab, Enter and Esc are the dialog keys.
            if (HWND main = mainHandle(); main && IsDialogMessageW(main, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

}  // namespace runtime

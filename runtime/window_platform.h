// Inside the runtime: what the window's portable part (window.cpp) needs of each platform's
// window, and the hand-over of a call to the UI thread that both build their operations on.
#pragma once

#include <functional>
#include <type_traits>

#include "runtime/dialog_start.h"
#include "runtime/event_pump.h"
#include "runtime/system/threads.h"
#include "runtime/text/text.h"
#include "runtime/window.h"

namespace runtime {

// What every platform keeps of a control beside its own object for it; the platform's record
// of a control starts with it.
struct ControlBase {
    ControlDef def;
    int backColor = -1;  // 0xRRGGBB as the program set it, -1: the system's
    Text fileName;       // file dialog
};

// On the UI thread: the record of control `id` (0: the window), null when there is no window or
// no such control.
ControlBase* controlOf(int id);

// Runs f on the UI thread and waits for it; on the UI thread it runs at once. From a worker
// once shutdown began, f does not run. std::bad_alloc when f ran out of memory there.
void runOnUi(const std::function<void()>& f);

// Runs f on the UI thread and gives its result; from a worker once shutdown began, nothing
// runs and the result is the type's empty value.
template <typename F>
auto onUi(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (onUiThread()) return f();
    if (stopRequested()) return R();
    if constexpr (std::is_void_v<R>) {
        runOnUi([&] { f(); });
    } else {
        R r{};
        runOnUi([&] { r = f(); });
        return r;
    }
}

// The platform's own message loop, on the UI thread: delivers events until the main window is
// gone.
void runMessages();

// The platform's own boxes and dialogs, used when no test hook stands in for the user: a message
// box, from any thread; the folder browser opened at `startFolder`, the chosen path or "";
// the file dialog `def` opened as `start` says, true with the chosen path in `chosen` for a
// choice.
// The box gives its answer (kAnswerOk, kAnswerYes, kAnswerNo); anything else counts as the
// box ended from outside.
int showMessageBox(const Text& text, int style, const Text& title);
Text runFolderBrowser(const Text& title, const Text& startFolder);
bool runFileDialog(const ControlDef& def, const DialogStart& start, Text& chosen);

}  // namespace runtime

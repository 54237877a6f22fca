// The window's operations that are the same on every platform: the properties the runtime keeps
// itself, the frame of the message loop, and the test hook's place in the boxes and dialogs.
#include "runtime/window.h"

#include "runtime/dialog_start.h"
#include "runtime/files.h"
#include "runtime/test_hook.h"
#include "runtime/text/path_rules.h"
#include "runtime/window_platform.h"

namespace runtime {

// Gives -1 both when the control has no record and when no colour was set; a worker that calls
// once shutdown has begun gets 0 from onUi instead.
int Control::backColor() const {
    return onUi([id = id_]() -> int {
        const ControlBase* c = controlOf(id);
        return c ? c->backColor : -1;
    });
}

Text Control::fileName() const {
    return onUi([id = id_]() -> Text {
        const ControlBase* c = controlOf(id);
        return c ? c->fileName : Text();
    });
}

void Control::setFileName(const Text& name) const {
    // Capturing `name` by reference is sound because onUi returns only after the lambda has run or
    // been dropped.
    onUi([id = id_, &name] {
        if (ControlBase* c = controlOf(id)) c->fileName = name;
    });
}

int messageLoop() {
    if (!controlOf(0)) return 0;
    runMessages();
    destroyMainWindow();
    return 0;
}

int messageBox(const Text& text, int style, const Text& title) {
    // The answer that stands for a box nobody answered: No for the question, OK for every other
    // style.
    const int ended = style == kYesNoDefaultNo ? kAnswerNo : kAnswerOk;
    if (TestHook* hook = testHook()) {
        // A closing window's worker shows nothing more, to the hook neither.
        if (!stopRequested() || onUiThread()) return hook->messageBox(text, style, title);
        return ended;
    }
    const int answer = showMessageBox(text, style, title);
    // Any other value means the box was ended from outside: a 2 from a kYesNoDefaultNo box becomes
    // 7, kAnswerNo.
    return answer == kAnswerOk || answer == kAnswerYes || answer == kAnswerNo ? answer : ended;
}

Text folderBrowser(const Text& title, const Text& field) {
    const DialogStart start =
        folderBrowserStart(nativeRules(), field, lastChosenFolder(), folderExists);
    TestHook* hook = testHook();
    Text chosen =
        hook ? hook->folderBrowser(title, start.folder) : runFolderBrowser(title, start.folder);
    noteChosenFolder(chosen);
    return chosen;
}

bool showFileDialog(Control dialog) {
    ControlDef def;
    // Copies the definition on the UI thread, so the dialog below works from `def` and not from
    // the live record. A worker during shutdown gets false here, as for an unknown control.
    const bool known = onUi([&def, id = dialog.id()] {
        const ControlBase* c = controlOf(id);
        if (c) def = c->def;
        return c != nullptr;
    });
    if (!known) return false;
    const PathRules& rules = nativeRules();
    const DialogStart start =
        fileDialogStart(rules, dialog.fileName(), lastChosenFolder(), folderExists);
    Text chosen;
    TestHook* hook = testHook();
    const bool accepted =
        hook ? hook->fileDialog(start, chosen) : runFileDialog(def, start, chosen);
    if (!accepted || chosen.empty()) return false;
    // Completes the name before it is noted and stored, so both get the same path.
    chosen = withDefaultExtension(rules, chosen, def.filter, def.extension);
    noteChosenFile(rules, chosen);
    dialog.setFileName(chosen);
    return true;
}

}  // namespace runtime

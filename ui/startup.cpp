#include "ui/startup.h"

#include "engine/work_state.h"
#include "resources/embedded.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "runtime/skin.h"
#include "runtime/snapshot_folder.h"
#include "runtime/window.h"
#include "ui/control_table.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace {
constexpr const char* kSkinFile = "pf.skn";
// Set when start-up has run, so runDir names the snapshot folder. Its text cannot tell: an
// executable directly in the root folder "/" has the empty runDir.
bool gStartedUp = false;
}  // namespace

int programStart() {
    // A termination signal ends the program as the user's close does, snapshot files deleted.
    runtime::closeWindowOnSignals();
    // The snapshot files live in the executable's folder (or, for an installed copy, in the
    // user's own), so two copies started from it would overwrite and delete each other's
    // snapshots: the second one says so and ends.
    if (!runtime::claimFolder(runtime::snapshotFolder())) {
        runtime::messageBox(texts().alreadyRunning, runtime::kOkNoIcon, texts().titleFolder);
        return 0;
    }
    workState.sectionNames.clear();
    runtime::registerExitRoutine(exitCleanup);
    runtime::loadWindow(mainWindowDef());
    runtime::messageLoop();
    runtime::endProgram(0);
}

void startUp() {
    gStartedUp = false;
    if (!runtime::writeBytes(kSkinFile, kSkinBytes, kSkinSize)) {
        runtime::messageBox(texts().skinWriteFailed, runtime::kOkNoIcon, texts().titleFolder);
        runtime::endProgram(0);
    }
    runtime::loadSkin(kSkinFile);
    const int colour = runtime::skinColor();
    for (Control c : {mainWindowControl, 单选框1, 单选框2, 标签1, 标签2, 标签3, 选择框1})
        c.setBackColor(colour);
    applySnapshotLayout();
    workState.runDir = runtime::snapshotFolder();
    gStartedUp = true;
}

void deleteSnapshotFiles() {
    // Before start-up finished runDir is not yet set and the names would point elsewhere.
    if (!gStartedUp) return;
    runtime::deleteFile(snapshot1Path());
    runtime::deleteFile(snapshot2Path());
    runtime::deleteFile(indexPath());
}

void exitCleanup() {
    WorkState& ws = workState;
    for (runtime::Text* t : {&ws.snapshotFile, &ws.runDir, &ws.dirPrefix, &ws.foundName,
                             &ws.currentEntry, &ws.rootFolder}) {
        t->clear();
        t->shrink_to_fit();
    }
    ws.sectionNames = runtime::TextArray();
}

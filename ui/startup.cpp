#include "ui/startup.h"

#include <iterator>

#include "engine/work_state.h"
#include "resources/embedded.h"
#include "runtime/files.h"
#include "runtime/profile/profile.h"
#include "runtime/program.h"
#include "runtime/skin.h"
#include "runtime/snapshot_folder.h"
#include "runtime/system/file_io.h"
#include "runtime/text/path_rules.h"
#include "runtime/window.h"
#include "ui/control_table.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace ui {

using engine::indexPath;
using engine::kSnapshotFileNames;
using engine::snapshot1Path;
using engine::snapshot2Path;
using engine::WorkState;
using engine::workState;

namespace {
constexpr const char* kSkinFile = "pf.skn";
// Set when start-up has run, so runDir names the snapshot folder. Its text cannot tell: an
// executable directly in the root folder "/" has the empty runDir.
bool gStartedUp = false;

runtime::Text inFolder(const runtime::Text& folder, const char* name) {
    return folder + runtime::nativeRules().separator + name;
}

// What a copy of the program may have in its snapshot folder; one that died left them there.
runtime::OwnFiles ownFiles(const runtime::Text& folder) {
    runtime::OwnFiles own;
    own.folder = folder;
    own.files.assign(std::begin(kSnapshotFileNames), std::end(kSnapshotFileNames));
    own.written = {kSkinFile};
    return own;
}

// The skin goes to the current directory for a portable copy, as it always has; where that
// cannot take it, and always for an installed copy, into the snapshot folder, which is the
// user's own (on Windows the installed program's folder itself, whatever folder a shortcut
// starts it in); without a snapshot folder, to the current directory alone. The name it was
// written under, or "" when it could be written nowhere.
runtime::Text writeSkin(const runtime::Text& snapshotFolder, bool folderUsable) {
    const runtime::Text here(kSkinFile);
    runtime::Text beside = folderUsable ? inFolder(snapshotFolder, kSkinFile) : here;
    const bool portable = snapshotFolder == runtime::runDirectory() && !runtime::installedCopy();
    const runtime::Text& first = portable ? here : beside;
    if (runtime::writeBytes(first, kSkinBytes, kSkinSize)) return first;
    if (beside != first && runtime::writeBytes(beside, kSkinBytes, kSkinSize)) return beside;
    return runtime::Text();
}

// "无法使用快照文件夹：<folder>（<reason>）".
runtime::Text folderProblemText(const runtime::Text& folder, runtime::FolderProblem problem) {
    const Texts& t = texts();
    using runtime::FolderProblem;
    const runtime::Text* reason = &t.folderOther;
    switch (problem) {
        case FolderProblem::NoCacheFolder:
            reason = &t.folderNoCache;
            break;
        case FolderProblem::NoRight:
            reason = &t.folderNoRight;
            break;
        case FolderProblem::ReadOnly:
            reason = &t.folderReadOnly;
            break;
        case FolderProblem::NotFolder:
            reason = &t.reasonNotFolder;
            break;
        case FolderProblem::Link:
            reason = &t.folderLink;
            break;
        case FolderProblem::NotOwn:
            reason = &t.folderNotOwn;
            break;
        case FolderProblem::Full:
            reason = &t.folderFull;
            break;
        case FolderProblem::None:
        case FolderProblem::Other:
            break;
    }
    return folderMessage(t.folderUnusable, folder, *reason);
}

}  // namespace

int programStart() {
    // A termination signal ends the program as the user's close does, snapshot files deleted.
    runtime::closeWindowOnSignals();
    // The snapshot files live in the executable's folder (or, for an installed copy, in the
    // user's own), so two copies started from it would overwrite and delete each other's
    // snapshots: the second one brings the first window forward and ends. A box asking to
    // close a window could cost the user the snapshot it holds: one is shown only when the first
    // copy does not come forward.
    const runtime::Text folder = runtime::snapshotFolder();
    if (!runtime::claimFolder(folder)) {
        switch (runtime::raiseFolderHolder(folder)) {
            case runtime::RaiseAnswer::Raised:
                break;
            case runtime::RaiseAnswer::Attention:
                runtime::messageBox(texts().runningAsksAttention, runtime::kOkNoIcon,
                                    texts().titleFolder);
                break;
            case runtime::RaiseAnswer::NoAnswer:
                runtime::messageBox(texts().alreadyRunning, runtime::kOkNoIcon,
                                    texts().titleFolder);
                break;
        }
        return 0;
    }
    // Held by no running copy now: snapshot files found here are a dead copy's, which a
    // comparison must not trust.
    const runtime::OwnFiles own = ownFiles(folder);
    runtime::removeLeftovers(own);
    runtime::removeOnLostDisplay(own);
    workState.sectionNames.clear();
    runtime::registerExitRoutine(exitCleanup);
    runtime::loadWindow(mainWindowDef());
    runtime::messageLoop();
    runtime::endProgram(0);
}

void startUp() {
    gStartedUp = false;
    runtime::FolderProblem problem = runtime::FolderProblem::None;
    const runtime::Text folder = runtime::snapshotFolder(&problem);
    // From here on the snapshot files are made relative to the folder as it is now, checked to
    // be the user's own.
    if (problem == runtime::FolderProblem::None && !runtime::holdOwnFolder(folder))
        problem = runtime::FolderProblem::NotOwn;
    workState.folderProblem = problem == runtime::FolderProblem::None
                                  ? runtime::Text()
                                  : folderProblemText(folder, problem);
    const runtime::Text skin = writeSkin(folder, workState.folderProblem.empty());
    if (skin.empty()) {
        runtime::messageBox(texts().skinWriteFailed, runtime::kOkNoIcon, texts().titleFolder);
        runtime::endProgram(0);
    }
    runtime::loadSkin(skin);
    const int colour = runtime::skinColor();
    for (Control c : {mainWindowControl, 单选框1, 单选框2, 标签1, 标签2, 标签3, 选择框1})
        c.setBackColor(colour);
    applySnapshotLayout();
    workState.runDir = folder;
    gStartedUp = true;
    // Said once, at the start; the snapshot buttons say it again instead of failing to write.
    if (!workState.folderProblem.empty())
        runtime::messageBox(workState.folderProblem, runtime::kOkNoIcon, texts().titleCompare);
}

void deleteSnapshotFiles() {
    // Before start-up finished runDir is not yet set and the names would point elsewhere.
    if (!gStartedUp) return;
    runtime::profileDelete(snapshot1Path());
    runtime::profileDelete(snapshot2Path());
    runtime::profileDelete(indexPath());
    // A pass that the close gave up waiting for may still hold temporary files of them; since
    // the stop none can be made or renamed into place, so what is there now is all there is.
    runtime::removeLeftovers(ownFiles(workState.runDir));
}

void exitCleanup() {
    WorkState& ws = workState;
    for (runtime::Text* t : {&ws.snapshotFile, &ws.runDir, &ws.dirPrefix, &ws.foundName,
                             &ws.currentEntry, &ws.rootFolder}) {
        t->clear();
        t->shrink_to_fit();
    }
    ws.sectionNames.clear();
}

}  // namespace ui

#include "engine/passes.h"

#include "engine/folder_walk.h"
#include "engine/reports.h"
#include "engine/snapshot_files.h"
#include "engine/work_state.h"
#include "runtime/finder.h"
#include "runtime/threads.h"
#include "runtime/window.h"
#include "ui/main_window.h"
#include "ui/texts.h"

using runtime::Text;

namespace {

Text folderText() {
    return 目标编辑框.text();
}
Text rootFolderText() {
    return workState.rootFolder;
}

void emptyWorkLists() {
    列表框1.clear();
    列表框2.clear();
}

void snapshotFailed() {
    runtime::messageBox(texts().snapshotWriteFailed, runtime::kOkNoIcon, texts().titleCompare);
}

// The end of a two-folder job whose snapshot could not be written.
void twoFolderFailed() {
    if (runtime::stopRequested()) return;
    snapshotFailed();
    if (!runtime::stopRequested()) enableSet(twoFolderModeInputs);
}

}  // namespace

void snapshotWorkerDeep() {
    runtime::Finder finder;
    finder.setReadAhead(true, true);
    formRootPrefix(folderText());
    disableInputs();
    emptyWorkLists();
    walkDirectories(finder, folderText);
    collectFilesDeep(finder, EntryForm::FullPath);
    const bool ok = writeSnapshot(true);
    if (runtime::stopRequested()) return;
    // On purpose unlike the flat worker: buttons first, then "已完成..." titled for comparing.
    enableSet(snapshotButtons);
    if (ok)
        runtime::messageBox(texts().doneDots, runtime::kOkNoIcon, texts().titleCompare);
    else
        snapshotFailed();
    finder.close();
}

void snapshotWorkerFlat() {
    runtime::Finder finder;
    finder.setReadAhead(true, true);
    formRootPrefix(folderText());
    disableInputs();
    emptyWorkLists();
    collectFilesFlat(finder, EntryForm::FullPath);
    const bool ok = writeSnapshot(true);
    if (runtime::stopRequested()) return;
    // On purpose unlike the deep worker: "已完成！" titled for folders first, then the buttons.
    if (ok)
        runtime::messageBox(texts().done, runtime::kOkNoIcon, texts().titleFolder);
    else
        snapshotFailed();
    if (runtime::stopRequested()) return;
    enableSet(snapshotButtons);
    finder.close();
}

void twoFolderWorkerDeep() {
    runtime::Finder finder;
    finder.setReadAhead(true, false);
    formRootPrefix(workState.rootFolder);
    emptyWorkLists();
    walkDirectories(finder, rootFolderText);
    collectFilesDeep(finder, EntryForm::RelativePath);
    if (!writeSnapshot(false)) {
        twoFolderFailed();
        return;
    }
    if (passWritesSnapshot1()) {
        workState.snapshotFile = snapshot2Path();
        workState.rootFolder = 目标编辑框1.text();
        if (runtime::stopRequested()) return;
        twoFolderWorkerDeep();
    } else {
        twoFolderReport();
    }
    finder.close();
}

namespace {

// One flat pass of a two-folder job over rootFolder, bare names, no time items.
bool flatPass(runtime::Finder& finder) {
    formRootPrefix(workState.rootFolder);
    emptyWorkLists();
    collectFilesFlat(finder, EntryForm::BareName);
    return writeSnapshot(false);
}

}  // namespace

void twoFolderWorkerFlat() {
    runtime::Finder finder;
    if (!flatPass(finder)) {  // pass A: snapshot 1 and the index file
        twoFolderFailed();
        return;
    }
    workState.snapshotFile = snapshot2Path();
    workState.rootFolder = 目标编辑框1.text();
    if (runtime::stopRequested()) return;
    if (!flatPass(finder)) {  // pass B: snapshot 2
        twoFolderFailed();
        return;
    }
    twoFolderReport();
    finder.close();
}

void snapshotWorkerDeepEntry() {
    snapshotWorkerDeep();
}
void snapshotWorkerFlatEntry() {
    snapshotWorkerFlat();
}
void twoFolderWorkerDeepEntry() {
    twoFolderWorkerDeep();
}
void twoFolderWorkerFlatEntry() {
    twoFolderWorkerFlat();
}

#include "engine/passes.h"

#include <new>
#include <stdexcept>

#include "engine/folder_walk.h"
#include "engine/progress.h"
#include "engine/reports.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/profile/profile.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/text/path_rules.h"
#include "runtime/walk/finder.h"
#include "runtime/window.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace engine {

using runtime::Text;
using ui::disableInputs;
using ui::enableSet;
using ui::snapshotButtons;
using ui::snapshotModeInputs;
using ui::Texts;
using ui::texts;
using ui::twoFolderModeInputs;
using ui::列表框1;
using ui::列表框2;
using ui::目标编辑框;
using ui::目标编辑框1;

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

const Text& reasonText(runtime::FolderError reason) {
    const Texts& t = texts();
    using runtime::FolderError;
    switch (reason) {
        case FolderError::Missing:
            return t.reasonMissing;
        case FolderError::NotFolder:
            return t.reasonNotFolder;
        case FolderError::Denied:
            return t.reasonDenied;
        case FolderError::TooManyOpen:
            return t.reasonTooManyOpen;
        case FolderError::NoMemory:
            return t.reasonNoMemory;
        case FolderError::PathTooLong:
            return t.reasonPathTooLong;
        case FolderError::Network:
            return t.reasonNetwork;
        case FolderError::None:
        case FolderError::Device:
            break;
    }
    return t.reasonDevice;
}

// "读取文件夹失败：<folder>（<reason>），快照未保存！", the folder as a path (a drive root
// keeps its separator).
Text readFailedText() {
    const Texts& t = texts();
    const runtime::FolderFailure& f = workState.readFailure;
    std::string_view folder(f.folder);
    const runtime::PathRules& rules = runtime::nativeRules();
    while (folder.size() > 1 && folder.back() == rules.separator && !rules.isDriveRoot(folder))
        folder.remove_suffix(1);
    return ui::folderMessage(t.readFailedHead, folder, reasonText(f.reason), t.readFailedTail);
}

// A pass that kept no snapshot says why: a folder it could not read, or a file it could not
// write.
void passFailed(PassOutcome outcome) {
    const Texts& t = texts();
    runtime::messageBox(
        outcome == PassOutcome::WalkFailed ? readFailedText() : t.snapshotWriteFailed,
        runtime::kOkNoIcon, t.titleCompare);
}

// The walk and the writing of one pass. Out of memory anywhere in them (on this thread, or on
// one that serves the pass and hands it the failure), what the pass made goes: its file(s), as
// after a write that failed, and the entries, whose memory the next job may need. Snapshot
// files of other passes stay as they are.
template <typename Pass>
PassOutcome guardedPass(runtime::Finder& finder, Pass&& pass) {
    try {
        return pass();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    finder.close();
    emptyWorkLists();
    runtime::withMemory(dropPassFiles);
    return PassOutcome::WriteFailed;
}

// The job ends: closed (nothing more to say), or cancelled (its worker's end undoes it).
bool jobEnded() {
    return runtime::stopRequested() || runtime::settleJob();
}

// The end of a two-folder job whose pass kept no snapshot.
void twoFolderFailed(PassOutcome outcome) {
    // A cancelled job keeps its count until its worker's end has undone it.
    if (jobEnded()) return;
    endJobProgress();
    passFailed(outcome);
    if (!runtime::stopRequested()) enableSet(twoFolderModeInputs);
}

// After pass A: snapshot 2 and folder B for pass B. False when the job ends here: stopped, or
// out of memory, which fails pass B before it starts.
bool switchToFolderB() {
    if (!runtime::withMemory([] {
            workState.snapshotFile = snapshot2Path();
            workState.rootFolder = 目标编辑框1.text();
        })) {
        twoFolderFailed(PassOutcome::WriteFailed);
        return false;
    }
    return !runtime::jobStopping();
}

}  // namespace

void snapshotWorkerDeep() {
    runtime::Finder finder;
    const PassOutcome outcome = guardedPass(finder, [&] {
        finder.setReadAhead(true, true);
        formRootPrefix(folderText());
        disableInputs();
        boundWalk(finder);
        emptyWorkLists();
        SnapshotStream stream(finder, EntryForm::FullPath, true);
        walkDirectories(finder, folderText, &stream);
        collectFilesDeep(stream);
        return recordPass(finder, stream);
    });
    // A cancelled job keeps its count until its worker's end has undone it.
    if (jobEnded()) return;
    endJobProgress();
    // Before the box: the window waits from here on.
    runtime::withMemory(releaseJobMemory);
    // On purpose unlike the flat worker: buttons first, then "已完成..." titled for comparing.
    // A pass that kept nothing gives back the folder too, to be corrected.
    if (outcome == PassOutcome::Written) {
        enableSet(snapshotButtons);
        runtime::messageBox(texts().doneDots, runtime::kOkNoIcon, texts().titleCompare);
    } else {
        enableSet(snapshotModeInputs);
        passFailed(outcome);
    }
    finder.close();
}

void snapshotWorkerFlat() {
    runtime::Finder finder;
    const PassOutcome outcome = guardedPass(finder, [&] {
        finder.setReadAhead(true, true);
        formRootPrefix(folderText());
        disableInputs();
        boundWalk(finder);
        emptyWorkLists();
        SnapshotStream stream(finder, EntryForm::FullPath, true);
        collectFilesFlat(finder, stream);
        return recordPass(finder, stream);
    });
    // A cancelled job keeps its count until its worker's end has undone it.
    if (jobEnded()) return;
    endJobProgress();
    runtime::withMemory(releaseJobMemory);
    // On purpose unlike the deep worker: "已完成！" titled for folders first, then the buttons.
    if (outcome == PassOutcome::Written)
        runtime::messageBox(texts().done, runtime::kOkNoIcon, texts().titleFolder);
    else
        passFailed(outcome);
    if (runtime::stopRequested()) return;
    if (outcome == PassOutcome::Written)
        enableSet(snapshotButtons);
    else
        enableSet(snapshotModeInputs);
    finder.close();
}

namespace {

// One deep pass of a two-folder job over rootFolder, relative paths, no time items.
PassOutcome deepPass(runtime::Finder& finder) {
    return guardedPass(finder, [&] {
        finder.setReadAhead(true, false);
        formRootPrefix(workState.rootFolder);
        boundWalk(finder);
        emptyWorkLists();
        SnapshotStream stream(finder, EntryForm::RelativePath, false);
        walkDirectories(finder, rootFolderText, &stream);
        collectFilesDeep(stream);
        return recordPass(finder, stream);
    });
}

}  // namespace

void twoFolderWorkerDeep() {
    runtime::Finder finder;
    if (const PassOutcome outcome = deepPass(finder); outcome != PassOutcome::Written) {
        twoFolderFailed(outcome);
        return;
    }
    if (passWritesSnapshot1()) {
        if (!switchToFolderB()) return;
        twoFolderWorkerDeep();
    } else {
        twoFolderReport();
    }
    finder.close();
}

namespace {

// One flat pass of a two-folder job over rootFolder, bare names, no time items.
PassOutcome flatPass(runtime::Finder& finder) {
    return guardedPass(finder, [&] {
        formRootPrefix(workState.rootFolder);
        boundWalk(finder);
        emptyWorkLists();
        SnapshotStream stream(finder, EntryForm::BareName, false);
        collectFilesFlat(finder, stream);
        return recordPass(finder, stream);
    });
}

}  // namespace

void twoFolderWorkerFlat() {
    runtime::Finder finder;
    // Pass A: snapshot 1 and the index file.
    if (const PassOutcome outcome = flatPass(finder); outcome != PassOutcome::Written) {
        twoFolderFailed(outcome);
        return;
    }
    if (!switchToFolderB()) return;
    // Pass B: snapshot 2.
    if (const PassOutcome outcome = flatPass(finder); outcome != PassOutcome::Written) {
        twoFolderFailed(outcome);
        return;
    }
    twoFolderReport();
    finder.close();
}

// The job shows its count from its first step; the worker ends that before its last message,
// and a stopped one when it returns.
//
// Memory that runs out past the passes' own handling (the count's start, a message) still ends
// the job as a failed pass: the window gets back the inputs the job would have given back.
namespace {

// What a cancelled job made goes: a snapshot pass's file (and index file), or all three files
// of a two-folder job; snapshots of earlier passes stay.
void dropCancelledFiles(bool twoFolders) {
    emptyWorkLists();
    if (!twoFolders) {
        dropPassFiles();
        return;
    }
    workState.origin1 = workState.origin2 = SnapshotOrigin{};
    runtime::profileDelete(snapshot1Path());
    runtime::profileDelete(snapshot2Path());
    runtime::profileDelete(indexPath());
}

template <typename Set>
void guardedJob(void (*worker)(), const Set& giveBack, bool twoFolders) {
    const bool ran = runtime::withMemory([&] {
        JobProgress job;
        worker();
        // Undone before the title comes back: once it is the window's own, the job is over.
        if (!runtime::stopRequested() && runtime::settleJob()) {
            dropCancelledFiles(twoFolders);
            enableSet(giveBack);
        }
    });
    if (!ran) {
        // The pass under way when memory ran out kept nothing, whatever its file held before.
        runtime::withMemory(dropPassFiles);
        endJobProgress();
    }
    if (runtime::stopRequested()) return;
    runtime::withMemory([&] {
        if (!ran) {
            if (runtime::settleJob()) {
                dropCancelledFiles(twoFolders);
                enableSet(giveBack);
            } else {
                enableSet(giveBack);
                passFailed(PassOutcome::WriteFailed);
            }
        }
        // After the job's last box: Enter repeats the job, Tab goes on from its button.
        workState.jobButton.focus();
    });
    // However the job ended, the window waits with little of it.
    runtime::withMemory(releaseJobMemory);
}

}  // namespace

void snapshotWorkerDeepEntry() {
    guardedJob(snapshotWorkerDeep, snapshotModeInputs, false);
}
void snapshotWorkerFlatEntry() {
    guardedJob(snapshotWorkerFlat, snapshotModeInputs, false);
}
void twoFolderWorkerDeepEntry() {
    guardedJob(twoFolderWorkerDeep, twoFolderModeInputs, true);
}
void twoFolderWorkerFlatEntry() {
    guardedJob(twoFolderWorkerFlat, twoFolderModeInputs, true);
}

}  // namespace engine

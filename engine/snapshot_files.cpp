#include "engine/snapshot_files.h"

#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/files.h"
#include "runtime/profile/profile.h"
#include "runtime/system/memory_tuning.h"
#include "ui/main_window.h"

namespace engine {

bool writeSnapshot(SnapshotStream& stream) {
    return stream.write();
}

PassOutcome recordPass(const runtime::Finder& finder, SnapshotStream& stream) {
    // Whatever the file held before is not what it holds from here on.
    SnapshotOrigin& origin = passOrigin();
    origin = SnapshotOrigin{};
    if (!finder.failed() && !stream.failed()) {
        stream.recordUnread(finder.unread());
        if (!writeSnapshot(stream)) return PassOutcome::WriteFailed;
        origin = stream.origin();
        return PassOutcome::Written;
    }
    workState.readFailure = finder.failed() ? finder.failure() : stream.failure();
    stream.abandon();
    dropPassFiles();
    return PassOutcome::WalkFailed;
}

void releaseJobMemory() {
    runtime::profileForget(snapshot1Path());
    runtime::profileForget(snapshot2Path());
    runtime::profileForget(indexPath());
    // After a two-folder job work list 1 holds the index names the job read: packed once.
    ui::列表框1.packWith(workState.sectionNames);
    ui::列表框2.pack();
    runtime::releaseFreedMemory();
}

void dropPassFiles() {
    const bool first = passWritesSnapshot1();
    passOrigin() = SnapshotOrigin{};
    runtime::profileDelete(workState.snapshotFile);
    if (first) runtime::profileDelete(indexPath());
}

}  // namespace engine

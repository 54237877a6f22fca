/*
 * Ends a pass in one of two ways: the stream's draft is committed, or the draft and the files it
 * was meant for are removed.
 */
#include "engine/snapshot_files.h"

#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/files.h"
#include "runtime/profile/profile.h"

namespace engine {

bool writeSnapshot(SnapshotStream& stream) {
    return stream.write();
}

PassOutcome recordPass(const runtime::Finder& finder, SnapshotStream& stream) {
    if (!finder.failed() && !stream.failed())
        return writeSnapshot(stream) ? PassOutcome::Written : PassOutcome::WriteFailed;
    stream.abandon();
    runtime::profileDelete(workState.snapshotFile);
    // A failed pass for snapshot 2 leaves the index file alone, since it belongs to snapshot 1.
    if (passWritesSnapshot1()) runtime::profileDelete(indexPath());
    return PassOutcome::WalkFailed;
}

}  // namespace engine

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

void dropPassFiles() {
    const bool first = passWritesSnapshot1();
    passOrigin() = SnapshotOrigin{};
    runtime::profileDelete(workState.snapshotFile);
    if (first) runtime::profileDelete(indexPath());
}

}  // namespace engine

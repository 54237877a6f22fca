#include "engine/snapshot_files.h"

#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/files.h"
#include "runtime/profile.h"
#include "runtime/threads.h"
#include "ui/main_window.h"

bool writeSnapshot(bool withTime, SnapshotStream* stream) {
    if (stream && stream->active()) return stream->write();
    WorkState& ws = workState;
    const runtime::Text& key = timeKey();
    // snapshotFile does not change during the pass, so the test is made once.
    const bool first = passWritesSnapshot1();
    const runtime::Text index = indexPath();
    runtime::deleteFile(ws.snapshotFile);
    if (first) runtime::deleteFile(index);

    const int bound = 列表框1.count();
    for (ws.itemIndex = 1; ws.itemIndex <= bound; ++ws.itemIndex) {
        if (runtime::stopRequested()) break;
        ws.currentEntry.assign(列表框1.items().view(ws.itemIndex - 1));
        runtime::profileWrite(ws.snapshotFile, ws.currentEntry, kMarkerKey, kMarkerValue);
        if (withTime) {
            runtime::profileWrite(
                ws.snapshotFile, ws.currentEntry, key,
                runtime::dateTimeText(runtime::modificationTime(ws.currentEntry)));
        }
        if (first) runtime::profileWrite(index, ws.currentEntry, kIndexKey, kIndexValue);
    }

    bool ok = !runtime::stopRequested() &&
              runtime::profileFlush(ws.snapshotFile, first ? index : runtime::Text());
    if (!ok) {
        // A snapshot that is not whole must not be compared.
        runtime::deleteFile(ws.snapshotFile);
        if (first) runtime::deleteFile(index);
    }
    return ok;
}

PassOutcome recordPass(const runtime::Finder& finder, bool withTime, SnapshotStream* stream) {
    if (!finder.failed() && !(stream && stream->failed()))
        return writeSnapshot(withTime, stream) ? PassOutcome::Written : PassOutcome::WriteFailed;
    if (stream) stream->abandon();
    runtime::deleteFile(workState.snapshotFile);
    if (passWritesSnapshot1()) runtime::deleteFile(indexPath());
    return PassOutcome::WalkFailed;
}

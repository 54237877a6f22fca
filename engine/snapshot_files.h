// The writing phase of a pass: records the entries of work list 1 into the snapshot file
// named by snapshotFile (and, for snapshot 1, the index file).
#pragma once

#include "engine/snapshot_format.h"
#include "runtime/walk/finder.h"

namespace engine {

// Puts the pass's files on disk: the stream's draft, which holds per entry the marker, the
// time item (with times) and the index item, in that order, in place of what the files held.
// Leaves itemIndex one past the entries and currentEntry the last of them. False when a file
// could not be written or the window is closing; then none of the pass's files is left behind.
// After collectFilesDeep or collectFilesFlat through the same stream.
class SnapshotStream;
bool writeSnapshot(SnapshotStream& stream);

enum class PassOutcome { Written, WalkFailed, WriteFailed };

// The end of a pass whose walk used the finder and the stream's own finders: writeSnapshot,
// unless the walk could not read every folder (no descriptor or memory left, a disk error).
// Then the pass's file(s) are deleted and nothing is written: a snapshot without a folder's
// files would be compared as if they had been deleted.
PassOutcome recordPass(const runtime::Finder& finder, SnapshotStream& stream);

}  // namespace engine

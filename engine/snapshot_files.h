// The writing phase of a pass: records the entries of work list 1 into the snapshot file
// named by snapshotFile (and, for snapshot 1, the index file).
#pragma once

#include "engine/snapshot_format.h"
#include "runtime/finder.h"

// Deletes the pass's file(s), then writes per entry the marker, the time item (withTime) and
// the index item, in that order, and puts the files on disk. False when a file could not be
// written or the window is closing; then none of the pass's files is left behind.
// With an active stream, the stream's draft is put in place instead (snapshot_stream.h).
class SnapshotStream;
bool writeSnapshot(bool withTime, SnapshotStream* stream = nullptr);

enum class PassOutcome { Written, WalkFailed, WriteFailed };

// The end of a pass whose walk used the finder (and the stream's own finder, with a stream):
// writeSnapshot, unless the walk could not read every folder (no descriptor or memory left, a
// disk error). Then the pass's file(s) are deleted and nothing is written: a snapshot without a
// folder's files would be compared as if they had been deleted.
PassOutcome recordPass(const runtime::Finder& finder, bool withTime,
                       SnapshotStream* stream = nullptr);

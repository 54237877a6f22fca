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
// with the folders the walk could not read recorded after the entries, unless a listing
// failed (the root could not be read, no descriptor or memory left, a network gone). Then
// the pass's file(s) are deleted, nothing is written and readFailure names the folder: a
// snapshot without a folder's files would be compared as if they had been deleted. The
// origin of the pass's file is what was written, or nothing.
PassOutcome recordPass(const runtime::Finder& finder, SnapshotStream& stream);

// What a finished job leaves while the window waits: the parsed copies of the snapshot files go
// (a comparison reads the files again, in pieces at the speed of the disk), the work lists and
// the index names of the last comparison are packed, and the memory the job used goes back to
// the system, so an idle window of a whole drive does not hold its million paths.
// std::bad_alloc leaves the lists as they were.
void releaseJobMemory();

// What a pass that did not end leaves: none of its files (snapshotFile's, and for snapshot 1 the
// index file), and nothing that says they stand.
void dropPassFiles();

}  // namespace engine

// The folder walk: turns a root folder into the ordered entries of a pass, keeping its queue
// and results in the two work lists and its positions in WorkState, where the later steps
// read them. Deep walks go level by level (breadth first); flat walks list the root alone.
// Every loop stops early once the window is closing.
#pragma once

#include "runtime/text/text.h"
#include "runtime/walk/finder.h"

namespace engine {

enum class EntryForm { FullPath, RelativePath, BareName };

// Receives, in order, every folder that a deep walk appends to work list 2 (the root entry
// last), while the walk goes on.
class FolderSink {
public:
    virtual void folder(const runtime::Text& path) = 0;

protected:
    ~FolderSink() = default;
};

class SnapshotStream;

// Sets dirPrefix to the root prefix of the root text.
void formRootPrefix(const runtime::Text& rootText);

// From here on the finder's listings leave out the program's own files (the snapshot files in
// runDir and their temporary files) and, below the root (dirPrefix), the mounts of the
// kernel's file systems. Before the walk's first listing.
void boundWalk(runtime::Finder& finder);

// Fills work list 2 with every folder below the root, breadth first, then the root entry
// (formed from what rootText() gives after the level loop); leaves work list 1 empty.
void walkDirectories(runtime::Finder& finder, runtime::Text (*rootText)(),
                     FolderSink* sink = nullptr);

// Empties work list 1, then fills it with the entries of every folder in work list 2, in the
// stream's entry form: the stream that followed the walk has listed them into its draft.
void collectFilesDeep(SnapshotStream& stream);

// Appends the entries of the root (dirPrefix) to work list 1, in the stream's entry form,
// listing it with the walk's finder into the stream's draft.
void collectFilesFlat(runtime::Finder& finder, SnapshotStream& stream);

}  // namespace engine

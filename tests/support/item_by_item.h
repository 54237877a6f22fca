// The pass as separate plain steps, the reference the product's stream is checked against:
// every folder's files listed into work list 1 one folder after the other, then each entry
// written item by item through the profile files, its time read by path as it is written.
// The same entries, files (byte for byte), work lists and WorkState fields as the stream.
#pragma once

#include <vector>

#include "engine/folder_walk.h"
#include "runtime/walk/finder.h"

namespace testing_support {

// Empties work list 1, then appends the entries of every folder of work list 2.
void collectFilesDeepItemByItem(runtime::Finder& finder, engine::EntryForm form);
// Appends the entries of the root (dirPrefix) to work list 1.
void collectFilesFlatItemByItem(runtime::Finder& finder, engine::EntryForm form);
// Deletes the pass's file(s), then writes per entry of work list 1 the marker, the time item
// (withTime) and the index item, then into the snapshot file a section per folder that the
// walk could not read (its prefix as the finder gives it, named as an entry of the form would
// be) with the unread item, and puts the files on disk, a file without sections as an empty
// file. False when a file could not be written or the window is closing; then none of the
// pass's files is left.
bool writeSnapshotItemByItem(bool withTime, const std::vector<runtime::Text>& unread = {},
                             engine::EntryForm form = engine::EntryForm::FullPath,
                             const runtime::Text& rootPrefix = runtime::Text());

}  // namespace testing_support

// Where the snapshot files and the one-copy lock live, and what a copy that died left there.
#pragma once

#include <vector>

#include "runtime/text/text.h"

namespace runtime {

// The executable's folder when this user may write there, as every portable copy can; else,
// for an installed copy, a folder of the user's own on disk, created with mode 0700: on Linux
// tobrik-compare in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), on Windows in
// the local application data. Should that not be usable, the executable's folder after all,
// and writing a snapshot there fails with its message. No trailing separator.
Text snapshotFolder();
// That folder of the user's own, made when missing; "" when it cannot be had (among other
// reasons: a link stands there, or a folder that is not the user's, whoever the user is).
Text userSnapshotFolder();

// The name of the per-user folder inside the cache folder.
inline constexpr const char* kUserFolderName = "tobrik-compare";

// The program's own files in its snapshot folder: `files` themselves, and the temporary files
// that writing any of `files` or `written` makes (file_io.h) and a writer that died leaves.
struct OwnFiles {
    Text folder;
    std::vector<Text> files;
    std::vector<Text> written;
};

// Removes them: only plain files of exactly those names, directly in the folder. A link is
// neither followed nor removed, and a folder reached through a link is not entered.
void removeLeftovers(const OwnFiles& own);

// Removes them as well should the toolkit end the process while the message loop runs (on
// Linux when the display goes away), after the job has been stopped, so that no snapshot of
// this run outlives it. Once, before the message loop; later calls replace the set.
void removeOnLostDisplay(const OwnFiles& own);

}  // namespace runtime

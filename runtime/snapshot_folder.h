// Where the snapshot files and the one-copy lock live, and what a copy that died left there.
#pragma once

#include <vector>

#include "runtime/text/text.h"

namespace runtime {

// Why no folder for the snapshot files could be had.
enum class FolderProblem {
    None,
    NoCacheFolder,  // no cache folder is known ($XDG_CACHE_HOME, $HOME and the user's entry)
    NoRight,        // it may not be made or written
    ReadOnly,       // on a file system mounted read-only
    NotFolder,      // a file stands there
    Link,           // a link stands there
    NotOwn,         // it is another user's
    Full,           // the disk or the user's quota is full
    Other,
};

// The executable's folder when this user may write there and it is the user's own, as a
// portable copy's is; else, for an installed copy, a folder of the user's own on disk, created
// with mode 0700: on Linux tobrik-compare in the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache), on Windows in the local application data. No trailing separator. When that
// cannot be had, `why` says why and the folder is the one that was tried ("" when none could
// be named), never the executable's folder: no snapshot is then written anywhere.
Text snapshotFolder(FolderProblem* why = nullptr);
// That folder of the user's own, made when missing; "" when it cannot be had (among other
// reasons: a link stands there, or a folder that is not the user's, whoever the user is).
Text userSnapshotFolder();

// Whether this copy is an installed one rather than a portable copy put somewhere by hand: on
// Linux its bin folder has our desktop entry in the share folder beside it, as the package lays
// it out; on Windows it runs from the folder that the installer's entry in the user's list of
// installed programs names (a copy taken elsewhere, or one from the zip, is portable).
bool installedCopy();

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

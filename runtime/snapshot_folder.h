// Where the snapshot files and the one-copy lock live.
#pragma once

#include "runtime/text.h"

namespace runtime {

// The executable's folder when this user may write there, as every portable copy can; else,
// for an installed copy, a folder of the user's own, created with mode 0700:
// $XDG_RUNTIME_DIR/tobrik-compare, or, without a usable runtime folder, tobrik-compare in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache). Should neither be usable, the
// executable's folder after all, and writing a snapshot there fails with its message. No
// trailing separator.
Text snapshotFolder();

// The name of the per-user folder inside the runtime or cache folder.
inline constexpr const char* kUserFolderName = "tobrik-compare";

}  // namespace runtime

// The steps by which a file reaches the disk, for tests: each platform's writers announce them
// here as they take them, and a test may look on, act between two steps (plant something at
// a name, hold a pass while the window closes) or make a step fail as the system would. The
// real program sets no watcher. Calls come from any thread.
#pragma once

#include <functional>

#include "runtime/text/text.h"

namespace runtime {

enum class FileStep {
    Created,  // an owned file's temporary file exists; the final name is not touched yet
    Sync,     // the bytes are about to be forced to the disk (owned file before its rename,
              // result file before its close)
    Rename,   // an owned file's temporary file is about to be renamed over the final name
    Renamed,  // it has been
    Close,    // the result file is about to be closed
    Discard,  // what was written of the result file is about to be removed
};

// path: the final name of an owned file, or the result file as the user named it. False makes
// a Sync or a Close fail as a failed system call does; the other steps go on whatever it says.
using FileStepWatcher = std::function<bool(FileStep step, const Text& path)>;

// The watcher is the caller's and must outlive its use; null for none.
void setFileStepWatcher(const FileStepWatcher* watcher);

// The writers' side: tells the watcher; true when the step may go on.
bool fileStep(FileStep step, const Text& path);

}  // namespace runtime

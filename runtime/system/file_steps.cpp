/*
 * Passes file steps to one process-wide watcher, if set.
 */
#include "runtime/system/file_steps.h"

#include <atomic>

namespace runtime {
namespace {
std::atomic<const FileStepWatcher*> gWatcher{nullptr};
}

void setFileStepWatcher(const FileStepWatcher* watcher) {
    gWatcher.store(watcher);
}

bool fileStep(FileStep step, const Text& path) {
    // Loaded once, so the pointer tested is the one called.
    const FileStepWatcher* w = gWatcher.load();
    return !w || (*w)(step, path);
}

}  // namespace runtime

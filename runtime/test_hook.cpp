/*
 * Keeps one atomic hook pointer, null until set, and never deletes the hook.
 */
#include "runtime/test_hook.h"

#include <atomic>

namespace runtime {
namespace {
std::atomic<TestHook*> gHook{nullptr};
}

void setTestHook(TestHook* hook) {
    gHook.store(hook);
}
TestHook* testHook() {
    return gHook.load();
}

}  // namespace runtime

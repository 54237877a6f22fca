#include "runtime/program.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/system/threads.h"

namespace runtime {
namespace {

void (*gExitRoutine)() = nullptr;
std::atomic<bool> gExitRan{false};

}  // namespace

void registerExitRoutine(void (*routine)()) {
    gExitRoutine = routine;
}

void endProgram(int code) {
    // Decide first, release after: no worker may start from here on, and one still inside a
    // system call could come back into whatever the exit routine releases, so then the
    // process ends as it stands (the system takes the memory back).
    requestStop();
    const bool workerStuck = workerRunning();
    std::fflush(nullptr);
    if (workerStuck) std::_Exit(code);
    if (gExitRoutine && !gExitRan.exchange(true)) gExitRoutine();
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace runtime

#include "runtime/program.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/threads.h"

namespace runtime {
namespace {

void (*gExitRoutine)() = nullptr;
std::atomic<bool> gExitRan{false};

}  // namespace

void registerExitRoutine(void (*routine)()) {
    gExitRoutine = routine;
}

void endProgram(int code) {
    if (gExitRoutine && !gExitRan.exchange(true)) gExitRoutine();
    std::fflush(nullptr);
    if (workerRunning()) std::_Exit(code);
    std::exit(code);
}

}  // namespace runtime

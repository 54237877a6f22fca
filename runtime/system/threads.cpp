#include "runtime/system/threads.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "runtime/system/out_of_memory.h"

namespace runtime {
namespace {

std::atomic<int> gRunning{0};
std::atomic<bool> gRefuseStarts{false};
std::atomic<bool> gStop{false};
// The running job's cancel: idle between jobs, then running until it settles or is cancelled.
enum JobState : int { kIdle, kRunning, kCancelled, kSettled };
std::atomic<int> gJob{kIdle};
std::mutex gGuarded;  // held by a StopGuard

}  // namespace

// A thread still joinable when its handle goes or is replaced is lost for good, as with
// std::thread.
Thread::~Thread() {
    if (native_) std::terminate();
}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (native_) std::terminate();
    native_ = std::exchange(other.native_, nullptr);
    return *this;
}

void Thread::refuseStarts(bool refuse) {
    gRefuseStarts.store(refuse);
}

bool threadStartsRefused() {
    return gRefuseStarts.load();
}

bool startThread(void (*routine)()) {
    if (gStop.load()) return false;
    gRunning.fetch_add(1);
    // Before the thread starts: an Esc pressed from here on is this job's.
    gJob.store(kRunning);
    try {
        Thread(kJobStack, [routine] {
            // The job's own handling comes first; this keeps the program alive past it.
            withMemory(routine);
            gJob.store(kIdle);
            gRunning.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        gJob.store(kIdle);
        gRunning.fetch_sub(1);
        return false;
    }
    return true;
}

bool workerRunning() {
    return gRunning.load() > 0;
}

void requestStop() {
    gStop.store(true);
    // A guarded step under way saw no stop and goes on: it ends before the close goes on.
    const std::lock_guard settled(gGuarded);
}
bool stopRequested() {
    return gStop.load();
}
void clearStop() {
    gStop.store(false);
}

void cancelJob() {
    int running = kRunning;
    gJob.compare_exchange_strong(running, kCancelled);
}
bool jobStopping() {
    return gStop.load() || gJob.load() == kCancelled;
}
bool settleJob() {
    int running = kRunning;
    if (gJob.compare_exchange_strong(running, kSettled)) return false;
    return running == kCancelled;
}

StopGuard::StopGuard() {
    gGuarded.lock();
}
StopGuard::~StopGuard() {
    gGuarded.unlock();
}
bool StopGuard::allowed() const {
    return !jobStopping();
}

}  // namespace runtime

// Worker threads. A job runs on one detached thread; the runtime counts the running workers
// so that shutdown can ask them to stop and wait until they have let go of shared state.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace runtime {

// The stacks of the threads the program starts itself (Qt's are Qt's). Each thread reserves its
// whole stack at its start, so a pass of thirty threads with the system's 8 MB each would ask
// for a quarter of a gigabyte it never touches, which a system without overcommit (or a limit
// on the address space) refuses. The deepest use measured is a small part of these; the
// sanitizers' frames are several times larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t kStackScale = 8;
#else
inline constexpr std::size_t kStackScale = 1;
#endif
// A job's own thread: the walk, the passes, the comparison and the hand-over to the window.
inline constexpr std::size_t kJobStack = kStackScale * (1u << 20);
// The threads that serve a job: read-ahead, listers, the draft's, scans and flushes.
inline constexpr std::size_t kHelperStack = kStackScale * (256u << 10);

// A joinable thread with a stack of the size given, for the program's own threads (std::thread
// cannot be given one). Like std::thread, it must be joined or detached before it goes.
class Thread {
public:
    Thread() noexcept = default;
    // Starts f on a new thread; std::system_error when none can start, for want of memory too.
    template <typename F>
    Thread(std::size_t stackBytes, F&& f) {
        std::function<void()> routine;
        try {
            routine = std::forward<F>(f);
        } catch (const std::bad_alloc&) {
            throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
        }
        start(stackBytes, std::move(routine));
    }
    ~Thread();
    Thread(Thread&& other) noexcept : native_(std::exchange(other.native_, nullptr)) {}
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool joinable() const noexcept { return native_ != nullptr; }
    void join();
    void detach();

    struct Native;

    // For tests: every start fails as where the system has no thread to give. With stacks this
    // small a limit on the address space cannot leave memory and no room for a thread.
    static void refuseStarts(bool refuse);

private:
    void start(std::size_t stackBytes, std::function<void()> routine);
    Native* native_ = nullptr;
};

// Thread::refuseStarts is on (the platform's part asks).
bool threadStartsRefused();

// Starts the routine on a new detached thread; false when no thread could be started. A routine
// that runs out of memory past its own handling ends its thread, not the program.
bool startThread(void (*routine)());

// True while a thread started by startThread has not returned.
bool workerRunning();

// Set once when the window closes: workers stop at their next step, control operations from
// workers do nothing, and message boxes of workers close. Waits for a StopGuard under way, so
// that once it has returned no guarded step runs or will run.
void requestStop();
bool stopRequested();
// The user's cancel of the running job (Esc in the window). The job's loops end at their next
// step as after a stop and its guarded steps are refused, but the window stays: the job removes
// what it made and gives the inputs back itself. Does nothing when no job runs or the running
// one has settled.
void cancelJob();
// The job's loops end here: the window is closing or the user cancelled the job.
bool jobStopping();
// Asked once by the job at the point where it is kept or undone: true when the user cancelled
// it; else a later cancel does nothing, so no job is both finished and cancelled. Always the
// same answer within one job; false when no job runs.
bool settleJob();
// How long a closing program waits for a stopped job to return before it deletes the job's
// files and ends: a job stops within a step, and a stuck one must not hold the close.
inline constexpr int kCloseWaitMs = 1500;
// For tests that build more than one window in one process.
void clearStop();

// Held around a short step that a closing program could not undo after it (a file of the
// program's appearing or replaced under its name): the step runs only when allowed(), and a
// close that comes meanwhile waits for it, so its clean-up sees everything such steps made.
class StopGuard {
public:
    StopGuard();
    ~StopGuard();
    StopGuard(const StopGuard&) = delete;
    StopGuard& operator=(const StopGuard&) = delete;
    // False once a stop has been requested or the running job cancelled.
    bool allowed() const;
};

}  // namespace runtime

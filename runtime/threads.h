// Worker threads. A job runs on one detached thread; the runtime counts the running workers
// so that shutdown can ask them to stop and wait until they have let go of shared state.
#pragma once

namespace runtime {

// Starts the routine on a new detached thread; false when no thread could be started.
bool startThread(void (*routine)());

// True while a thread started by startThread has not returned.
bool workerRunning();

// Set once when the window closes: workers stop at their next step, control operations from
// workers do nothing, and message boxes of workers close. Waits for a StopGuard under way, so
// that once it has returned no guarded step runs or will run.
void requestStop();
bool stopRequested();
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
    // False once a stop has been requested.
    bool allowed() const;
};

// The cores this process may run on (a container or an affinity mask may give it fewer than the
// machine has); the platform's part tells.
unsigned usableCores();

// Waits until no worker runs or the time is up, delivering the window's events meanwhile when
// called on the UI thread (a worker may be waiting for it). True when no worker runs.
bool waitForWorkers(int milliseconds);

}  // namespace runtime

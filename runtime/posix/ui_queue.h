// Inside the runtime: how a worker hands a piece of work to the UI thread and waits for it.
// The hand-over uses only standard mutexes and condition variables, so the thread checker
// sees every edge; the UI thread is woken through an eventfd that its event loop watches.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace runtime {

struct UiCall {
    // Runs on the UI thread. It may set `deferred` and call complete() later (a message box
    // that stays open without a nested event loop).
    std::function<void(UiCall&)> run;
    bool deferred = false;
    // It ran out of memory on the UI thread: the worker gets std::bad_alloc.
    bool failed = false;

    void complete();

    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
};

// Once, on the UI thread, after the application object exists.
void installUiQueue();

// From a worker: queues the call and waits until it has completed; std::bad_alloc when it ran
// out of memory there.
void callOnUi(UiCall& call);

}  // namespace runtime

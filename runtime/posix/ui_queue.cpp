#include "runtime/posix/ui_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdint>
#include <deque>
#include <new>

#include "runtime/system/out_of_memory.h"

namespace runtime {
namespace {

std::mutex gQueueMutex;
std::deque<UiCall*> gQueue;
int gWakeFd = -1;

void drain() {
    std::uint64_t count;
    if (::read(gWakeFd, &count, sizeof count) < 0) {
        // Nothing to read: another drain already took the wake-up.
    }
    for (;;) {
        UiCall* call;
        {
            std::lock_guard lock(gQueueMutex);
            if (gQueue.empty()) return;
            call = gQueue.front();
            gQueue.pop_front();
        }
        // Nothing may leave for the event loop: the failure goes back to the worker.
        if (!withMemory([&] {
                allocationPoint(AllocationSite::UiCall);
                call->run(*call);
            })) {
            call->failed = true;
            call->deferred = false;
        }
        if (!call->deferred) call->complete();
    }
}

}  // namespace

void UiCall::complete() {
    std::lock_guard lock(mutex);
    done = true;
    doneChanged.notify_all();
}

void installUiQueue() {
    if (gWakeFd >= 0) return;
    gWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto* notifier =
        new QSocketNotifier(gWakeFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { drain(); });
}

void callOnUi(UiCall& call) {
    {
        std::lock_guard lock(gQueueMutex);
        gQueue.push_back(&call);
    }
    const std::uint64_t one = 1;
    if (::write(gWakeFd, &one, sizeof one) < 0) {
        // The counter is far from full; a failed write still leaves the call queued.
    }
    std::unique_lock lock(call.mutex);
    call.doneChanged.wait(lock, [&] { return call.done; });
    if (call.failed) throw std::bad_alloc();
}

}  // namespace runtime

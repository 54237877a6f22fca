// Waiting for the workers at a close: the window keeps answering them meanwhile.
#include "runtime/event_pump.h"

#include <chrono>
#include <thread>

#include "runtime/system/threads.h"

namespace runtime {

bool waitForWorkers(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    const bool onUi = onUiThread();
    while (workerRunning() && Clock::now() < deadline) {
        if (onUi) {
            pumpEvents(10);
            if (workerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return !workerRunning();
}

}  // namespace runtime

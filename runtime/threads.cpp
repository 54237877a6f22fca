/*
 * Counts running workers in gRunning and keeps the stop request in gStop. startThread raises the
 * count and its thread lowers it after the routine returns; waitForWorkers polls it. Stopping is
 * cooperative: a running routine has to ask stopRequested itself.
 */
#include "runtime/threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace runtime {
namespace {

std::atomic<int> gRunning{0};
std::atomic<bool> gStop{false};

}  // namespace

bool startThread(void (*routine)()) {
    if (gStop.load()) return false;
    // Counted before the thread exists, so a wait that follows at once cannot miss it.
    gRunning.fetch_add(1);
    try {
        std::thread([routine] {
            routine();
            gRunning.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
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
}
bool stopRequested() {
    return gStop.load();
}
void clearStop() {
    gStop.store(false);
}

bool waitForWorkers(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    const bool onUi = QCoreApplication::instance() &&
                      QThread::currentThread() == QCoreApplication::instance()->thread();
    while (workerRunning() && timer.elapsed() < milliseconds) {
        if (onUi)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // processEvents returns early when nothing is pending, so this pause keeps the loop from
        // spinning.
        if (onUi && workerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !workerRunning();
}

}  // namespace runtime

/*
 * Tells whether the caller runs on the Qt application's thread, and lets waiting events run;
 * without an application any thread passes, and the pump merely sleeps.
 */
#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <thread>

#include "runtime/event_pump.h"

namespace runtime {

bool onUiThread() {
    return !QCoreApplication::instance() ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void pumpEvents(int milliseconds) {
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, milliseconds);
}

}  // namespace runtime

// Termination signals close the window like the user's close. A signal handler may do almost
// nothing, so it only writes the signal's number into a pipe (the self-pipe pattern); the event
// loop watches the pipe's other end and does the close on the UI thread, where closing is safe.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>

#include "runtime/window.h"

namespace {

int gSignalPipe[2] = {-1, -1};

extern "C" void onCloseSignal(int sig) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(sig);
    // The pipe does not block: when it is full, a close is pending anyway.
    if (::write(gSignalPipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

// The main window first, which stops the job and ends the boxes it shows; then whatever box
// or dialog the UI thread itself waits on (a comparison's message, a folder browser), so that
// its wait returns and the message loop can end.
void closeForSignal() {
    runtime::closeMainWindow();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible()) dialog->reject();
    }
}

}  // namespace

namespace runtime {

void closeWindowOnSignals() {
    if (gSignalPipe[0] >= 0 || !QCoreApplication::instance()) return;
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char drained[64];
        while (::read(gSignalPipe[0], drained, sizeof drained) > 0) {
        }
        closeForSignal();
    });
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace runtime

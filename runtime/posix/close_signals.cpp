// Termination signals close the window like the user's close, and so does a window manager's
// close while a box blocks the window. A signal handler may do almost nothing, so it only
// writes the signal's number into a pipe (the self-pipe pattern); the event loop watches the
// pipe's other end and does the close on the UI thread, where closing is safe.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

// The toolkit drops a window manager's close (a title bar's or a taskbar's) for a window that
// a modal box blocks. That close is a request from outside too: it ends the box and the program.
class BlockedClose : public QAbstractNativeEventFilter {
public:
    BlockedClose(xcb_atom_t protocols, xcb_atom_t deleteWindow)
        : protocols_(protocols), deleteWindow_(deleteWindow) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !QApplication::activeModalWidget()) return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* m = static_cast<const xcb_client_message_event_t*>(message);
        if (m->format != 32 || m->type != protocols_ || m->data.data32[0] != deleteWindow_)
            return false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QStringLiteral("mainWindow") || !w->windowHandle() ||
                w->windowHandle()->winId() != m->window)
                continue;
            // Not from inside the toolkit's event dispatch.
            QTimer::singleShot(0, w, closeForSignal);
            return true;
        }
        return false;
    }

private:
    xcb_atom_t protocols_, deleteWindow_;
};

void closeBlockedWindowFromOutside() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    static BlockedClose filter(internAtom(x11->connection(), "WM_PROTOCOLS"),
                               internAtom(x11->connection(), "WM_DELETE_WINDOW"));
    qApp->installNativeEventFilter(&filter);
}

}  // namespace

namespace runtime {

void closeWindowOnSignals() {
    if (gSignalPipe[0] >= 0 || !QCoreApplication::instance()) return;
    closeBlockedWindowFromOutside();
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

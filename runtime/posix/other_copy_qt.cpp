// One copy per snapshot folder and user, and the second copy's request to raise the first one
// (under X11 a second copy may not raise another client's window itself; under Wayland the
// first may raise its own only with the activation token the launcher gave the second, which
// the request carries). The lock is a
// listening socket in the abstract namespace, named by the user and the folder's identity: no
// file is made, nothing can block, and a copy that dies takes its name with it. Anybody may
// bind any name there, so a holder counts only when the kernel vouches that it runs as this
// user (SO_PEERCRED); a name another user took is passed over for the next one, so nobody else
// can keep the program from starting or receive its requests.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/files.h"
#include "runtime/posix/other_copy.h"
#include "runtime/posix/title_bar_qt.h"
#include "runtime/system/posix/native_fs.h"

namespace runtime {
namespace {

// The names a copy may hold for one folder: the first, and the next ones for when another
// user squats the first ones.
constexpr int kNames = 8;

// The name begins with a NUL byte: the abstract namespace. Its length counts every byte used.
socklen_t addressOf(const struct stat& folder, int n, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    const int len = std::snprintf(
        a.sun_path + 1, sizeof a.sun_path - 1,
        n == 0 ? "tobrik-compare.%u.%llx.%llx" : "tobrik-compare.%u.%llx.%llx.%d",
        static_cast<unsigned>(::getuid()), static_cast<unsigned long long>(folder.st_dev),
        static_cast<unsigned long long>(folder.st_ino), n);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(len));
}

int newSocket() {
    return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

bool runsAsThisUser(int connected) {
    ucred who{};
    socklen_t len = sizeof who;
    return ::getsockopt(connected, SOL_SOCKET, SO_PEERCRED, &who, &len) == 0 &&
           who.uid == ::getuid();
}

// A connection to the copy of this user that holds name n, or -1 when nobody holds it, or
// somebody who is not this user (who may not even listen).
int connectToOwnCopy(const struct stat& folder, int n) {
    sockaddr_un a;
    const socklen_t len = addressOf(folder, n, a);
    const int fd = newSocket();
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), len) != 0 || !runsAsThisUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// How long a second copy waits for the first to say it has shown its window.
constexpr int kRaiseWaitMs = 2000;
// The request: kAskRaise, then the second copy's activation token (none when it has none).
constexpr char kAskRaise = 1, kRaised = 1, kNoWindow = 0, kAttention = 2;
constexpr std::size_t kMaxToken = 256;

// A token as launchers and compositors make them: printable ASCII, short.
bool plausibleToken(const std::string& token) {
    if (token.empty() || token.size() > kMaxToken) return false;
    for (const char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

// The main window restored and in front, with the box it waits on (if any) above it; kNoWindow
// when there is no window to show. On Wayland a window comes forward only with an activation
// token (the toolkit hands XDG_ACTIVATION_TOKEN to the compositor when it activates the window;
// a compositor that makes tokens takes them): without one it asks for attention instead.
char raiseMainWindow(const std::string& token) {
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("mainWindow") && w->isVisible()) main = w;
    if (!main) return kNoWindow;
    if (ownTitleBars() && !plausibleToken(token)) {
        QApplication::alert(main);
        return kAttention;
    }
    if (main->isMinimized()) main->showNormal();
    main->raise();
    QWidget* modal = QApplication::activeModalWidget();
    if (ownTitleBars()) {
        // The token serves one activation: the box's when one is up, since it takes the
        // activation back anyway.
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
        QWidget* front = modal ? modal : main;
        front->raise();
        front->activateWindow();
        return kRaised;
    }
    main->activateWindow();
    if (modal) {
        modal->raise();
        modal->activateWindow();
    }
    return kRaised;
}

// A connection of this user's: a byte asks for the window, and the answer says whether it was
// shown; the look of a copy that only wanted to know who holds the name closes without one.
void serve(int connected) {
    if (!runsAsThisUser(connected)) {
        ::close(connected);
        return;
    }
    auto* notifier =
        new QSocketNotifier(connected, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, connected] {
        char request[1 + kMaxToken + 1];
        const ssize_t n = ::recv(connected, request, sizeof request, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n >= 1 && request[0] == kAskRaise) {
            const char answer =
                raiseMainWindow(std::string(request + 1, static_cast<std::size_t>(n - 1)));
            (void)::send(connected, &answer, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(connected);
    });
}

// Held for the process's life: the lock and where the requests come in.
void listenOn(int fd) {
    if (!QCoreApplication::instance()) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
            serve(c);
    });
}

void sayOnce(const char* what) {
    std::fprintf(stderr, "tobrik_compare: %s (%s); a second copy will not be stopped\n", what,
                 std::strerror(errno));
}

}  // namespace

ClaimOutcome claimOwnName(const struct stat& folder) {
    // A copy of this user's on any of the names holds the folder, whichever name is free now.
    for (int n = 0; n < kNames; ++n) {
        if (const int fd = connectToOwnCopy(folder, n); fd >= 0) {
            ::close(fd);
            return ClaimOutcome::HeldByOwnCopy;
        }
    }
    for (int n = 0; n < kNames; ++n) {
        const int fd = newSocket();
        if (fd < 0) {
            sayOnce("no socket for the one-copy lock");
            return ClaimOutcome::Unguarded;
        }
        sockaddr_un a;
        const socklen_t len = addressOf(folder, n, a);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0 && ::listen(fd, 8) == 0) {
            listenOn(fd);
            return ClaimOutcome::Claimed;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) {
            errno = error;
            sayOnce("the one-copy lock cannot be taken");
            return ClaimOutcome::Unguarded;
        }
        // Taken since the look: by a copy of ours, or by somebody else, whose name is passed over.
        if (const int own = connectToOwnCopy(folder, n); own >= 0) {
            ::close(own);
            return ClaimOutcome::HeldByOwnCopy;
        }
    }
    errno = EADDRINUSE;
    sayOnce("every name of the one-copy lock is taken by other users");
    return ClaimOutcome::Unguarded;
}

RaiseAnswer raiseFolderHolder(const Text& folder) {
    struct stat st;
    if (!nativeStat(folder.empty() ? Text("/") : folder, st, true)) return RaiseAnswer::NoAnswer;
    // The launcher's token is for the window that comes forward, not for this copy.
    std::string request(1, kAskRaise);
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token && plausibleToken(token))
        request += token;
    for (int n = 0; n < kNames; ++n) {
        const int fd = connectToOwnCopy(st, n);
        if (fd < 0) continue;
        char answer = kNoWindow;
        if (::send(fd, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            pollfd p{fd, POLLIN, 0};
            int ready;
            while ((ready = ::poll(&p, 1, kRaiseWaitMs)) < 0 && errno == EINTR) {
            }
            if (ready == 1 && ::recv(fd, &answer, 1, MSG_DONTWAIT) != 1) answer = kNoWindow;
        }
        ::close(fd);
        if (answer == kRaised) return RaiseAnswer::Raised;
        return answer == kAttention ? RaiseAnswer::Attention : RaiseAnswer::NoAnswer;
    }
    return RaiseAnswer::NoAnswer;
}

}  // namespace runtime

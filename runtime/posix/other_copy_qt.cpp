// A second copy cannot raise another client's window under X11 (the window manager refuses
// what looks like focus stealing), so it asks the first one to raise itself. The request is a
// datagram to a socket in the abstract namespace, named by the user and the snapshot folder's
// identity: no file is made, nothing can block, and a copy that dies takes its name with it.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "runtime/files.h"
#include "runtime/posix/other_copy.h"
#include "runtime/system/posix/native_fs.h"

namespace runtime {
namespace {

// The name begins with a NUL byte: the abstract namespace. Its length counts every byte used.
socklen_t addressOf(const struct stat& folder, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    const int n = std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1,
                                "tobrik-compare.%u.%llx.%llx", static_cast<unsigned>(::getuid()),
                                static_cast<unsigned long long>(folder.st_dev),
                                static_cast<unsigned long long>(folder.st_ino));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

// Only a copy of the same user may ask: the kernel vouches for the sender's user id.
bool fromThisUser(int fd) {
    char byte;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    if (::recvmsg(fd, &m, MSG_DONTWAIT) < 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
        ucred who;
        std::memcpy(&who, CMSG_DATA(c), sizeof who);
        return who.uid == ::getuid();
    }
    return false;
}

// The main window restored and in front, with the box it waits on (if any) above it.
void raiseMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != QStringLiteral("mainWindow") || !w->isVisible()) continue;
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace

void listenForOtherCopies(int folderFd) {
    struct stat st;
    if (!QCoreApplication::instance() || ::fstat(folderFd, &st) != 0) return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un a;
    const socklen_t len = addressOf(st, a);
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&a), len) != 0) {
        ::close(fd);
        return;
    }
    // Held open, as the lock is, for the process's life.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        bool asked = false;
        char probe;
        while (::recv(fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK) >= 0)
            asked = fromThisUser(fd) || asked;
        if (asked) raiseMainWindow();
    });
}

void raiseFolderHolder(const Text& folder) {
    struct stat st;
    if (!nativeStat(folder.empty() ? Text("/") : folder, st, true)) return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un a;
    const socklen_t len = addressOf(st, a);
    const char byte = 1;
    // Nobody listening (an older copy, another user's) is no error: the message says the rest.
    if (::sendto(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                 len) < 0) {
    }
    ::close(fd);
}

}  // namespace runtime

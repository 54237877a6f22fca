#include "runtime/command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "runtime/test_hook.h"

extern char** environ;

namespace runtime {
namespace {

// The current folder followed by "/"; "./" when it has no path (it was removed, or its path
// is too long to tell), which still reads as a file to the opener.
std::string currentFolderPrefix() {
    std::string dir(256, '\0');
    for (;;) {
        if (::getcwd(dir.data(), dir.size())) {
            dir.resize(std::strlen(dir.c_str()));
            break;
        }
        if (errno != ERANGE || dir.size() > (1u << 20)) return "./";
        dir.resize(dir.size() * 2);
    }
    if (dir.empty() || dir[0] != '/') return "./";  // "(unreachable)/..." from a chroot
    if (dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

void runCommandLine(const Text& line) {
    if (TestHook* hook = testHook()) {
        hook->commandLine(line);
        return;
    }
    const std::size_t prefix = std::strlen(kViewerPrefix);
    if (line.compare(0, prefix, kViewerPrefix) != 0) return;
    std::string path = toUtf8(line.substr(prefix));
    // A NUL would cut the argument short: the viewer would open another file.
    if (path.empty() || path.find('\0') != std::string::npos) return;
    // The result was written relative to the current folder; the opener would take a bare
    // "mailto:x" or "https:x" for an address and "-x" for an option, so it gets the path from
    // the root.
    if (path[0] != '/') path.insert(0, currentFolderPrefix());

    // Its own session, so closing our terminal or process group leaves the viewer open; a
    // detached reaper keeps it from lingering as a zombie.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char opener[] = "xdg-open";
    char* argv[] = {opener, path.data(), nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, opener, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return;
    try {
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to reap it: the opener stays a zombie until the program ends, which is
        // better than ending the program.
    }
}

}  // namespace runtime

#include "runtime/command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/test_hook.h"

extern char** environ;

namespace runtime {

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
    // A relative name that starts with "-" would be read as an option of the opener.
    if (path[0] == '-') path.insert(0, "./");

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
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace runtime

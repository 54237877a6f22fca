#include "runtime/command.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/files.h"
#include "runtime/posix/command_posix.h"
#include "runtime/system/threads.h"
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

// The path as the opener must get it: UTF-8 from the root. Empty when it names no file.
std::string pathFromRoot(const Text& text) {
    std::string path = toUtf8(text);
    // A NUL would cut the argument short: the viewer would open another file.
    if (path.empty() || path.find('\0') != std::string::npos) return std::string();
    // The result was written relative to the current folder; the opener would take a bare
    // "mailto:x" or "https:x" for an address and "-x" for an option, so it gets the path from
    // the root.
    if (path[0] != '/') path.insert(0, currentFolderPrefix());
    return path;
}

// Starts the program with its arguments, never through a shell, in its own session, so
// closing our terminal or process group leaves its window open. 0 or the error (ENOENT when
// it is not on PATH).
int spawnDetached(std::vector<std::string> args, pid_t& pid) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // A name without a slash is looked up on PATH; our viewer comes with its full path.
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

// A detached reaper keeps the child from lingering as a zombie.
void reapLater(pid_t pid) {
    try {
        Thread(kHelperStack, [pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to reap it: the child stays a zombie until the program ends, which is
        // better than ending the program.
    }
}

// Starts the program and returns at once.
void startDetached(std::vector<std::string> args) {
    pid_t pid;
    if (spawnDetached(std::move(args), pid) == 0) reapLater(pid);
}

}  // namespace

std::vector<std::string> viewerArguments(const std::string& ownFolder, const std::string& path) {
    if (!ownFolder.empty()) {
        std::string viewer = ownFolder;
        if (viewer.back() != '/') viewer += '/';
        viewer += kViewerProgram;
        struct stat st;
        if (::stat(viewer.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(viewer.c_str(), X_OK) == 0)
            return {viewer, path};
    }
    return {"xdg-open", path};
}

void runCommandLine(const Text& line) {
    if (TestHook* hook = testHook()) {
        hook->commandLine(line);
        return;
    }
    const std::size_t prefix = std::strlen(kViewerPrefix);
    if (line.compare(0, prefix, kViewerPrefix) != 0) return;
    std::string path = pathFromRoot(line.substr(prefix));
    if (path.empty()) return;
    startDetached(viewerArguments(toUtf8(runDirectory()), path));
}

DesktopOpen::DesktopOpen(const Text& path) {
    std::string p = pathFromRoot(path);
    if (p.empty()) {
        status_.state = OpenerState::failed;
        return;
    }
    pid_t pid;
    const int rc = spawnDetached({"xdg-open", std::move(p)}, pid);
    if (rc == ENOENT) {
        status_.state = OpenerState::notInstalled;
    } else if (rc != 0) {
        status_.state = OpenerState::failed;
    } else {
        pid_ = pid;
    }
}

DesktopOpen::~DesktopOpen() {
    if (pid_ > 0) reapLater(pid_);
}

OpenerStatus DesktopOpen::status() {
    if (pid_ <= 0) return status_;
    int wstatus = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &wstatus, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == 0) return status_;
    pid_ = -1;
    status_.state = OpenerState::failed;  // also when another waiter took its status
    if (got > 0 && WIFEXITED(wstatus)) {
        status_.exitCode = WEXITSTATUS(wstatus);
        // xdg-open's codes: 3 when no tool or program for the path could be found.
        if (status_.exitCode == 0) status_.state = OpenerState::opened;
        if (status_.exitCode == 3) status_.state = OpenerState::noMethod;
    }
    return status_;
}

}  // namespace runtime

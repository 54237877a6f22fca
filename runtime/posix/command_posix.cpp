#include "runtime/command.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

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

// Starts the program with its arguments, never through a shell, and returns at once. Its own
// session, so closing our terminal or process group leaves the window open; a detached reaper
// keeps it from lingering as a zombie.
void startDetached(std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid;
    // A name without a slash is looked up on PATH; our viewer comes with its full path.
    int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return;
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

void openWithDesktop(const Text& path) {
    std::string p = pathFromRoot(path);
    if (!p.empty()) startDetached({"xdg-open", p});
}

}  // namespace runtime

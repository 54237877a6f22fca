// Running a command line, or the desktop's opener, without waiting for it.
#pragma once

#include "runtime/text/text.h"

namespace runtime {

// The command line that opens a text file in the system's text viewer is this prefix followed
// directly by the file's path (the Windows command that starts Notepad).
inline constexpr const char* kViewerPrefix = "NOTEPAD ";

// Starts the command line and returns at once; the program never waits for it. On Linux a
// line kViewerPrefix + path shows the path in our own viewer (tobrik_viewer in the folder of
// the executable), or, when there is none, opens it with the desktop's opener (xdg-open); the
// path is the one argument, never through a shell, and the program runs detached. A relative
// path is handed over with the current folder before it, so that no name reads as an address
// or an option. Other lines are not run.
void runCommandLine(const Text& line);

// What became of a path handed to the desktop's opener.
enum class OpenerState {
    running,       // not ended yet (it may wait for the program it started)
    opened,        // it ended with success
    notInstalled,  // no xdg-open on PATH
    noMethod,      // xdg-open found no program for it (its exit code 3)
    failed,        // it could not be started, ended with another code or was killed
};

struct OpenerStatus {
    OpenerState state = OpenerState::running;
    int exitCode = -1;  // the opener's, once it ended with one
};

// Linux: hands the path (a file or a folder) to the desktop's opener the same way, detached
// (its own session, so closing us never ends it), and tells how that went without waiting.
class DesktopOpen {
public:
    explicit DesktopOpen(const Text& path);
    // One still running is reaped by a thread of its own, never ended.
    ~DesktopOpen();
    DesktopOpen(const DesktopOpen&) = delete;
    DesktopOpen& operator=(const DesktopOpen&) = delete;

    // Looks once, without waiting; the answer stays once it is not `running`.
    OpenerStatus status();

private:
    int pid_ = -1;  // the running opener's process
    OpenerStatus status_;
};

}  // namespace runtime

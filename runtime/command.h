// Running a command line without waiting for it.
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

// Linux: hands the path (a file or a folder) to the desktop's opener the same way, detached.
void openWithDesktop(const Text& path);

}  // namespace runtime

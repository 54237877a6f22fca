// Running a command line without waiting for it.
#pragma once

#include "runtime/text.h"

namespace runtime {

// The prefix that names the desktop's text viewer in a command line.
inline constexpr const char* kViewerPrefix = "NOTEPAD ";

// On Windows the line is started as it stands. Elsewhere a line "NOTEPAD <path>" opens <path>
// with the desktop's opener (xdg-open, the path as its one argument, never through a shell);
// other lines are not run. Returns at once; the program is detached.
void runCommandLine(const Text& line, bool wait = false);

}  // namespace runtime

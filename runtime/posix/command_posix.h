// Inside the runtime: which program shows a result file on Linux.
#pragma once

#include <string>
#include <vector>

namespace runtime {

// The name of our own viewer, looked for in the folder of the running executable.
inline constexpr const char* kViewerProgram = "tobrik_viewer";

// The program and its one argument for showing the file at `path` (UTF-8, from the root): our
// viewer when an executable plain file of that name stands in `ownFolder`, else the desktop's
// opener, found on PATH.
std::vector<std::string> viewerArguments(const std::string& ownFolder, const std::string& path);

}  // namespace runtime

// Windows: paths for the system's wide calls. A path of MAX_PATH characters or more gets the
// \\?\ form (after the system has made it full and normal, which that form skips), so deep
// trees are reached whole; shorter paths go as they are, normalised by the system.
#pragma once

#include <string>
#include <string_view>

#include "runtime/text/text.h"

namespace runtime {

// The \\?\ form of a full, normalised path: 'C:\x' -> '\\?\C:\x', '\\server\share\x' ->
// '\\?\UNC\server\share\x'; a path already in that form or any other (relative, a device)
// unchanged.
std::wstring extendedForm(std::wstring_view fullPath);

// The wide path for a system call on the program's path text; for a text holding a NUL, a
// path that names no file (every call on it fails).
std::wstring systemPath(const Text& path);

}  // namespace runtime

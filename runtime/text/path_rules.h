// How paths are put together on a platform: the separator, what counts as a drive root, and
// the item that stands for a root in the folder list. One value per platform, so the Windows
// rules are exercised on Linux too.
#pragma once

#include <string_view>

#include "runtime/text/text.h"

namespace runtime {

struct PathRules {
    char separator;
    bool windows;

    // 'C:\' on Windows (three bytes ending in the separator), "/" on POSIX.
    bool isDriveRoot(std::string_view root) const;
    // The root text followed by the separator; a drive root is its own prefix.
    Text rootPrefix(std::string_view root) const;
    // A drive root without its separator ('C:', or "" for "/"); any other root unchanged.
    // The entry followed by the separator gives the root prefix back.
    Text rootEntry(std::string_view root) const;
};

extern const PathRules kWindowsRules;
extern const PathRules kPosixRules;

// The rules of the platform the program runs on.
const PathRules& nativeRules();

}  // namespace runtime

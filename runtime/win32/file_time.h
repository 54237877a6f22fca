// Windows, inside the runtime: FILETIME (100 ns since 1601) as the program's DateTime.
#pragma once

#include <windows.h>

#include "runtime/files.h"

namespace runtime {

inline DateTime dateTimeOf(const FILETIME& ft) {
    constexpr std::int64_t kTicksPerSecond = 10000000;
    constexpr std::int64_t kSeconds1601To1970 = 11644473600;
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    DateTime t;
    t.seconds = ticks / kTicksPerSecond - kSeconds1601To1970;
    t.nanoseconds = static_cast<std::int32_t>(ticks % kTicksPerSecond * 100);
    t.valid = true;
    return t;
}

// A folder to walk into: a directory that is not a reparse point. Symbolic links and
// junctions count as files, with their own time, so a walk never follows one.
inline bool isPlainFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace runtime

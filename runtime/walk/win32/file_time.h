// Windows, inside the runtime: FILETIME (100 ns since 1601) as the program's DateTime.
#pragma once

#include <windows.h>

#include "runtime/text/date_time.h"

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

// A reparse point that stands for another name (symbolic links, junctions and mount points,
// any tag with the name-surrogate bit) is a link. Other tags (cloud placeholders, deduplicated
// or compressed folders) keep the user's own files in place. A tag of 0 is none the system
// gives: not knowing where it leads, it stays a link.
inline bool isLinkTag(DWORD reparseTag) {
    return reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag);
}

// A folder to walk into: a directory that is not a link. Links count as files, with their own
// time, so a walk never follows one. The tag is read only with the reparse attribute.
inline bool isPlainFolder(DWORD attributes, DWORD reparseTag) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isLinkTag(reparseTag);
}

}  // namespace runtime

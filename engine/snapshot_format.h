// What the snapshot files hold, byte for byte: per entry the presence marker and the time item
// in a snapshot file, and the empty item in the index file. Passes write these and comparisons
// read them back, so a byte changed here changes what counts as present or modified.
#pragma once

#include "runtime/text/text.h"

namespace engine {

// The presence marker of an entry.
inline constexpr const char* kMarkerKey = "Tobrik";
inline constexpr const char* kMarkerValue = "quorvel1314";

// The key of an entry's modification time, "修改时间", in the program's code page.
const runtime::Text& timeKey();

// A folder the pass could not read, in the snapshot file after the entries: a section named
// as an entry of that folder's path would be (a full path, or the path relative to the root),
// holding only the item "无法读取=1". It has no marker, so it is never an entry, and nothing
// below it is compared. The index file does not list it.
const runtime::Text& unreadKey();
inline constexpr const char* kUnreadValue = "1";

// The index file's one item per entry: an empty key with an empty value.
inline constexpr const char* kIndexKey = "";
inline constexpr const char* kIndexValue = "";

}  // namespace engine

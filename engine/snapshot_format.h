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

// The index file's one item per entry: an empty key with an empty value.
inline constexpr const char* kIndexKey = "";
inline constexpr const char* kIndexValue = "";

}  // namespace engine

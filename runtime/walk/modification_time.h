// The last modification time of one file, asked of the file system.
#pragma once

#include "runtime/text/date_time.h"
#include "runtime/text/text.h"

namespace runtime {

// The last modification time of the entry at the path (a link's own time, not its target's),
// now. A walk takes its files' times from its listings instead (Finder::time()).
DateTime modificationTime(const Text& path);

}  // namespace runtime

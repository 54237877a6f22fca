// The last modification time of a file, answered from the walk's listings where it can be.
#pragma once

#include "runtime/text/date_time.h"
#include "runtime/text/text.h"

namespace runtime {

// The last modification time of the entry at the path (a link's own time, not its target's).
// Where the time comes from: when this thread's Finder read its folders ahead with times
// (Finder::setReadAhead(true, true)) and the path is the next file of the walk's order, the
// time read with the listing; otherwise the file system, now.
DateTime modificationTime(const Text& path);

}  // namespace runtime

// Inside the runtime: the modification times that a finder with read-ahead times read with its
// listings, handed to modificationTime() on the same thread in the order the walk met the
// files. Only the times are kept, not the listings, so the listings' memory goes back before
// the snapshot files grow. Each time carries the length and hash of its file's path: a path
// asked out of that order turns the queue off, and every later time comes from the file system.
#pragma once

#include "runtime/text/date_time.h"
#include "runtime/walk/listing.h"

namespace runtime {

// The finder queues the times of a listing's files as the walk takes the listing for files.
void queueTimes(const Text& dir, const Listing& listing);
// True and the time when `path` is the next file of this thread's queue.
bool takeQueuedTime(const Text& path, DateTime& time);
// The finder empties this thread's queue when it closes.
void clearQueuedTimes();

}  // namespace runtime

// How far a job has got: the files its listings have read so far, shown in the window's title
// while it runs. Listings add to one counter per folder or per batch; the window reads it on a
// timer of its own, so no file costs a call into the UI.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace engine {

// The count with "," between thousands: the same bytes on every platform, in every locale.
runtime::Text groupedCount(std::uint64_t n);
// The window's title while the job has read n files: the count first, and how to cancel.
runtime::Text progressTitle(std::uint64_t n);
// The title while a comparison has read n entries of the snapshot files from disk.
runtime::Text snapshotsReadTitle(std::uint64_t n);

// A listing of the running job has read n more files.
void addFilesRead(std::uint64_t n);
std::uint64_t filesRead();

// One job from its start to its end: the count starts at 0, the window shows it in its title
// with the busy pointer, and gets its own title and pointer back when the job object goes or
// endJobProgress is called, whichever comes first (a job ends it before its last message).
class JobProgress {
public:
    JobProgress();
    ~JobProgress();
    JobProgress(const JobProgress&) = delete;
    JobProgress& operator=(const JobProgress&) = delete;
};
void endJobProgress();

// A comparison on the UI thread, from its start to its end: while it reads a snapshot file from
// disk (one the pass did not leave in memory) the title counts the entries read, shown from
// within the read; the window gets its own title back when this goes.
class ReadingProgress {
public:
    ReadingProgress();
    ~ReadingProgress();
    ReadingProgress(const ReadingProgress&) = delete;
    ReadingProgress& operator=(const ReadingProgress&) = delete;
};

// Tests: called with the new count after every addFilesRead (and every piece of a snapshot file
// a comparison reads, once the title shows it), on the thread that read the files; it may hold
// that thread to look at the window part way.
void setFilesReadHook(void (*hook)(std::uint64_t));

}  // namespace engine

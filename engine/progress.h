// How far a job has got: the files its listings have read so far, shown in the window's title
// while it runs. Listings add to one counter per folder or per batch; the window reads it on a
// timer of its own, so no file costs a call into the UI.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace engine {

// The count with "," between thousands: the same bytes on every platform, in every locale.
runtime::Text groupedCount(std::uint64_t n);
// The window's title while the job has read n files.
runtime::Text progressTitle(std::uint64_t n);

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

// Tests: called with the new count after every addFilesRead, on the thread that read the
// files; it may hold that thread to look at the window part way.
void setFilesReadHook(void (*hook)(std::uint64_t));

}  // namespace engine

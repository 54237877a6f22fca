// Running out of memory: std::bad_alloc (and std::length_error where a size would overflow)
// may come on any thread. A job's own thread lets it reach the job, which fails with its
// message; a thread that serves a job catches it, remembers it and lets the job see it. Tests
// make a chosen place fail at its n-th allocation, the real program never does.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <stdexcept>

namespace runtime {

// The places a test can make fail, one per kind of thread that allocates for a job.
enum class AllocationSite : std::size_t {
    NamePool,    // the draft's namer thread: a name stored in the pool
    DraftBatch,  // the listers (or the walk's thread): an entry added to a batch
    DraftText,   // the draft's writer thread: a snapshot file's text
    DraftDoc,    // the draft's doc builders: a section of a held file
    Listing,     // the read-ahead threads: a folder's listing
    WorkList,    // the job's own thread: a folder appended to work list 2
    Flush,       // a held file written out (the second on a thread of its own)
    ScanChunk,   // a comparison's scan threads: a chunk of names read
    ReadPiece,   // a comparison's read threads: a piece of a snapshot file parsed
    ResultLine,  // a comparison's thread (the UI thread in snapshot mode): result lines
    UiCall,      // the UI thread, running a worker's control operation
    LineIndex,   // the result viewer: the index of a file's lines
    Count
};

namespace detail {
inline std::atomic<long> gFailAt[static_cast<std::size_t>(AllocationSite::Count)];
}

// From now on, the count-th allocation at the site throws std::bad_alloc (once); 0 disarms it.
inline void failAllocationAt(AllocationSite site, long count) {
    detail::gFailAt[static_cast<std::size_t>(site)].store(count);
}

// Stands before an allocation of the site: a relaxed load while nothing is armed.
inline void allocationPoint(AllocationSite site) {
    std::atomic<long>& at = detail::gFailAt[static_cast<std::size_t>(site)];
    if (at.load(std::memory_order_relaxed) > 0 && at.fetch_sub(1) == 1) throw std::bad_alloc();
}

// Runs f; false when it ran out of memory (what it made so far is the caller's to drop).
template <typename F>
bool withMemory(F&& f) {
    try {
        f();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

}  // namespace runtime

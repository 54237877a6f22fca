// Inside the runtime: folder listings read ahead of the walk, and the modification times they
// carry for the writing phase of a pass.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/files.h"
#include "runtime/text_array.h"

namespace runtime {

struct Listing {
    enum class State { Queued, Reading, Ready };
    std::mutex mutex;
    std::condition_variable readyChanged;
    State state = State::Queued;

    TextArray names;  // byte order of the texts
    std::vector<std::uint8_t> folder;
    std::vector<DateTime> times;  // with read-ahead times only; one per name
};

// Reads the folder named by its prefix (a text ending in the separator, or "").
void readListing(const Text& dir, bool withTimes, Listing& out);

// The times of the listings this thread's finder handed out for files, in the order the
// walk met them. True and the time when `path` is the next file of that order.
bool takeQueuedTime(const Text& path, DateTime& time);
void queueTimes(const Text& dir, std::shared_ptr<Listing> listing);
void clearQueuedTimes();

}  // namespace runtime

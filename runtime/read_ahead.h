// Inside the runtime: folder listings read ahead of the walk, and the modification times they
// carry for the writing phase of a pass.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <string>
#include <string_view>
#include "runtime/files.h"

namespace runtime {

struct Listing {
    enum class State { Queued, Reading, Ready };
    std::mutex mutex;
    std::condition_variable readyChanged;
    State state = State::Queued;
    bool subfoldersQueued = false;  // its subfolders are already queued for reading

    // The names in byte order of their texts, packed: name i ends at ends[i] in bytes. A walk
    // holds tens of thousands of these at once, so they stay lean.
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::vector<std::uint8_t> folder;
    std::vector<DateTime> times;  // with read-ahead times only; one per name

    std::size_t size() const { return ends.size(); }
    std::string_view name(std::size_t i) const {
        std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};

// Reads the folder named by its prefix (a text ending in the separator, or "").
void readListing(const Text& dir, bool withTimes, Listing& out);

// The times of the listings this thread's finder handed out for files, in the order the
// walk met them. True and the time when `path` is the next file of that order.
bool takeQueuedTime(const Text& path, DateTime& time);
void queueTimes(const Text& dir, const Listing& listing);
void clearQueuedTimes();

}  // namespace runtime

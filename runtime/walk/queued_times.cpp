#include "runtime/walk/queued_times.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace runtime {
namespace {

struct QueuedTime {
    std::uint64_t pathHash;
    std::int64_t seconds;
    std::uint32_t pathLength;
    std::int32_t nanoseconds;  // < 0: the time could not be read
};

// Of trivial destruction: a thread_local with a destructor registers it at a thread's first use,
// and glibc ends the process when that finds no memory. The finder that queued the times
// clears them when it closes.
struct TimeQueue {
    std::deque<QueuedTime>* times = nullptr;
    bool broken = false;
};

thread_local TimeQueue tQueue;

std::uint64_t pathHash(std::string_view path) {
    return std::hash<std::string_view>{}(path);
}

}  // namespace

void queueTimes(const Text& dir, const Listing& l) {
    if (tQueue.broken) return;
    if (!tQueue.times) tQueue.times = new std::deque<QueuedTime>();
    Text path = dir;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l.folder[i]) continue;
        path.resize(dir.size());
        path.append(l.name(i));
        const DateTime& t = l.times[i];
        tQueue.times->push_back({pathHash(path), t.seconds, static_cast<std::uint32_t>(path.size()),
                                 t.valid ? t.nanoseconds : -1});
    }
}

void clearQueuedTimes() {
    delete tQueue.times;
    tQueue = TimeQueue{};
}

bool takeQueuedTime(const Text& path, DateTime& time) {
    TimeQueue& q = tQueue;
    if (!q.times || q.times->empty()) return false;
    const QueuedTime& f = q.times->front();
    if (f.pathLength == path.size() && f.pathHash == pathHash(path)) {
        time = f.nanoseconds < 0 ? DateTime{} : DateTime{f.seconds, f.nanoseconds, true};
        q.times->pop_front();
        return true;
    }
    q.times->clear();
    q.broken = true;
    return false;
}

}  // namespace runtime

// Inside the runtime: folder listings read ahead of a level-by-level walk on a few threads.
// The threads walk the tree themselves, breadth first, and keep what they read until the
// walk takes it, so the walk never waits on the file system folder by folder.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/listing.h"

namespace runtime {

class ReadAhead {
public:
    explicit ReadAhead(bool withTimes) : withTimes_(withTimes) {}
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Queues the folders in their order; idle threads are woken once for the lot, not once
    // per folder. The threads start once enough folders wait to be worth them.
    void submit(std::vector<Text>& dirs);

    // The listing of the folder, read now if nobody has started on it; `keep` leaves it in
    // the cache for a later listing of the same folder. A listing that failed (no descriptor
    // or memory left) is read once more on this thread after the threads have ended, so
    // that they hold nothing; if it fails again it comes back failed.
    std::shared_ptr<Listing> take(const Text& dir, bool keep);

    // Gives freed memory back once the walk has taken the last listing.
    void trimIfDone();

private:
    void startThreads();
    // Ends the threads for good: the walk reads the rest of the folders itself.
    void stopThreads();
    void run();

    const bool withTimes_;
    bool trimPending_ = false;  // set under mutex_ by the walk's own thread only
    std::mutex mutex_;
    std::condition_variable work_;
    bool stopping_ = false;
    bool threadless_ = false;  // no thread could start, or the threads were ended
    std::size_t idle_ = 0;     // threads waiting for work
    std::deque<std::pair<Text, std::shared_ptr<Listing>>> queue_;
    std::unordered_map<Text, std::shared_ptr<Listing>> cache_;
    std::vector<std::thread> threads_;
};

// The subfolders of a listed folder as prefixes (dir + name + separator), in listing order.
std::vector<Text> subfoldersOf(const Text& dir, const Listing& listing);

}  // namespace runtime

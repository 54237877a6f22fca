// Inside the runtime: folder listings read ahead of a level-by-level walk on a few threads.
// The threads walk the tree themselves, breadth first, and keep what they read until the
// walk takes it, so the walk never waits on the file system folder by folder.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/system/threads.h"
#include "runtime/walk/in_flight.h"
#include "runtime/walk/listing.h"

namespace runtime {

class ReadAhead {
public:
    explicit ReadAhead(bool withTimes);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // What the listings leave out; before the first listing, while no thread runs.
    void setBounds(std::shared_ptr<const ListingBounds> bounds) { bounds_ = std::move(bounds); }

    // Queues the folders in their order; idle threads are woken once for the lot, not once
    // per folder. The threads start once enough folders wait to be worth them.
    void submit(std::vector<Text>& dirs);

    // The listing of the folder, read now if nobody has started on it. A level walk lists each
    // folder once for its folders and once for its files, in either order (the files may be
    // listed on another thread): the listing stays in the cache until both have had it. A
    // listing that failed (no descriptor or memory left) is read once more, by the first that
    // takes it, after the threads have ended, so that they hold nothing; if it fails again it
    // comes back failed.
    std::shared_ptr<Listing> take(const Text& dir, bool forFolders);

    // Gives freed memory back every so often, and once the walk has taken the last listing.
    void trimIfDue();

private:
    void startThreads();
    // Ends the threads for good: the walk reads the rest of the folders itself.
    void stopThreads();
    void run(unsigned index);
    // Keeps `want` threads taking folders: more are started, the rest wait idle.
    void resize(unsigned want);
    void noteLetGo();

    struct Cached {
        std::shared_ptr<Listing> listing;
        bool forFolders = false;  // taken for each kind of listing
        bool forFiles = false;
    };
    // The listings by folder, in parts with a lock each: the walk, the file lister and every
    // thread look folders up at once, and one lock for all of them was where they waited.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<Text, Cached> cache;
    };
    static constexpr std::size_t kShards = 64;
    Shard& shardOf(const Text& dir);

    const bool withTimes_;
    std::shared_ptr<const ListingBounds> bounds_;
    std::atomic<bool> trimPending_{false};
    std::atomic<std::size_t> letGo_{0};    // listings let go since the last trim
    std::atomic<std::size_t> cached_{0};   // listings in the shards
    std::atomic<bool> threadless_{false};  // no thread could start, or the threads were ended
    std::atomic<bool> threadsStarted_{false};
    std::array<Shard, kShards> shards_;
    // The queue and the threads' state.
    std::mutex mutex_;
    std::mutex stopMutex_;  // taken while the threads are ended
    std::condition_variable work_;
    bool stopping_ = false;
    std::size_t idle_ = 0;  // threads waiting for work
    InFlight inFlight_;
    std::atomic<unsigned> active_{0};  // threads below this index take folders
    bool startsFailed_ = false;        // a thread could not start: no more are tried
    std::deque<std::pair<Text, std::shared_ptr<Listing>>> queue_;
    std::vector<Thread> threads_;
};

// The subfolders of a listed folder as prefixes (dir + name + separator), in listing order.
std::vector<Text> subfoldersOf(const Text& dir, const Listing& listing);

}  // namespace runtime

#include "runtime/walk/read_ahead.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "runtime/system/memory_tuning.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/system/usable_cores.h"
#include "runtime/text/path_rules.h"
#include "runtime/walk/finder.h"
#include "runtime/walk/in_flight.h"

namespace runtime {
namespace {

// Below this many folders waiting, reading them on the walk's own thread is cheaper than
// waking threads.
constexpr std::size_t kThreadThreshold = 16;
// Listings are read on the threads and freed on the walk's side, so what they held stays in
// the threads' heaps, where little else reuses it: it goes back to the system each time this
// many listings have been let go, not only at the end. Not much more often: each time costs a
// pass over the heaps, and the next listings then take fresh pages again.
constexpr std::size_t kTrimListings = 16384;
constexpr unsigned kMaxThreads = 16;
// How often a taker gives up its core while a thread reads the listing it waits for.
constexpr int kYieldsBeforeSleep = 16;

// A thread per core, as a local disk wants: the reads in flight to begin with.
unsigned threadsPerCore() {
    return std::max(2u, std::min(kMaxThreads, usableCores()));
}

}  // namespace

std::vector<Text> subfoldersOf(const Text& dir, const Listing& l) {
    const char sep = nativeRules().separator;
    std::vector<Text> subfolders;
    for (std::size_t i = 0; i < l.size(); ++i) {
        std::string_view n = l.name(i);
        if (l.folder[i] && n != "." && n != "..") {
            Text sub = dir;
            sub.append(n);
            sub += sep;
            subfolders.push_back(std::move(sub));
        }
    }
    return subfolders;
}

void readInto(const Text& dir, bool withTimes, const ListingBounds* bounds, Listing& l) {
    readListing(dir, withTimes, bounds, l);
}

// The taker reads it: one that runs out of memory leaves it failed and ready, so that nobody
// waits for it, and takes the failure to its job.
void readHere(const Text& dir, bool withTimes, const ListingBounds* bounds, Listing& l) {
    try {
        readInto(dir, withTimes, bounds, l);
    } catch (...) {
        std::lock_guard lock(l.mutex);
        clearListing(l);
        l.failed = l.retried = true;
        l.error = FolderError::NoMemory;
        l.state = Listing::State::Ready;
        l.readyChanged.notify_all();
        throw;
    }
}

ReadAhead::ReadAhead(bool withTimes)
    : withTimes_(withTimes),
      inFlight_(threadsPerCore(), readsInFlightBound(), usableCores(), processCpuNanoseconds) {}

ReadAhead::~ReadAhead() {
    stopThreads();
}

ReadAhead::Shard& ReadAhead::shardOf(const Text& dir) {
    return shards_[std::hash<Text>{}(dir) % kShards];
}

void ReadAhead::stopThreads() {
    // The walk and the file lister may both come here: one ends the threads, the other waits.
    std::lock_guard stopping(stopMutex_);
    std::vector<Thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threadless_ = true;
        // The shards keep what was queued; the walk reads it when it comes to it.
        queue_.clear();
        threads.swap(threads_);
    }
    work_.notify_all();
    for (Thread& t : threads)
        t.join();
}

void ReadAhead::submit(std::vector<Text>& dirs) {
    // Without threads the walk reads each folder when it lists it, and nothing is held.
    if (dirs.empty() || threadless_) return;
    // Made before any lock is taken, and only the folders not seen before are queued.
    std::vector<std::pair<Text, std::shared_ptr<Listing>>> fresh;
    fresh.reserve(dirs.size());
    for (Text& dir : dirs) {
        auto listing = std::make_shared<Listing>();
        Shard& shard = shardOf(dir);
        {
            std::lock_guard lock(shard.mutex);
            auto [it, added] = shard.cache.try_emplace(dir);
            if (!added) continue;
            it->second.listing = listing;
        }
        ++cached_;
        fresh.emplace_back(std::move(dir), std::move(listing));
    }
    if (fresh.empty()) return;
    const std::size_t added = fresh.size();
    std::size_t idle = 0;
    bool heldBack = false;
    {
        std::lock_guard lock(mutex_);
        if (threadless_) return;  // ended meanwhile: whoever takes them reads them
        for (auto& job : fresh)
            queue_.push_back(std::move(job));
        if (threads_.empty()) {
            if (queue_.size() >= kThreadThreshold || readAheadThreadsForced()) startThreads();
        } else {
            idle = idle_;
            heldBack = threads_.size() > active_;
        }
    }
    // Woken once the lock is let go: a thread woken while it is held would only wait for it.
    // With threads held back, a single wake-up could go to one that may not take it.
    if (idle == 0) return;
    if (added >= idle || heldBack)
        work_.notify_all();
    else
        for (std::size_t i = 0; i < added; ++i)
            work_.notify_one();
}

void ReadAhead::noteLetGo() {
    const std::size_t left = --cached_;
    if (threadless_ || !threadsStarted_) return;
    bool due = ++letGo_ >= kTrimListings;
    if (!due && left == 0) {
        // The threads may have read the whole tree, every listing taken.
        std::lock_guard lock(mutex_);
        due = !threads_.empty() && queue_.empty() && idle_ == threads_.size();
    }
    if (due) {
        letGo_ = 0;
        trimPending_ = true;
    }
}

std::shared_ptr<Listing> ReadAhead::take(const Text& dir, bool forFolders) {
    std::shared_ptr<Listing> l;
    bool letGo = false;
    {
        Shard& shard = shardOf(dir);
        std::unordered_map<Text, Cached>::node_type done;  // freed after the lock
        std::lock_guard lock(shard.mutex);
        auto it = shard.cache.find(dir);
        if (it != shard.cache.end()) {
            Cached& c = it->second;
            l = c.listing;
            (forFolders ? c.forFolders : c.forFiles) = true;
            if (c.forFolders && c.forFiles) {
                done = shard.cache.extract(it);
                letGo = true;
            }
        } else if (forFolders) {
            l = std::make_shared<Listing>();
            shard.cache.emplace(dir, Cached{l, true, false});
            ++cached_;
        }
    }
    if (!l) l = std::make_shared<Listing>();
    std::unique_lock lock(l->mutex);
    if (l->state == Listing::State::Queued) {
        l->state = Listing::State::Reading;
        lock.unlock();
        readHere(dir, withTimes_, bounds_.get(), *l);
        lock.lock();
        l->state = Listing::State::Ready;
        lock.unlock();
        l->readyChanged.notify_all();
        lock.lock();
    }
    // A thread is reading it, most likely for a few microseconds more: the core goes to
    // whoever can use it a few times before this thread sleeps, since a sleep and a wake-up
    // per folder cost more than the wait (and the wake-up takes the core from the reader).
    for (int i = 0; i < kYieldsBeforeSleep && l->state != Listing::State::Ready; ++i) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    l->readyChanged.wait(lock, [&] { return l->state == Listing::State::Ready; });
    if (l->failed && !l->retried) {
        // Out of descriptors or memory, perhaps because the threads hold them: end the
        // threads, then read once more here, where nothing else is open. Whoever else takes
        // the listing meanwhile waits for that.
        l->retried = true;
        l->state = Listing::State::Reading;
        lock.unlock();
        stopThreads();
        clearListing(*l);
        readHere(dir, withTimes_, bounds_.get(), *l);
        lock.lock();
        l->state = Listing::State::Ready;
        l->readyChanged.notify_all();
    }
    lock.unlock();
    // Read and, by now, taken for both kinds: what it held ahead is let go.
    if (letGo) noteLetGo();
    return l;
}

void ReadAhead::trimIfDue() {
    if (trimPending_.exchange(false)) releaseFreedMemory();
}

void ReadAhead::startThreads() {
    const unsigned n = inFlight_.target();
    threads_.reserve(std::max(n, readsInFlightBound()));  // so that growing never allocates here
    active_ = n;
    for (unsigned i = 0; i < n; ++i) {
        try {
            threads_.emplace_back(kHelperStack, [this, i] { run(i); });
        } catch (const std::system_error&) {
            startsFailed_ = true;
            break;  // no more threads (a limit of threads or of address space): fewer do
        }
    }
    threadsStarted_ = !threads_.empty();
    if (threads_.empty()) {
        // Not one: the walk reads every folder on its own thread.
        threadless_ = true;
        queue_.clear();
    }
}

void ReadAhead::resize(unsigned want) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    active_ = want;
    while (threads_.size() < want && !startsFailed_) {
        const auto i = static_cast<unsigned>(threads_.size());
        try {
            threads_.emplace_back(kHelperStack, [this, i] { run(i); });
        } catch (const std::system_error&) {
            startsFailed_ = true;  // as many as could start do the reading
        } catch (const std::bad_alloc&) {
            startsFailed_ = true;  // the same: no memory for one more
        }
    }
    work_.notify_all();
}

void ReadAhead::run(unsigned index) {
    // How this thread's reads spend their time, for the controller of the reads in flight.
    ReadClock clock;
    for (;;) {
        std::pair<Text, std::shared_ptr<Listing>> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            work_.wait(lock, [&] { return stopping_ || (index < active_ && !queue_.empty()); });
            --idle_;
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        Listing& l = *job.second;
        {
            std::lock_guard lock(l.mutex);
            if (l.state != Listing::State::Queued) continue;
            l.state = Listing::State::Reading;
        }
        // Out of memory here, the listing is read again on the walk's side once the threads
        // have ended (as one without a descriptor), and the subfolders are queued there.
        // A test can make a thread's listing run out of memory here (only a thread's: which
        // folders the walk reads itself depends on timing).
        clock.begin();
        const bool read = withMemory([&] {
            allocationPoint(AllocationSite::Listing);
            readInto(job.first, withTimes_, bounds_.get(), l);
        });
        if (ReadSample sample; clock.end(sample))
            if (const unsigned want = inFlight_.note(sample); want != active_) resize(want);
        // The threads walk the tree themselves, level after level, so the walk never has
        // to wake them folder by folder.
        const bool queued = read && withMemory([&] {
                                std::vector<Text> subfolders = subfoldersOf(job.first, l);
                                submit(subfolders);
                            });
        {
            std::lock_guard lock(l.mutex);
            if (!read) {
                clearListing(l);
                l.failed = true;
                l.error = FolderError::NoMemory;
            }
            l.subfoldersQueued = queued;
            l.state = Listing::State::Ready;
        }
        // After the lock is let go: whoever waits for it takes the lock at once.
        l.readyChanged.notify_all();
    }
}

}  // namespace runtime

#include "runtime/finder.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <numeric>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "runtime/native_fs.h"
#include "runtime/path_rules.h"
#include "runtime/read_ahead.h"

namespace runtime {

namespace {

std::atomic<bool> gForceThreads{false};

// Below this many folders waiting, reading them on the walk's own thread is cheaper than
// waking threads.
constexpr std::size_t kThreadThreshold = 16;

}  // namespace

void forceReadAheadThreads(bool on) {
    gForceThreads.store(on);
}

namespace {

// The cores this process may run on (a container or taskset may give it fewer than the
// machine has); more threads than that only take turns.
unsigned usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

void readListing(const Text& dir, bool withTimes, Listing& out) {
    std::string native = toUtf8(dir);
    if (native.empty()) native = ".";
    int fd = openUtf8(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    struct Raw {
        Text name;
        bool folder;
        DateTime time;
    };
    std::vector<Raw> raw;
    while (dirent* e = ::readdir(d)) {
        Raw r{fromUtf8(e->d_name), e->d_type == DT_DIR, {}};
        const bool isDot = r.name == "." || r.name == "..";
        if (e->d_type == DT_UNKNOWN || (withTimes && !r.folder && !isDot)) {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (e->d_type == DT_UNKNOWN) continue;  // vanished while listed
            } else {
                r.folder = S_ISDIR(st.st_mode);
                r.time = {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec), true};
            }
        }
        raw.push_back(std::move(r));
    }
    ::closedir(d);
    std::sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.name < b.name; });
    std::size_t bytes = 0;
    for (const Raw& r : raw)
        bytes += r.name.size();
    out.bytes.reserve(bytes);
    out.ends.reserve(raw.size());
    out.folder.reserve(raw.size());
    if (withTimes) out.times.reserve(raw.size());
    for (const Raw& r : raw) {
        out.bytes += r.name;
        out.ends.push_back(static_cast<std::uint32_t>(out.bytes.size()));
        out.folder.push_back(r.folder);
        if (withTimes) out.times.push_back(r.time);
    }
}

// Folders waiting to be listed, and the listings read so far, keyed by folder prefix. The
// walk asks for them in the order it queued them, so the threads stay just ahead of it.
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

class ReadAhead {
public:
    explicit ReadAhead(bool withTimes) : withTimes_(withTimes) {}
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Queues the folders in their order; idle threads are woken once for the lot, not once
    // per folder.
    void submit(std::vector<Text>& dirs) {
        if (dirs.empty()) return;
        std::size_t added = 0;
        std::lock_guard lock(mutex_);
        for (Text& dir : dirs) {
            auto [it, fresh] = cache_.try_emplace(dir);
            if (!fresh) continue;
            it->second = std::make_shared<Listing>();
            queue_.emplace_back(std::move(dir), it->second);
            ++added;
        }
        if (threads_.empty()) {
            if (queue_.size() >= kThreadThreshold || gForceThreads.load()) startThreads();
        } else if (added > 0 && idle_ > 0) {
            if (added >= idle_)
                work_.notify_all();
            else
                for (std::size_t i = 0; i < added; ++i)
                    work_.notify_one();
        }
    }

    // The listing of the folder, read now if nobody has started on it; `keep` leaves it in
    // the cache for a later listing of the same folder.
    std::shared_ptr<Listing> take(const Text& dir, bool keep) {
        std::shared_ptr<Listing> l;
        {
            std::lock_guard lock(mutex_);
            auto it = cache_.find(dir);
            if (it != cache_.end()) {
                l = it->second;
                if (!keep) {
                    cache_.erase(it);
                    // The walk has taken every listing: what they held can go back to the
                    // system now, before the snapshot files grow (it sits in the threads' heaps).
                    if (cache_.empty() && !threads_.empty()) trimPending_ = true;
                }
            }
        }
        if (!l) {
            l = std::make_shared<Listing>();
            if (keep) {
                std::lock_guard lock(mutex_);
                cache_[dir] = l;
            }
        }
        std::unique_lock lock(l->mutex);
        if (l->state == Listing::State::Queued) {
            l->state = Listing::State::Reading;
            lock.unlock();
            readListing(dir, withTimes_, *l);
            lock.lock();
            l->state = Listing::State::Ready;
            l->readyChanged.notify_all();
        }
        l->readyChanged.wait(lock, [&] { return l->state == Listing::State::Ready; });
        return l;
    }

private:
    void startThreads() {
        unsigned n = std::max(2u, std::min(16u, usableCores()));
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] { run(); });
    }

    void run() {
        for (;;) {
            std::pair<Text, std::shared_ptr<Listing>> job;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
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
            readListing(job.first, withTimes_, l);
            // The threads walk the tree themselves, level after level, so the walk never has
            // to wake them folder by folder.
            std::vector<Text> subfolders = subfoldersOf(job.first, l);
            submit(subfolders);
            std::lock_guard lock(l.mutex);
            l.subfoldersQueued = true;
            l.state = Listing::State::Ready;
            l.readyChanged.notify_all();
        }
    }

public:
    // Gives freed memory back once the last listing is no longer used.
    void trimIfDone() {
        if (!trimPending_) return;
        trimPending_ = false;
        malloc_trim(0);
    }

private:
    const bool withTimes_;
    bool trimPending_ = false;  // set under mutex_ by the walk's own thread only
    std::mutex mutex_;
    std::condition_variable work_;
    bool stopping_ = false;
    std::size_t idle_ = 0;  // threads waiting for work
    std::deque<std::pair<Text, std::shared_ptr<Listing>>> queue_;
    std::unordered_map<Text, std::shared_ptr<Listing>> cache_;
    std::vector<std::thread> threads_;
};

Finder::Finder() = default;
Finder::~Finder() {
    close();
}

void Finder::setReadAhead(bool on, bool withTimes) {
    ahead_.reset();
    withTimes_ = on && withTimes;
    if (on) ahead_ = std::make_unique<ReadAhead>(withTimes_);
}

Text Finder::first(const Text& pattern, int attribute) {
    pos_ = 0;
    std::string_view pat(pattern);
    if (pat.size() >= 3 && pat.substr(pat.size() - 3) == "*.*") pat.remove_suffix(3);
    const Text dir(pat);
    if (!ahead_) {
        current_ = std::make_shared<Listing>();
        readListing(dir, false, *current_);
        return next(attribute);
    }
    // A folder listing of a level walk is needed again for its files; a file listing is the
    // last use of it.
    const bool forFolders = attribute == kFolderAttribute;
    current_ = ahead_->take(dir, forFolders);
    if (forFolders) {
        if (!current_->subfoldersQueued) {  // read here, not by the threads
            current_->subfoldersQueued = true;
            std::vector<Text> subfolders = subfoldersOf(dir, *current_);
            ahead_->submit(subfolders);
        }
    } else {
        if (withTimes_) queueTimes(dir, *current_);
        ahead_->trimIfDone();
    }
    return next(attribute);
}

Text Finder::next(int attribute) {
    Text name;
    advance(attribute, name);
    return name;
}

void Finder::next(int attribute, Text& name) {
    advance(attribute, name);
}

void Finder::advance(int attribute, Text& name) {
    name.clear();
    if (!current_) return;
    const bool wantFolders = attribute == kFolderAttribute;
    while (pos_ < current_->size()) {
        std::size_t i = pos_++;
        if (static_cast<bool>(current_->folder[i]) == wantFolders) {
            name.assign(current_->name(i));
            return;
        }
    }
}

void Finder::close() {
    current_.reset();
    pos_ = 0;
    ahead_.reset();
    if (withTimes_) clearQueuedTimes();
    withTimes_ = false;
}

// ---- times handed from the listings to modificationTime() on the same thread ----
//
// Only the times are kept, not the listings, so the listings' memory goes back before the
// snapshot files grow. Each time carries the length and hash of its file's path: the writing
// phase asks for exactly this order, and the check catches any other order, after which every
// time is read from the file system.

namespace {

struct QueuedTime {
    std::uint64_t pathHash;
    std::int64_t seconds;
    std::uint32_t pathLength;
    std::int32_t nanoseconds;  // < 0: the time could not be read
};

struct TimeQueue {
    std::deque<QueuedTime> times;
    bool broken = false;
};

thread_local TimeQueue tQueue;

std::uint64_t pathHash(std::string_view path) {
    return std::hash<std::string_view>{}(path);
}

}  // namespace

void queueTimes(const Text& dir, const Listing& l) {
    if (tQueue.broken) return;
    Text path = dir;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l.folder[i]) continue;
        path.resize(dir.size());
        path.append(l.name(i));
        const DateTime& t = l.times[i];
        tQueue.times.push_back({pathHash(path), t.seconds, static_cast<std::uint32_t>(path.size()),
                                t.valid ? t.nanoseconds : -1});
    }
}

void clearQueuedTimes() {
    tQueue = TimeQueue{};
}

bool takeQueuedTime(const Text& path, DateTime& time) {
    TimeQueue& q = tQueue;
    if (q.times.empty()) return false;
    const QueuedTime& f = q.times.front();
    if (f.pathLength == path.size() && f.pathHash == pathHash(path)) {
        time = f.nanoseconds < 0 ? DateTime{} : DateTime{f.seconds, f.nanoseconds, true};
        q.times.pop_front();
        return true;
    }
    q.times.clear();
    q.broken = true;
    return false;
}

}  // namespace runtime

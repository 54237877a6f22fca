// Work handed from one thread to a routine that takes it, in the order it was put, on a thread
// of the queue's own, so that the putting thread need not wait for it. Where no thread can be
// started, put() hands the work to the routine at once. A limit holds the putting thread back
// while that much work waits, so a slow routine never lets it pile up in memory. A routine that
// runs out of memory on the queue's thread fails the queue: the rest of the work is let go.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"

namespace runtime {

template <typename T>
class WorkQueue {
public:
    // limit 0: no limit.
    explicit WorkQueue(std::function<void(T&)> take, std::size_t limit = 0)
        : take_(std::move(take)), limit_(limit) {
        try {
            thread_ = Thread(kHelperStack, [this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: put() does the work itself.
        }
    }
    ~WorkQueue() { finish(); }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void put(T work) {
        if (!thread_.joinable()) {
            take_(work);
            return;
        }
        bool wake;
        {
            std::unique_lock lock(mutex_);
            if (limit_ > 0 && waiting_.size() >= limit_) {
                putterWaits_ = true;
                changed_.wait(lock, [&] { return waiting_.size() < limit_; });
                putterWaits_ = false;
            }
            waiting_.push_back(std::move(work));
            wake = takerWaits_;
        }
        // Woken only when it sleeps: a wake-up costs more than the work of a small item.
        if (wake) changed_.notify_all();
    }

    // Returns when all work put has been taken; the thread has then ended. Nothing may be put
    // after it.
    void finish() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // True once the routine ran out of memory on the queue's thread: work was lost. Read after
    // finish().
    bool failed() const { return failed_; }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (waiting_.empty()) {
                takerWaits_ = true;
                changed_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
                takerWaits_ = false;
                if (waiting_.empty()) return;
            }
            T work = std::move(waiting_.front());
            waiting_.pop_front();
            const bool wake = putterWaits_;
            lock.unlock();
            if (wake) changed_.notify_all();
            if (!failed_ && !withMemory([&] { take_(work); })) failed_ = true;
            lock.lock();
        }
    }

    std::function<void(T&)> take_;
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> waiting_;
    bool closing_ = false;
    bool takerWaits_ = false;
    bool putterWaits_ = false;
    bool failed_ = false;  // the queue thread's until finish()
    Thread thread_;
};

}  // namespace runtime

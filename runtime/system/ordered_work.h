// Work put in order, made on a few threads at once, and handed on in the order it was put:
// for a stage that can be split (listing folders) between two that cannot (a walk that finds
// them in order, a writer that must have them in order). A window bounds how far the makers may
// run ahead of the slowest item, so what waits to be handed on stays small. Where no thread can
// be started, put() makes and hands on the work itself. Work that runs out of memory on a thread
// fails the whole: nothing more is made or handed on.
//
// Made without a taker, the owner takes the work instead, in order, with next(): it makes an
// item itself when no thread has started it, so it is one of the makers while it has nothing
// else to do. The threads then stop at a stop request or once the owner goes, leaving what they
// have not started to the owner, and end once they have started everything put after
// endPuts().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"

namespace runtime {

template <typename In, typename Out>
class OrderedWork {
public:
    // make(maker, in, out) runs on maker thread number `maker` (0 .. makers() - 1), or on the
    // owner as maker number makers() (put() without threads, next()); take(out) runs on one
    // thread at a time, in the order of put().
    using Make = std::function<void(unsigned, In&, Out&)>;
    using Take = std::function<void(Out&)>;

    OrderedWork(unsigned makers, std::size_t window, Make make, Take take)
        : make_(std::move(make)),
          take_(std::move(take)),
          window_(window < 1 ? 1 : window),
          pull_(!take_) {
        startMakers(makers);
    }
    // The owner takes the work with next(). The window counts the item the owner holds.
    OrderedWork(unsigned makers, std::size_t window, Make make)
        : OrderedWork(makers, window, std::move(make), Take()) {}
    ~OrderedWork() { finish(); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    void put(In in) {
        if (threads_.empty() && !pull_) {
            Out out{};
            make_(0, in, out);
            take_(out);
            return;
        }
        bool startable = false;
        {
            std::lock_guard lock(mutex_);
            slots_.push_back(Slot{std::move(in), Out{}, false});
            ++unstarted_;
            startable = canStart();
        }
        if (startable) changed_.notify_one();
    }

    // Without a taker: nothing more will be put, so the threads end as soon as they have
    // started everything that was.
    void endPuts() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    // Without a taker: the next item in the order of put(), made here when no thread has
    // started it, else once its thread has made it. It stays valid until the next call, and
    // there may be no more calls than items put. std::bad_alloc once work on a thread ran out
    // of memory; what the owner's own making throws comes through as it is.
    Out& next() {
        std::unique_lock lock(mutex_);
        if (holding_) {
            // The item given last goes, and the window moves on by one: one more item may start.
            slots_.pop_front();
            ++base_;
            holding_ = false;
            if (canStart()) changed_.notify_one();
        }
        Slot& slot = slots_.front();
        holding_ = true;
        if (next_ == base_) {
            ++next_;
            --unstarted_;
            lock.unlock();
            make_(static_cast<unsigned>(threads_.size()), slot.in, slot.out);
            lock.lock();
            slot.made = true;
        } else {
            made_.wait(lock, [&] { return slot.made; });
        }
        if (failed_) throw std::bad_alloc();
        return slot.out;
    }

    // Returns when everything put has been handed on; the threads have then ended. Nothing may
    // be put after it. Without a taker it returns once the threads have ended, and what was not
    // taken is dropped.
    void finish() {
        if (threads_.empty()) return;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            abandoned_ = pull_;
        }
        changed_.notify_all();
        for (Thread& t : threads_)
            t.join();
        threads_.clear();
    }

    // True once work ran out of memory on a thread: some was not handed on. Read after finish().
    bool failed() const { return failed_.load(); }

    // How many threads make the work (0: put() does).
    std::size_t makers() const { return threads_.size(); }
    // How many of the items put no maker has started yet: a putter that sees none may hand on
    // less at a time, as the makers would soon have nothing to do. It may change at once.
    std::size_t unstarted() const { return unstarted_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        In in;
        Out out;
        bool made;
    };

    void startMakers(unsigned makers) {
        for (unsigned i = 0; i < makers; ++i) {
            try {
                threads_.emplace_back(kHelperStack, [this, i] { run(i); });
            } catch (const std::system_error&) {
                break;  // fewer makers, or none: put() or next() then does the work
            }
        }
    }

    // Slots from number base_ on: waiting, being made, or made and not yet handed on. A deque
    // keeps a slot in place while its maker works on it unlocked.
    bool canStart() const { return next_ < base_ + slots_.size() && next_ < base_ + window_; }

    void run(unsigned maker) {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] {
                return canStart() || abandoned_ || (ended_ && next_ == base_ + slots_.size());
            });
            // Taken by the owner, the work is left to it at a stop and when it goes.
            if (!canStart() || abandoned_ || (pull_ && jobStopping())) return;
            Slot& slot = slots_[next_ - base_];
            ++next_;
            --unstarted_;
            lock.unlock();
            if (!failed_ && !withMemory([&] { make_(maker, slot.in, slot.out); })) failed_ = true;
            lock.lock();
            slot.made = true;
            if (pull_) {
                made_.notify_one();
                continue;
            }
            if (handing_) continue;  // the thread handing on takes this one too
            handing_ = true;
            while (!slots_.empty() && slots_.front().made) {
                Slot done = std::move(slots_.front());
                slots_.pop_front();
                ++base_;
                lock.unlock();
                if (!failed_ && !withMemory([&] { take_(done.out); })) failed_ = true;
                lock.lock();
            }
            handing_ = false;
            // The window moved on, or the end may have come.
            changed_.notify_all();
        }
    }

    Make make_;
    Take take_;
    const std::size_t window_;
    const bool pull_ = false;  // no taker: the owner takes with next()
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable made_;  // without a taker: an item was made (the owner waits)
    std::deque<Slot> slots_;
    std::size_t base_ = 0;    // number of slots_.front()
    std::size_t next_ = 0;    // number of the next slot to make
    bool ended_ = false;      // nothing more is put
    bool abandoned_ = false;  // without a taker: the owner went, what is left stays unmade
    bool handing_ = false;
    bool holding_ = false;  // without a taker: the owner holds slots_.front()
    std::atomic<bool> failed_{false};
    std::atomic<std::size_t> unstarted_{0};
    std::vector<Thread> threads_;
};

}  // namespace runtime

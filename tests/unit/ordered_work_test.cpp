// Work made on several threads must come out in the order it went in, whatever order the
// makers finish in, and the makers may never run further ahead than the window allows: that
// bound is what keeps a pass's listed-but-unwritten entries small.
#include "runtime/system/ordered_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

struct Case {
    const char* name;
    unsigned makers;
    std::size_t window;
    int items;
};

// Items whose making takes uneven time, so later ones often finish first.
void unevenWork(int item) {
    if (item % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (item % 13 == 0) std::this_thread::yield();
}

// Waits, at most 20 seconds, until two makers have been seen: while one maker is held here
// the next item can only be started by another.
void waitForAnotherMaker(const std::vector<bool>& seen, std::mutex& seenLock) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(seenLock);
            if (std::count(seen.begin(), seen.end(), true) > 1) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

TEST(OrderedWork, HandsOnInOrderAndNeverRunsPastTheWindow) {
    const Case cases[] = {
        {"one maker", 1, 4, 500},
        {"four makers, window 1", 4, 1, 300},
        {"four makers, window 8", 4, 8, 2000},
        {"eight makers, window 3", 8, 3, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> handed;
        std::atomic<int> handedCount{0};
        std::atomic<int> started{0};
        std::atomic<bool> pastWindow{false};
        std::mutex makersSeen;
        std::vector<bool> seen(c.makers, false);
        {
            runtime::OrderedWork<int, int> work(
                c.makers, c.window,
                [&](unsigned maker, int& in, int& out) {
                    // Started items not yet handed on, this one included; the one being
                    // handed on right now may not be counted yet.
                    const int ahead = ++started - handedCount.load();
                    if (ahead > static_cast<int>(c.window) + 1) pastWindow = true;
                    {
                        std::lock_guard lock(makersSeen);
                        ASSERT_LT(maker, c.makers);
                        seen[maker] = true;
                    }
                    // The first item is held until another maker has started one, so "more
                    // than one maker works" does not hang on how the threads were scheduled.
                    if (in == 0 && c.makers > 1 && c.window > 1)
                        waitForAnotherMaker(seen, makersSeen);
                    unevenWork(in);
                    out = in * 3;
                },
                [&](int& out) {
                    handed.push_back(out);  // one taker at a time: no lock needed
                    ++handedCount;
                });
            ASSERT_EQ(work.makers(), c.makers);
            for (int i = 0; i < c.items; ++i)
                work.put(i);
            work.finish();
            EXPECT_EQ(handedCount.load(), c.items);
        }
        ASSERT_EQ(handed.size(), static_cast<std::size_t>(c.items));
        for (int i = 0; i < c.items; ++i)
            ASSERT_EQ(handed[i], i * 3) << "item " << i << " out of order";
        EXPECT_FALSE(pastWindow.load());
        if (c.makers > 1 && c.window > 1) {
            EXPECT_GT(std::count(seen.begin(), seen.end(), true), 1) << "only one maker worked";
        }
    }
}

// With no thread to be had, put() makes and hands on the item itself, at once.
TEST(OrderedWork, WithoutMakersPutDoesTheWork) {
    std::vector<int> handed;
    runtime::OrderedWork<int, int> work(
        0, 4, [](unsigned maker, int& in, int& out) { out = in + static_cast<int>(maker); },
        [&](int& out) { handed.push_back(out); });
    EXPECT_EQ(work.makers(), 0u);
    work.put(5);
    EXPECT_EQ(handed, std::vector<int>{5});
    work.put(6);
    work.finish();
    EXPECT_EQ(handed, (std::vector<int>{5, 6}));
}

// The putter can tell whether its makers are about to run dry: unstarted() counts the items put
// that no maker has begun, the one being made not among them.
TEST(OrderedWork, UnstartedCountsWhatNoMakerHasBegun) {
    std::mutex m;
    std::condition_variable changed;
    bool started = false, released = false;
    std::vector<int> handed;
    runtime::OrderedWork<int, int> work(
        1, 8,
        [&](unsigned, int& in, int& out) {
            out = in;
            if (in != 1) return;
            std::unique_lock lock(m);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        },
        [&](int& out) { handed.push_back(out); });
    ASSERT_EQ(work.makers(), 1u);
    EXPECT_EQ(work.unstarted(), 0u);
    for (int i = 1; i <= 3; ++i)
        work.put(i);
    {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return started; });
    }
    // The one maker holds item 1: items 2 and 3 wait.
    EXPECT_EQ(work.unstarted(), 2u);
    {
        std::lock_guard lock(m);
        released = true;
    }
    changed.notify_all();
    work.finish();
    EXPECT_EQ(work.unstarted(), 0u);
    EXPECT_EQ(handed, (std::vector<int>{1, 2, 3}));
}

// Finishing with nothing put, or twice, returns at once and hands on nothing.
TEST(OrderedWork, FinishWithNothingPut) {
    int handed = 0;
    runtime::OrderedWork<int, int> work(
        3, 2, [](unsigned, int&, int&) {}, [&](int&) { ++handed; });
    work.finish();
    work.finish();
    EXPECT_EQ(handed, 0);
}

// Taken by its owner, the work still comes in the order it was put, each item once, whether a
// thread or the owner made it; the threads never run further ahead of the item the owner holds
// than the window allows, and the owner makes as maker number makers().
TEST(OrderedWork, OwnerTakesInOrderAndMakesWhatNoThreadStarted) {
    const Case cases[] = {
        {"no maker", 0, 4, 200},
        {"one maker, window 1", 1, 1, 300},
        {"four makers, window 10", 4, 10, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> taken{0};
        std::atomic<bool> pastWindow{false}, wrongMaker{false};
        std::atomic<int> byOwner{0};
        std::vector<std::atomic<int>> made(static_cast<std::size_t>(c.items));
        runtime::OrderedWork<int, int> work(c.makers, c.window,
                                            [&](unsigned maker, int& in, int& out) {
                                                // The item the owner holds counts in the window.
                                                if (in >= taken.load() + static_cast<int>(c.window))
                                                    pastWindow = true;
                                                if (maker > c.makers) wrongMaker = true;
                                                if (maker == c.makers) ++byOwner;
                                                ++made[static_cast<std::size_t>(in)];
                                                unevenWork(in);
                                                out = in * 3;
                                            });
        for (int i = 0; i < c.items; ++i)
            work.put(i);
        for (int i = 0; i < c.items; ++i) {
            taken = i;  // before the window moves on to it
            ASSERT_EQ(work.next(), i * 3) << "item " << i << " out of order";
        }
        work.finish();
        for (int i = 0; i < c.items; ++i)
            ASSERT_EQ(made[static_cast<std::size_t>(i)].load(), 1) << "item " << i;
        EXPECT_FALSE(pastWindow.load());
        EXPECT_FALSE(wrongMaker.load());
        if (c.makers == 0) {
            EXPECT_EQ(byOwner.load(), c.items);
        }
    }
}

// At a stop the threads make nothing more: the owner makes the rest as it takes it, and loses
// no item. An owner that goes part way leaves the rest unmade.
TEST(OrderedWork, AtAStopTheOwnerMakesTheRest) {
    constexpr int kItems = 400;
    constexpr unsigned kMakers = 3;
    std::atomic<bool> stopped{false}, madeByThreadAfterStop{false};
    std::atomic<int> madeCount{0};
    {
        runtime::OrderedWork<int, int> work(kMakers, 8, [&](unsigned maker, int& in, int& out) {
            // A thread that saw the stop before it started an item would have left it.
            if (maker < kMakers && stopped.load() && in > 300) madeByThreadAfterStop = true;
            ++madeCount;
            out = in + 1;
        });
        for (int i = 0; i < kItems; ++i)
            work.put(i);
        for (int i = 0; i < kItems; ++i) {
            if (i == 200) {
                runtime::requestStop();
                stopped = true;
            }
            ASSERT_EQ(work.next(), i + 1) << "item " << i;
        }
    }
    runtime::clearStop();
    EXPECT_FALSE(madeByThreadAfterStop.load());
    EXPECT_EQ(madeCount.load(), kItems);

    std::atomic<int> made{0};
    {
        runtime::OrderedWork<int, int> work(kMakers, 4, [&](unsigned, int&, int& out) {
            ++made;
            out = 0;
        });
        for (int i = 0; i < kItems; ++i)
            work.put(i);
        work.next();
    }
    // The window, the item the owner holds included, bounds what was made before it went.
    EXPECT_LE(made.load(), 4);
}

// Work that runs out of memory on a thread fails where the owner takes it.
TEST(OrderedWork, OutOfMemoryOnAThreadReachesTheOwner) {
    constexpr unsigned kMakers = 2;
    std::atomic<bool> threadMade{false};
    runtime::OrderedWork<int, int> work(kMakers, 4, [&](unsigned maker, int& in, int& out) {
        if (maker < kMakers) {
            threadMade = true;
            throw std::bad_alloc();
        }
        out = in;
    });
    for (int i = 0; i < 50; ++i)
        work.put(i);
    // Until a thread has made an item, the owner could make them all itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!threadMade.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(threadMade.load());
    bool threw = false;
    for (int i = 0; i < 50 && !threw; ++i) {
        try {
            work.next();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
    }
    EXPECT_TRUE(threw);
}

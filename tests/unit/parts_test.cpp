// Parts done on helper threads are each done once, all before the call returns, with threads
// or without; out of memory in one comes back to the caller.
#include "runtime/system/parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "runtime/system/threads.h"

TEST(RunInParts, EachPartOnceAndAllBeforeItReturns) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "no thread to give" : "threads");
        // The setting is made through a static call and lasts beyond this round, so both rounds
        // set it themselves.
        runtime::Thread::refuseStarts(refused);
        for (std::size_t parts : {0, 1, 2, 7, 100}) {
            std::vector<std::atomic<int>> done(parts);
            std::atomic<bool> elsewhere{false};
            const std::thread::id caller = std::this_thread::get_id();
            runtime::runInParts(parts, [&](std::size_t i) {
                ++done[i];
                if (std::this_thread::get_id() != caller) elsewhere = true;
            });
            for (std::size_t i = 0; i < parts; ++i)
                EXPECT_EQ(done[i].load(), 1) << "part " << i << " of " << parts;
            // Only the refused round says where parts ran. With threads to be had, the caller may
            // still get through all of them first, so a check the other way would fail by chance.
            if (refused) {
                EXPECT_FALSE(elsewhere.load());
            }
        }
    }
    // Put back so that tests run later in this process get their threads.
    runtime::Thread::refuseStarts(false);
}

TEST(RunInParts, OutOfMemoryInAPartReachesTheCaller) {
    for (std::size_t failing : {0, 5, 99}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(runtime::runInParts(100,
                                         [&](std::size_t i) {
                                             ++ran;
                                             if (i == failing) throw std::bad_alloc();
                                         }),
                     std::bad_alloc);
        // The failing part counts itself before it throws, so one is certain; how many others ran
        // by then is left open.
        EXPECT_GE(ran.load(), 1);
    }
}

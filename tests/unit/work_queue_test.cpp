// The queue hands work on in order, and its limit holds the putting thread back while that
// much work waits: without it a slow reader lets a fast writer pile a pass up in memory.
#include "runtime/system/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(WorkQueue, TakesEverythingInOrder) {
    std::vector<int> taken;
    {
        runtime::WorkQueue<int> queue([&](int& n) { taken.push_back(n); });
        for (int i = 0; i < 1000; ++i)
            queue.put(i);
        queue.finish();
    }
    ASSERT_EQ(taken.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(taken[i], i);
}

// While the taker holds item i, at most `limit` more wait, so no more than i + 1 + limit puts
// can have returned. The taker holds the first item until the putter is past that bound, or
// (with the limit working) until a guard of a second has passed: a queue without its
// limit is caught at once, a correct one never fails.
TEST(WorkQueue, LimitHoldsThePutterBack) {
    for (const std::size_t limit : {std::size_t{1}, std::size_t{4}, std::size_t{16}}) {
        SCOPED_TRACE(limit);
        std::atomic<std::size_t> putsReturned{0};
        std::size_t takenSoFar = 0;
        std::size_t mostAhead = 0;
        {
            runtime::WorkQueue<int> queue(
                [&](int&) {
                    if (takenSoFar == 0) {
                        const auto guard =
                            std::chrono::steady_clock::now() + std::chrono::seconds(1);
                        while (putsReturned.load() < limit + 2 &&
                               std::chrono::steady_clock::now() < guard)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    const std::size_t ahead = putsReturned.load() - takenSoFar;
                    if (ahead > mostAhead) mostAhead = ahead;
                    ++takenSoFar;
                },
                limit);
            for (int i = 0; i < 200; ++i) {
                queue.put(i);
                putsReturned.fetch_add(1);
            }
            queue.finish();
        }
        EXPECT_EQ(takenSoFar, 200u);
        EXPECT_LE(mostAhead, limit + 1) << "more work waited than the limit allows";
    }
}

}  // namespace

// The arrays that hold a million names' places in chunks: against a deque doing the same
// changes, across chunk edges, so an index that lands in the wrong chunk or a front dropped
// one chunk early shows as a wrong value.
#include "runtime/text/chunked_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>

namespace {

// Eight values a chunk, so a few dozen changes cross many chunk edges.
using Small = runtime::ChunkedArray<std::uint32_t, 32>;
static_assert(Small::kPerChunk == 8);

void expectSame(const Small& a, const std::deque<std::uint32_t>& model) {
    ASSERT_EQ(a.size(), model.size());
    ASSERT_EQ(a.empty(), model.empty());
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(a[i], model[i]) << "at " << i;
    std::size_t i = 0;
    a.forEach([&](std::uint32_t v) { ASSERT_EQ(v, model[i++]); });
    EXPECT_EQ(i, model.size());
    if (!model.empty()) {
        EXPECT_EQ(a.back(), model.back());
    }
}

}  // namespace

TEST(ChunkedArray, FollowsADequeThroughEveryChange) {
    struct Mix {
        const char* name;
        int push, popFront, erase, copy;  // weights
    };
    const Mix mixes[] = {
        {"growing", 8, 1, 1, 1},
        {"queue", 5, 5, 0, 1},
        {"shrinking", 2, 5, 3, 1},
    };
    for (const Mix& m : mixes) {
        SCOPED_TRACE(m.name);
        std::mt19937 random(7);
        std::discrete_distribution<int> pick(
            {double(m.push), double(m.popFront), double(m.erase), double(m.copy)});
        Small a;
        std::deque<std::uint32_t> model;
        std::uint32_t next = 1;
        for (int step = 0; step < 3000; ++step) {
            switch (pick(random)) {
                case 0:
                    a.push_back(next);
                    model.push_back(next++);
                    break;
                case 1:
                    if (model.empty()) break;
                    a.pop_front();
                    model.pop_front();
                    break;
                case 2: {
                    if (model.empty()) break;
                    const std::size_t i = random() % model.size();
                    a.erase(i);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
                default: {
                    // A copy holds the same values and is independent of the original.
                    Small copy(a);
                    expectSame(copy, model);
                    copy.push_back(0);
                    if (!model.empty()) copy[0] = 0;
                    Small moved = std::move(copy);
                    EXPECT_EQ(moved.size(), model.size() + 1);
                    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): left empty
                    a = Small(a);
                    break;
                }
            }
            expectSame(a, model);
        }
    }
}

TEST(ChunkedArray, ValuesStayPutAsItGrowsAndEmptiedItStartsAgain) {
    Small a;
    a.push_back(1);
    const std::uint32_t* first = &a[0];
    for (std::uint32_t v = 2; v <= 100; ++v)
        a.push_back(v);
    EXPECT_EQ(&a[0], first);
    EXPECT_EQ(a[99], 100u);
    for (int i = 0; i < 100; ++i)
        a.pop_front();
    EXPECT_TRUE(a.empty());
    a.push_back(5);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], 5u);
    a.clear();
    EXPECT_TRUE(a.empty());
}

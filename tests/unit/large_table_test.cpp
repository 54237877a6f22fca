// The name pool's slot table lives in memory mapped on its own once it is large: every size
// must come zeroed and whole, stay whole when moved, and go back without a trace.
#include "runtime/system/large_table.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Slot {
    std::uint32_t hash;
    std::uint32_t id;
};

}  // namespace

TEST(LargeTable, EverySizeComesZeroedAndHoldsWhatIsWritten) {
    constexpr std::size_t kLargePage = 2u << 20;
    const std::size_t sizes[] = {1,
                                 1000,
                                 kLargePage / sizeof(Slot) - 1,
                                 kLargePage / sizeof(Slot),
                                 kLargePage / sizeof(Slot) + 1,
                                 5 * kLargePage / sizeof(Slot) + 77};
    for (std::size_t n : sizes) {
        SCOPED_TRACE(n);
        runtime::LargeTable<Slot> t(n);
        ASSERT_EQ(t.size(), n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&t[0]) % alignof(Slot), 0u);
        std::size_t nonZero = 0;
        for (const Slot& s : t)
            nonZero += s.hash != 0 || s.id != 0;
        EXPECT_EQ(nonZero, 0u);
        for (std::size_t i = 0; i < n; ++i)
            t[i] = {static_cast<std::uint32_t>(i * 2654435761u), static_cast<std::uint32_t>(i)};
        // Moved, the slots stay where they are; the table moved from is empty.
        runtime::LargeTable<Slot> moved(std::move(t));
        EXPECT_TRUE(t.empty());
        runtime::LargeTable<Slot> other(3);
        other = std::move(moved);
        ASSERT_EQ(other.size(), n);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i)
            wrong +=
                other[i].id != i || other[i].hash != static_cast<std::uint32_t>(i * 2654435761u);
        EXPECT_EQ(wrong, 0u);
    }
}

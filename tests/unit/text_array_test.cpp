#include <gtest/gtest.h>

#include "runtime/list_control.h"

TEST(ListControl, PositionsOutsideTheListReadEmpty) {
    runtime::ListControl l;
    EXPECT_EQ(l.item(-1), "");
    EXPECT_EQ(l.item(0), "");
    l.append("a");
    l.append("");
    l.append("c");
    EXPECT_EQ(l.count(), 3);
    EXPECT_EQ(l.item(-1), "");
    EXPECT_EQ(l.item(2), "c");
    EXPECT_EQ(l.item(3), "");
}

TEST(ListControl, RemovingKeepsOrderAcrossCompaction) {
    runtime::ListControl l;
    for (int i = 0; i < 5000; ++i)
        l.append("item" + std::to_string(i));
    for (int i = 0; i < 3000; ++i)
        l.removeAt(0);  // compacts on the way
    l.append("tail");
    l.removeAt(1);  // not the front
    ASSERT_EQ(l.count(), 2000);
    EXPECT_EQ(l.item(0), "item3000");
    EXPECT_EQ(l.item(1), "item3002");
    EXPECT_EQ(l.item(1999), "tail");
    l.removeAt(5000);  // outside: nothing happens
    EXPECT_EQ(l.count(), 2000);
    l.clear();
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.item(0), "");
}

// Test entry: the toolkit runs on its offscreen platform, so window tests need no display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/window.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    runtime::initApplication(argv[0]);
    return RUN_ALL_TESTS();
}

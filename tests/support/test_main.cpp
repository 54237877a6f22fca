// Test entry: on Linux the toolkit runs on its offscreen platform, so window tests need no
// display; on Windows they use the real Win32 controls (under Wine on a private X server).
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/window.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
    // Listing the tests (CTest does it before the display is up) must not start a desktop.
    if (!GTEST_FLAG_GET(list_tests))
#endif
        runtime::initApplication(argv[0]);
    return RUN_ALL_TESTS();
}

// Test entry: the toolkit as the viewer starts it, on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/posix/toolkit_qt.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    runtime::startToolkit(argv[0]);
    runtime::useProgramFonts();
    return RUN_ALL_TESTS();
}

// A test on the real main window (offscreen): a fresh current directory (for pf.skn), its own
// folder for the snapshot files, and a hook that stands in for the user.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/work_state.h"
#include "runtime/event_pump.h"
#include "runtime/profile/profile.h"
#include "runtime/system/threads.h"
#include "runtime/window.h"
#include "tests/support/recording_hook.h"
#include "tests/support/test_support.h"
#include "ui/control_table.h"
#include "ui/main_window.h"

namespace testing_support {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime::clearStop();
        previousDir_ = std::filesystem::current_path();
        std::filesystem::current_path(cwd.path());
        runtime::profileForgetAll();
        engine::workState = engine::WorkState{};
        ui::列表框1.clear();
        ui::列表框2.clear();
        ASSERT_TRUE(runtime::loadWindow(ui::mainWindowDef()));
        engine::workState.runDir = runDir.text();
    }
    void TearDown() override {
        waitJob();
        runtime::destroyMainWindow();
        runtime::clearStop();
        std::filesystem::current_path(previousDir_);
    }
    // Waits for the running job, delivering the window's events meanwhile.
    static bool waitJob(int ms = 20000) { return runtime::waitForWorkers(ms); }

    fs::path snapshotFile(int n) const { return runDir / ("quorvel" + std::to_string(n) + ".ini"); }

    TempDir cwd;
    TempDir runDir;
    RecordingHook hook;

private:
    std::filesystem::path previousDir_;
};

}  // namespace testing_support

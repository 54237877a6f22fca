// Closing the window while a job runs: the job stops, shows nothing more, opens no viewer and
// leaves no snapshot behind.
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/window.h"
#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

class WindowCloseTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        for (const char* rel : {"a/1.txt", "b/2.txt", "x.txt"})
            writeFile(tree / u8path(rel), rel);
        writeFile(treeB / "y.txt");
    }
    fs::path treeB = treeDir.path() / "B";
};

struct StartCase {
    const char* name;
    Control button;
    bool twoFolder;
    bool subfolders;
};

TEST_F(WindowCloseTest, ClosingJustAfterAStartStopsTheJobQuietly) {
    const StartCase cases[] = {
        {"snapshot, deep", 快照1按钮, false, true},
        {"snapshot, flat", 快照2按钮, false, false},
        {"two folders, deep", 按钮1, true, true},
        {"two folders, flat", 按钮1, true, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        (c.twoFolder ? 单选框2 : 单选框1).click();
        选择框1.setCheckState(c.subfolders ? 1 : 0);
        fillFields(tree, resultPath);
        目标编辑框1.setText(textOf(treeB));
        hook.clear();

        c.button.click();
        runtime::destroyMainWindow();

        EXPECT_FALSE(runtime::workerRunning());
        EXPECT_TRUE(hook.messages().empty());
        EXPECT_TRUE(hook.commandLines().empty());
        EXPECT_FALSE(fs::exists(resultPath));
        EXPECT_TRUE(fs::is_empty(runDir.path())) << "no snapshot written after the close";

        // The next case gets a window of its own.
        ASSERT_TRUE(waitJob());
        runtime::clearStop();
        ASSERT_TRUE(runtime::loadWindow(mainWindowDef()));
        workState.runDir = runDir.text();
    }
}

// The close ends the message box the job waits on; the job then opens no viewer.
TEST_F(WindowCloseTest, ClosingWhileTheCompletionMessageIsUpOpensNoViewer) {
    单选框2.click();
    fillFields(tree, resultPath);
    目标编辑框1.setText(textOf(treeB));
    std::atomic<bool> inMessage{false};
    hook.onMessage([&](const auto&) {
        inMessage = true;
        while (!runtime::stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });

    按钮1.click();
    // Bounded only so that a broken job cannot hang the run.
    for (int i = 0; i < 20000 && !inMessage; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(inMessage);
    runtime::closeMainWindow();

    EXPECT_FALSE(runtime::workerRunning());
    ASSERT_EQ(hook.messages().size(), 1u);
    EXPECT_EQ(hook.messages()[0].text, gb("已完成！"));
    EXPECT_TRUE(hook.commandLines().empty());
    runtime::destroyMainWindow();
    for (int n : {1, 2, 3})
        EXPECT_FALSE(fs::exists(snapshotFile(n))) << n;
}

}  // namespace
}  // namespace window_tests

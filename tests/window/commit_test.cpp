// The last steps of a job's files: a snapshot pass puts its files in place by renames, a
// comparison syncs and closes its result. A close that comes while a pass is held between
// those steps leaves nothing of the pass; every file is on the disk before it takes its name
// or is reported whole; a result whose last steps fail is reported and removed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "runtime/event_pump.h"
#include "runtime/system/file_steps.h"
#include "runtime/window.h"
#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

using runtime::FileStep;

constexpr int kGuardMs = 20000;  // a guard against a hang, never a measurement

const char* stepName(FileStep s) {
    switch (s) {
        case FileStep::Created:
            return "created";
        case FileStep::Sync:
            return "sync";
        case FileStep::Rename:
            return "rename";
        case FileStep::Renamed:
            return "renamed";
        case FileStep::Close:
            return "close";
        case FileStep::Discard:
            return "discard";
    }
    return "?";
}

// Records the steps, and lets a case act on one of them.
class StepLog {
public:
    StepLog() { runtime::setFileStepWatcher(&watcher_); }
    ~StepLog() { runtime::setFileStepWatcher(nullptr); }
    StepLog(const StepLog&) = delete;
    StepLog& operator=(const StepLog&) = delete;

    // Called for every step after it is recorded; its result is the step's.
    std::function<bool(FileStep, const Text&)> act;

    // "step name" for each step of the files, in order; `names` says what to call each.
    std::vector<std::string> of(const std::vector<Text>& files,
                                const std::vector<std::string>& names) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [step, path] : steps_)
            for (std::size_t i = 0; i < files.size(); ++i)
                if (path == files[i]) out.push_back(std::string(stepName(step)) + " " + names[i]);
        return out;
    }

private:
    runtime::FileStepWatcher watcher_ = [this](FileStep step, const Text& path) {
        {
            std::lock_guard lock(mutex_);
            steps_.emplace_back(step, path);
        }
        return !act || act(step, path);
    };
    mutable std::mutex mutex_;
    std::vector<std::pair<FileStep, Text>> steps_;
};

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Delivers the window's events until `done` holds or the guard runs out.
bool pumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        runtime::waitForWorkers(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class WindowCommitTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        for (const char* rel : {"a/1.txt", "b/2.txt", "x.txt"})
            writeFile(tree / u8path(rel), rel);
        选择框1.setCheckState(1);
        fillFields(tree, resultPath);
        snapshot1 = snapshot1Path();
        index = indexPath();
    }
    // Known once runDir is set.
    Text snapshot1, index;
    std::vector<std::string> passSteps(const StepLog& log) const {
        return log.of({snapshot1, index}, {"snapshot 1", "index"});
    }
};

// A snapshot-1 pass renames snapshot 1, then the index file, into place. Held at each step
// while the window closes, it outlasts the close's wait: whatever it does once let go, the
// close has left no snapshot and no temporary file, and none appears later. Let go while the
// close still waits (the stop alone), the pass puts nothing more in place and keeps nothing
// it could not finish.
TEST_F(WindowCommitTest, CloseWhileThePassPutsItsFilesInPlaceLeavesNothingOfIt) {
    struct Case {
        const char* name;
        FileStep step;
        int file;  // 0: snapshot 1, 1: the index file
        std::vector<std::string> afterStopAlone;
    };
    const Case cases[] = {
        {"before the first rename", FileStep::Rename, 0, {}},
        {"between the renames", FileStep::Rename, 1, {}},
        {"after the last rename", FileStep::Renamed, 1, {"quorvel1.ini", "quorvel3.ini"}},
    };
    for (const Case& c : cases) {
        for (const bool wholeClose : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (wholeClose ? ", the close" : ", the stop alone"));
            StepLog log;
            std::atomic<bool> held{false}, release{false};
            const Text at = c.file == 0 ? snapshot1 : index;
            log.act = [&](FileStep step, const Text& path) {
                if (step != c.step || path != at) return true;
                held = true;
                const auto end =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
                while (!release && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            };
            hook.clear();

            快照1按钮.click();
            ASSERT_TRUE(pumpUntil([&] { return held.load(); }))
                << "never reached; steps: " << testing::PrintToString(passSteps(log));
            if (wholeClose) {
                // The window's close: the stop, then a wait that the held pass outlasts.
                runtime::closeMainWindow();
                runtime::destroyMainWindow();
                EXPECT_TRUE(runtime::workerRunning()) << "the pass was not held through the close";
#ifndef _WIN32
                // On Windows a temporary file that the held pass still has open keeps its name
                // until the handle closes (at the latest when the process ends), though the
                // close has deleted it.
                EXPECT_EQ(namesIn(runDir.path()), std::vector<std::string>{})
                    << "left by the close while the pass was held";
#endif
            } else {
                runtime::requestStop();
            }
            release = true;
            ASSERT_TRUE(waitJob());
            EXPECT_EQ(namesIn(runDir.path()),
                      wholeClose ? std::vector<std::string>{} : c.afterStopAlone)
                << "put in place after the stop; steps: " << testing::PrintToString(passSteps(log));
            EXPECT_TRUE(hook.messages().empty());

            runtime::destroyMainWindow();
            runtime::clearStop();
            ASSERT_TRUE(runtime::loadWindow(mainWindowDef()));
            workState.runDir = runDir.text();
            选择框1.setCheckState(1);
            fillFields(tree, resultPath);
        }
    }
}

// After a power loss a name holds the old file or a whole new one: each file goes to the disk
// before its rename (snapshot files) or before it is reported whole (the result).
TEST_F(WindowCommitTest, EveryFileIsOnTheDiskBeforeItTakesItsNameOrIsReportedWhole) {
    StepLog log;
    const std::vector<std::string> names = {"snapshot 1", "snapshot 2", "index", "result"};
    const std::vector<Text> files = {snapshot1, snapshot2Path(), index, resultText()};
    runJob(快照1按钮);
    runJob(快照2按钮);
    对比按钮.click();
    ASSERT_EQ(messageTexts().back(), gb("已完成！"));

    // Each file's own steps in order; the files' order among each other is not fixed.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& n = names[i];
        const std::vector<std::string> expected =
            i < 3 ? std::vector<std::string>{"created " + n, "sync " + n, "rename " + n,
                                             "renamed " + n}
                  : std::vector<std::string>{"sync " + n, "close " + n};
        EXPECT_EQ(log.of({files[i]}, {n}), expected) << n;
    }
}

// A result small enough to go out only at its close: a failure of its sync or of the close
// (a full disk, a network drive that drops) is reported, and what was written is removed.
TEST_F(WindowCommitTest, ResultWhoseLastStepFailsIsReportedAndRemoved) {
    struct Case {
        const char* name;
        FileStep fails;
    };
    const Case cases[] = {{"its sync", FileStep::Sync}, {"its close", FileStep::Close}};
    runJob(快照1按钮);
    writeFile(tree / "new.txt");
    runJob(快照2按钮);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(resultPath, gb("*********新增的文件*********\r\nan older result"));
        hook.clear();
        StepLog log;
        log.act = [&](FileStep step, const Text& path) {
            return !(step == c.fails && path == resultText());
        };

        对比按钮.click();

        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出结果文件失败！")});
        EXPECT_TRUE(hook.commandLines().empty());
        EXPECT_FALSE(fs::exists(resultPath)) << "a result reported as failed was left";
    }
}

}  // namespace
}  // namespace window_tests

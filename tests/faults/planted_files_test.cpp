// Things planted where the program writes: links and FIFOs at the snapshot files' names and at
// pf.skn, a snapshot file named as the result, a result path that is a link, and texts with a
// NUL. Cases that could hang run in a forked child with a short guard.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "resources/embedded.h"
#include "runtime/event_pump.h"
#include "runtime/profile/profile.h"
#include "runtime/snapshot_folder.h"
#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

using testing_support::FileSizeLimit;
using testing_support::kHung;
using testing_support::runInChild;

constexpr int kChildMs = 10000;  // a guard against a hang, never a measurement

bool isFifo(const fs::path& p) {
    return fs::is_fifo(fs::symlink_status(p));
}

class FaultPlanted : public window_tests::JobTest {
protected:
    void TearDown() override {
        hook.onMessage(nullptr);
        JobTest::TearDown();
    }
    // A worker's box stays up until the window closes, as if the user had left it.
    void holdWorkerBoxes(std::atomic<bool>& shown) {
        hook.onMessage([&shown](const testing_support::RecordingHook::Message&) {
            shown = true;
            for (int i = 0; i < 20000 && !runtime::stopRequested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    std::vector<std::string> namesInRunDir() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(runDir.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A link planted while the pass runs (after it deleted the old files, before they are written)
// is replaced by the snapshot; its target is never written.
TEST_F(FaultPlanted, LinkPlantedAtASnapshotNameDuringThePassIsReplaced) {
    makeManyFiles(tree, 5000, "f");
    fillFields(tree, resultPath);
    const fs::path victim = outDir / "precious.txt";
    struct Case {
        int file;  // quorvelN.ini
        int pass;  // the snapshot pass that writes it
    };
    for (const Case& c : {Case{1, 1}, Case{3, 1}, Case{2, 2}}) {
        SCOPED_TRACE("quorvel" + std::to_string(c.file) + ".ini");
        writeFile(victim, "precious");
        const fs::path name = snapshotFile(c.file);
        const Text writing = gb(snapshotFile(c.pass).string());
        const Text firstEntry = gb((tree / "f000000").string());
        bool planted = false;
        // The pass writes its entries in memory and puts them on disk at its end: planted as
        // soon as the first entry is held, the link stands there when the files are written.
        for (int attempt = 0; attempt < 5 && !planted; ++attempt) {
            for (int n : {1, 2, 3})
                fs::remove(snapshotFile(n));
            runtime::profileForgetAll();  // nothing held from before: the entry shows the pass
            (c.pass == 1 ? 快照1按钮 : 快照2按钮).click();
            ASSERT_TRUE(pumpUntil(
                [&] { return runtime::profileHas(writing, firstEntry, "Tobrik", "quorvel1314"); }));
            planted = ::symlink(victim.c_str(), name.c_str()) == 0;
            ASSERT_TRUE(waitJob());
        }
        ASSERT_TRUE(planted) << "the pass was always done before the link could be planted";
        EXPECT_EQ(readFile(victim), "precious");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(sectionsOnDisk(gb(name.string())).size(), 5000u);
    }
}

// A FIFO at a snapshot file's name: the pass fails at once with its message instead of waiting
// for a reader, the close does not wait for anything, and the FIFO is left as it was.
TEST_F(FaultPlanted, FifoAtASnapshotNameHangsNeitherThePassNorTheClose) {
    writeFile(tree / "a.txt");
    fillFields(tree, resultPath);
    struct Case {
        int file;
        Control button;
    };
    for (const Case& c : {Case{1, 快照1按钮}, Case{3, 快照1按钮}, Case{2, 快照2按钮}}) {
        SCOPED_TRACE("quorvel" + std::to_string(c.file) + ".ini");
        for (int n : {1, 2, 3})
            fs::remove(snapshotFile(n));
        if (c.file == 2) runJob(快照1按钮);
        ASSERT_EQ(::mkfifo(snapshotFile(c.file).c_str(), 0644), 0);
        hook.clear();
        std::atomic<bool> shown{false};
        holdWorkerBoxes(shown);
        const int rc = runInChild(kChildMs, [&] {
            c.button.click();
            const bool told = pumpUntil([&] { return shown.load(); }, 3000) &&
                              hook.messages().back().text == gb("写出快照文件失败！");
            runtime::destroyMainWindow();  // the close, while the job's box is up or it hangs
            if (!runtime::waitForWorkers(500)) return 3;
            return told ? 0 : 1;
        });
        hook.onMessage(nullptr);
        EXPECT_EQ(rc, 0) << (rc == kHung ? "the close hung"
                             : rc == 3   ? "the worker still runs after the close"
                                         : "no failure message");
        EXPECT_TRUE(isFifo(snapshotFile(c.file)));
        EXPECT_EQ(namesInRunDir(),
                  std::vector<std::string>{"quorvel" + std::to_string(c.file) + ".ini"})
            << "a snapshot or temporary file was left";
    }
}

// What stands at a snapshot file's name is the snapshot only when it is a plain file; anything
// else (and reading a FIFO would wait for good) means the snapshot is missing.
TEST_F(FaultPlanted, LinkOrFifoAtASnapshotNameIsAMissingSnapshot) {
    writeFile(tree / "a.txt");
    fillFields(tree, resultPath);
    struct Case {
        const char* name;
        int file;
        bool fifo;
    };
    const Case cases[] = {{"FIFO as snapshot 1", 1, true},
                          {"FIFO as snapshot 2", 2, true},
                          {"FIFO as the index file", 3, true},
                          {"link as snapshot 1", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runJob(快照1按钮);
        runJob(快照2按钮);
        const fs::path name = snapshotFile(c.file), moved = outDir / "moved.ini";
        fs::rename(name, moved);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
        else
            fs::create_symlink(moved, name);
        hook.clear();
        const int rc = runInChild(kChildMs, [&] {
            runtime::profileForgetAll();  // as a new start finds them
            对比按钮.click();
            return messageTexts() == std::vector<Text>{gb("未获取完整文件信息！")} &&
                           !fs::exists(resultPath)
                       ? 0
                       : 1;
        });
        EXPECT_EQ(rc, 0) << (rc == kHung ? "the comparison hung" : "compared against it");
        fs::remove(name);
        fs::remove(moved);
    }
}

// pf.skn planted as a link before the start: the skin replaces the link. As a FIFO: the skin
// cannot be written, which the user is told, and the start does not hang.
TEST_F(FaultPlanted, LinkOrFifoAtTheSkinsName) {
    runtime::destroyMainWindow();
    runtime::clearStop();
    const fs::path skin = cwd / "pf.skn", victim = outDir / "precious.txt";
    fs::remove(skin);
    writeFile(victim, "precious");
    fs::create_symlink(victim, skin);
    ASSERT_TRUE(runtime::loadWindow(mainWindowDef()));
    workState.runDir = runDir.text();
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(skin)));
    EXPECT_EQ(readFile(skin), std::string(reinterpret_cast<const char*>(kSkinBytes), kSkinSize));

    runtime::destroyMainWindow();
    runtime::clearStop();
    fs::remove(skin);
    ASSERT_EQ(::mkfifo(skin.c_str(), 0644), 0);
    // The FIFO is neither opened nor replaced; the skin goes to the snapshot folder instead.
    const fs::path told = outDir / "told";
    hook.onMessage([&](const testing_support::RecordingHook::Message&) { writeFile(told, "yes"); });
    const fs::path fallback = runtime::toUtf8(runtime::snapshotFolder()) + "/pf.skn";
    const int rc = runInChild(kChildMs, [&] {
        runtime::loadWindow(mainWindowDef());
        return 3;
    });
    EXPECT_EQ(rc, 3) << (rc == kHung ? "the start hung" : "the start ended");
    EXPECT_FALSE(fs::exists(told));
    EXPECT_TRUE(isFifo(skin));
    EXPECT_EQ(readFile(fallback),
              std::string(reinterpret_cast<const char*>(kSkinBytes), kSkinSize));
    fs::remove(skin);
    hook.onMessage(nullptr);
    ASSERT_TRUE(runtime::loadWindow(mainWindowDef()));
    workState.runDir = runDir.text();
}

// Naming a snapshot file as the result, in any spelling or through any link, is refused before
// anything is written: the snapshot stays and the next comparison is still right.
TEST_F(FaultPlanted, SnapshotFileAsTheResultIsRefused) {
    writeFile(tree / "a.txt");
    const fs::path b = treeDir.path() / "B";
    writeFile(b / "b.txt");
    struct Case {
        const char* name;
        std::function<fs::path()> result;
    };
    const Case cases[] = {
        {"snapshot 1", [&] { return snapshotFile(1); }},
        {"snapshot 2", [&] { return snapshotFile(2); }},
        {"the index file", [&] { return snapshotFile(3); }},
        {"another spelling", [&] { return runDir.path() / "." / "quorvel1.ini"; }},
        {"a link to it",
         [&] {
             fs::remove(outDir / "link");
             fs::create_symlink(snapshotFile(2), outDir / "link");
             return outDir / "link";
         }},
        {"a hard link to it",
         [&] {
             fs::remove(outDir / "hard");
             fs::create_hard_link(snapshotFile(3), outDir / "hard");
             return outDir / "hard";
         }},
    };
    for (bool twoFolder : {false, true}) {
        (twoFolder ? 单选框2 : 单选框1).click();
        for (const Case& c : cases) {
            // A two-folder job writes its snapshots anew: a hard link made before is then a
            // file of its own.
            if (twoFolder && c.name == std::string("a hard link to it")) continue;
            SCOPED_TRACE(std::string(twoFolder ? "two folders, " : "snapshot mode, ") + c.name);
            fillFields(tree, resultPath);
            目标编辑框1.setText(gb(b.string()));
            if (!twoFolder) {
                runJob(快照1按钮);
                runJob(快照2按钮);
            }
            结果存放框.setText(gb(c.result().string()));
            std::string before[4];
            for (int n : {1, 2, 3})
                before[n] = readFile(snapshotFile(n));
            hook.clear();
            hook.answerQuestion(runtime::kAnswerYes);  // asked, as for any file that is no result
            if (twoFolder)
                runJob(按钮1);
            else
                对比按钮.click();
            ASSERT_FALSE(messageTexts().empty());
            EXPECT_EQ(messageTexts().back(), gb("写出结果文件失败！"));
            EXPECT_TRUE(hook.commandLines().empty());
            if (!twoFolder) {
                for (int n : {1, 2, 3})
                    EXPECT_EQ(readFile(snapshotFile(n)), before[n]) << n;
            }
            for (int n : {1, 2, 3})
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(snapshotFile(n)))) << n;
        }
    }
}

// The result's path is a link: the result goes to its target; when the disk fills up part way,
// the half-written target goes and the user's link stays.
TEST_F(FaultPlanted, FailedResultThroughALinkRemovesTheTargetNotTheLink) {
    writeFile(tree / "x.txt");
    const fs::path link = outDir / "result.txt", target = treeDir.path() / "target.txt";
    fs::create_symlink(target, link);
    fillFields(tree, link);
    runJob(快照1按钮);
    makeManyFiles(tree / "many", 1000, std::string(100, 'n'));
    runJob(快照2按钮);
    hook.clear();
    {
        FileSizeLimit full(8192);
        对比按钮.click();
    }
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出结果文件失败！")});
    EXPECT_TRUE(fs::is_symlink(link)) << "the user's link was removed";
    EXPECT_FALSE(fs::exists(target)) << "the half-written result was left";

    // With room on the disk the same link gets the whole result.
    hook.clear();
    对比按钮.click();
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(target));
}

// A NUL typed or pasted into a field stays in its text, and such a text names no file: no
// other file is written and no other folder is walked.
TEST_F(FaultPlanted, NulInAFieldNamesNoFile) {
    writeFile(tree / "x.txt");
    const Text nul(1, '\0');
    ASSERT_EQ(([&] {
                  结果存放框.setText("a" + nul + "b");
                  return 结果存放框.text();
              }()),
              "a" + nul + "b")
        << "the field cut its text";

    // The result field: the part before the NUL is a writable path, never written.
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    runJob(快照2按钮);
    结果存放框.setText(resultText() + nul + ".txt");
    hook.clear();
    对比按钮.click();
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出结果文件失败！")});
    EXPECT_FALSE(fs::exists(resultPath));

    // The folder field: the part before the NUL is a folder with a file, never walked.
    目标编辑框.setText(gb(tree.string()) + nul + "/elsewhere");
    结果存放框.setText(resultText());
    runJob(快照1按钮);
    runJob(快照2按钮);
    hook.clear();
    对比按钮.click();
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("未获取完整文件信息！")});
    EXPECT_FALSE(fs::exists(resultPath));
}

}  // namespace
}  // namespace faults

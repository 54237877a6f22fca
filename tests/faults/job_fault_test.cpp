// Faults during a job: the tree changes between the walk and the time read, a snapshot file
// cannot be written in two-folder mode, and snapshot files are left over from an earlier run.
#include "engine/folder_walk.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_stream.h"
#include "runtime/profile/profile.h"
#include "runtime/walk/finder.h"
#include "tests/faults/fault_helpers.h"
#include "tests/support/item_by_item.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

const char* const kNoTime = "0000-00-00 00:00:00.000000000";

class FaultDuringJob : public window_tests::JobTest {
protected:
    void removeSnapshotFiles() {
        for (int n : {1, 2, 3})
            fs::remove_all(snapshotFile(n));
        runtime::profileForgetAll();
    }
    std::vector<std::string> twoFolderModeEnabled() const {
        return only({目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2, 目标编辑框,
                     结果存放框, 目标编辑框1, 按钮1, 选择框1, 按钮2});
    }
    Text snapshotText(int n) const { return textOf(snapshotFile(n)); }
    fs::path treeB = treeDir.path() / "B";
};

Text gRoot;
Text rootText() {
    return gRoot;
}

// How snapshot 2 is taken: by the pass with the read-ahead the snapshot workers set, by the
// pass without it, or item by item (the reference the pass is checked against).
enum class Taken { ReadAhead, Listed, ItemByItem };

struct VanishCase {
    const char* name;
    Taken taken;
    std::vector<std::string> entries;
    std::vector<std::string> times;
    std::vector<std::string> deleted, modified;
};

// Snapshot 2 is taken step by step, and the tree changes between the steps: a folder goes
// after the folder walk, a file goes, a file becomes a folder and a file is rewritten after
// the file listing, just before the times are read.
TEST_F(FaultDuringJob, FileVanishesOrIsReplacedBetweenWalkAndTimeRead) {
    const std::string t0 = timeText(kT0);
    const VanishCase cases[] = {
        // Each time is read by path when it is written: a vanished file's time cannot be read
        // and reads as no real time does, so it counts as modified; a replaced one has the
        // new file's (or folder's) time.
        {"item by item, times read by path",
         Taken::ItemByItem,
         {"gone.txt", "keep.txt", "rewritten.txt", "swapped.txt"},
         {kNoTime, t0, timeText(kT0 + 7), timeText(kT0 + 3)},
         {"sub/inner.txt"},
         {"gone.txt", "rewritten.txt", "swapped.txt"}},
        // Without read-ahead the times come as each folder's files are listed; a tree this
        // small is one run of folders, listed when the files are collected: after the folder
        // went, before the files changed.
        {"times read as the files are listed",
         Taken::Listed,
         {"gone.txt", "keep.txt", "rewritten.txt", "swapped.txt"},
         {t0, t0, t0, t0},
         {"sub/inner.txt"},
         {}},
        // The times come with the listings: the snapshot is the tree as the walk saw it.
        {"times read with the listings",
         Taken::ReadAhead,
         {"sub/inner.txt", "gone.txt", "keep.txt", "rewritten.txt", "swapped.txt"},
         {t0, t0, t0, t0, t0},
         {},
         {}},
    };
    选择框1.setCheckState(1);
    for (const VanishCase& c : cases) {
        SCOPED_TRACE(c.name);
        removeSnapshotFiles();
        fs::remove_all(tree);
        for (const char* rel :
             {"keep.txt", "gone.txt", "swapped.txt", "rewritten.txt", "sub/inner.txt"}) {
            writeFile(tree / rel);
            setMtime(tree / rel, kT0);
        }
        fillFields(tree, resultPath);
        runJob(快照1按钮);

        workState.snapshotFile = snapshot2Path();
        gRoot = textOf(tree);
        formRootPrefix(gRoot);
        列表框1.clear();
        列表框2.clear();
        runtime::Finder finder;
        if (c.taken == Taken::ReadAhead) finder.setReadAhead(true, true);
        auto changeFiles = [&] {
            fs::remove(tree / "gone.txt");
            fs::remove(tree / "swapped.txt");
            fs::create_directory(tree / "swapped.txt");
            setMtime(tree / "swapped.txt", kT0 + 3);
            fs::remove(tree / "rewritten.txt");
            writeFile(tree / "rewritten.txt", "new content");
            setMtime(tree / "rewritten.txt", kT0 + 7);
        };
        if (c.taken == Taken::ItemByItem) {
            walkDirectories(finder, rootText);
            fs::remove_all(tree / "sub");
            testing_support::collectFilesDeepItemByItem(finder, EntryForm::FullPath);
            changeFiles();
            ASSERT_TRUE(testing_support::writeSnapshotItemByItem(true));
        } else {
            SnapshotStream stream(finder, EntryForm::FullPath, true);
            walkDirectories(finder, rootText, &stream);
            fs::remove_all(tree / "sub");
            collectFilesDeep(stream);
            changeFiles();
            ASSERT_TRUE(writeSnapshot(stream));
        }
        finder.close();
        workState.origin2 = workState.origin1;  // snapshot 2, of the same folder, by hand

        EXPECT_EQ(sectionsOnDisk(snapshot2Path()), fullEntries(tree, c.entries));
        for (std::size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(timeOnDisk(snapshot2Path(), entry(c.entries[i])), c.times[i]) << c.entries[i];
        hook.clear();
        对比按钮.click();
        EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({}, fullEntries(tree, c.deleted),
                                                         fullEntries(tree, c.modified))));
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
    }
}

struct BlockedCase {
    const char* name;
    int blocked;                         // the snapshot file a folder stands in place of
    std::vector<std::string> leftAfter;  // regular files in the run folder afterwards
};

// The job says so and stops; the folder in the way stays, and no comparison runs on a
// snapshot that is not whole. Once the way is clear the same job works.
TEST_F(FaultDuringJob, SnapshotThatCannotBeWrittenStopsTheTwoFolderJob) {
    writeFile(tree / "a.txt");
    writeFile(tree / "sub/b.txt");
    writeFile(treeB / "a.txt");
    writeFile(treeB / "c.txt");
    const BlockedCase cases[] = {
        {"pass A", 1, {}},
        {"index file of pass A", 3, {}},
        {"pass B", 2, {"quorvel1.ini", "quorvel3.ini"}},
    };
    单选框2.click();
    for (const BlockedCase& c : cases) {
        for (bool deep : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (deep ? ", deep" : ", flat"));
            removeSnapshotFiles();
            fs::remove(resultPath);
            writeFile(snapshotFile(c.blocked) / "keep", "mine");
            选择框1.setCheckState(deep ? 1 : 0);
            fillFields(tree, resultPath);
            目标编辑框1.setText(textOf(treeB));
            hook.clear();

            runJob(按钮1);

            ASSERT_EQ(hook.messages().size(), 1u);
            EXPECT_EQ(hook.messages()[0].text, gb("写出快照文件失败！"));
            EXPECT_EQ(hook.messages()[0].title, gb("Tobrik文件对比工具"));
            EXPECT_TRUE(hook.commandLines().empty());
            EXPECT_FALSE(fs::exists(resultPath));
            EXPECT_EQ(window_tests::enabledInputs(), twoFolderModeEnabled());
            EXPECT_EQ(readFile(snapshotFile(c.blocked) / "keep"), "mine");
            EXPECT_EQ(regularFilesIn(runDir.path()), c.leftAfter);

            fs::remove_all(snapshotFile(c.blocked));
            hook.clear();
            runJob(按钮1);
            EXPECT_EQ(hex(resultBytes()),
                      hex(twoFolderResult(
                          {"c.txt"}, deep ? std::vector<Text>{"sub/b.txt"} : std::vector<Text>{})));
            EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
        }
    }
}

std::string section(const std::string& name, const std::vector<std::string>& items,
                    const std::string& eol) {
    std::string out = "[" + name + "]" + eol;
    for (const std::string& i : items)
        out += i + eol;
    return out;
}

// A run that ended without closing its window leaves its three files: the next run compares
// only snapshots it took itself. Files of this run's passes are read as they stand on disk,
// whoever wrote their line ends.
TEST_F(FaultDuringJob, LeftoverSnapshotFilesAreNotComparedAndOwnOnesAreReadAsTheyStand) {
    const std::string marker = "Tobrik=quorvel1314";
    const std::string t1 = gb("修改时间") + "=" + timeText(kT0);
    const std::string t2 = gb("修改时间") + "=" + timeText(kT0 + 1);
    const Text a = gb("/旧/甲.txt"), b = gb("/旧/乙 ]=.txt"), c = gb("/旧/丙.txt"),
               d = gb("/旧/丁.txt");
    for (const char* eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        writeFile(snapshotFile(1), section(a, {marker, t1}, eol) + section(b, {marker, t1}, eol) +
                                       section(d, {marker, t1}, eol));
        writeFile(snapshotFile(2), section(b, {marker, t2}, eol) + section(c, {marker, t1}, eol) +
                                       section(d, {marker, t1}, eol));
        writeFile(snapshotFile(3),
                  section(a, {"="}, eol) + section(b, {"="}, eol) + section(d, {"="}, eol));
        runtime::profileForgetAll();  // as in a program just started
        结果存放框.setText(resultText());
        fs::remove(resultPath);
        hook.clear();
        workState.origin1 = workState.origin2 = SnapshotOrigin{};

        对比按钮.click();
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("未获取完整文件信息！")});
        EXPECT_FALSE(fs::exists(resultPath));

        // As if this run's passes had written them.
        workState.origin1 = workState.origin2 = SnapshotOrigin{true, true, true, gb("/旧/")};
        hook.clear();
        对比按钮.click();

        EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({c}, {a}, {b})));
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
        EXPECT_EQ(hook.commandLines(), std::vector<Text>{"NOTEPAD " + resultText()});
    }
}

// A two-folder job rebuilds all three files, so nothing left over reaches its result.
TEST_F(FaultDuringJob, LeftoversAreRebuiltByTheNextTwoFolderJob) {
    const std::string marker = "Tobrik=quorvel1314";
    writeFile(snapshotFile(1), crlf({"[ghost.txt]", marker, "[a.txt]", marker}));
    writeFile(snapshotFile(2), crlf({"[b-ghost.txt]", marker}));
    writeFile(snapshotFile(3), crlf({"[ghost.txt]", "=", "[a.txt]", "="}));
    runtime::profileForgetAll();
    writeFile(tree / "a.txt");
    writeFile(treeB / "a.txt");
    单选框2.click();
    fillFields(tree, resultPath);
    目标编辑框1.setText(textOf(treeB));
    runJob(按钮1);
    EXPECT_EQ(hex(resultBytes()), hex(twoFolderResult({}, {})));
    EXPECT_EQ(sectionsOnDisk(snapshotText(1)), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(sectionsOnDisk(snapshotText(2)), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(sectionsOnDisk(snapshotText(3)), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace faults

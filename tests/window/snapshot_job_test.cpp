// Snapshot mode from the window: two snapshots of a real folder, the comparison's result file,
// its failures, and which controls are enabled after each step.
#include <functional>

#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

constexpr long long kT0 = 1600000000;  // every file's time unless a case touches it

// Fixture for the snapshot tests. They drive the real controls: snapshot 1, a change on disk,
// snapshot 2, then a comparison whose result file, messages and viewer command are checked.
class WindowSnapshotJobTest : public JobTest {
protected:
    // Root files last; within a folder the names come in byte order.
    void makeTree(const fs::path& root) {
        for (const char* rel : {"a/1.txt", "a/c/3.txt", "b/2.txt", "x.txt"}) {
            // Each file holds its own relative path as content, so x.txt is 5 bytes long; the
            // rewrite case below relies on its new text being different.
            writeFile(root / u8path(rel), rel);
            // The time is pinned because the comparison goes by it. With the real clock, a file
            // rewritten by a case could not get its old time back so simply.
            setMtime(root / rel, kT0);
        }
    }
    void addFile(const fs::path& p) {
        writeFile(p, "new");
        setMtime(p, kT0);
    }
    void removeSnapshotFiles() {
        // Files 1 and 2 belong to the two snapshots, and 3 is the index file that goes with
        // snapshot 1. remove_all also clears a folder that a test put in a file's place.
        for (int n : {1, 2, 3})
            fs::remove_all(snapshotFile(n));
    }
    Text viewer(const fs::path& p) const { return "NOTEPAD " + textOf(p); }
};

// One change made between the two snapshots and the paths expected under each header. Three empty
// lists mean that the result holds the headers alone.
struct ChangeCase {
    const char* name;
    bool subfolders;
    std::function<void(const fs::path& root)> change;
    // Order matters here, since the result is compared byte for byte: list the paths as the
    // snapshot walks them, subfolders before the root's own files.
    std::vector<std::string> added, deleted, modified;  // UTF-8, below the root
};

// Moves the time one minute on and leaves the content alone, so a file reported as modified was
// found by its time.
void touch(const fs::path& p) {
    setMtime(p, kT0 + 60);
}
// The new file gets the same time as all the others, so it can only stand out by its path.
void addNew(const fs::path& p) {
    writeFile(p, "new");
    setMtime(p, kT0);
}

const ChangeCase kChanges[] = {
    {"unchanged, deep", true, [](const fs::path&) {}, {}, {}, {}},
    {"unchanged, flat", false, [](const fs::path&) {}, {}, {}, {}},
    {"new file in a subfolder",
     true,
     [](const fs::path& r) { addNew(r / "b/new.txt"); },
     {"b/new.txt"},
     {},
     {}},
    {"new file with a Chinese name",
     true,
     [](const fs::path& r) { addNew(r / u8path("新建 文本.txt")); },
     {"新建 文本.txt"},
     {},
     {}},
    {"deleted file",
     true,
     [](const fs::path& r) { fs::remove(r / "a/c/3.txt"); },
     {},
     {"a/c/3.txt"},
     {}},
    {"touched file", true, [](const fs::path& r) { touch(r / "a/1.txt"); }, {}, {}, {"a/1.txt"}},
    {"rewritten with its old time",
     true,
     [](const fs::path& r) {
         // The content grows from 5 to 13 bytes while the time goes back to kT0. All three lists
         // stay empty, which pins the rule that neither content nor size counts as a modification.
         writeFile(r / "x.txt", "other content");
         setMtime(r / "x.txt", kT0);
     },
     {},
     {},
     {}},
    {"all at once, deep",
     true,
     [](const fs::path& r) {
         // Touches every section at once. a/new1.txt is expected ahead of new0.txt although it is
         // created second, because entries follow the folder walk and not the order of creation.
         addNew(r / "new0.txt");
         addNew(r / "a/new1.txt");
         fs::remove(r / "b/2.txt");
         fs::remove(r / "x.txt");
         touch(r / "a/c/3.txt");
     },
     {"a/new1.txt", "new0.txt"},
     {"b/2.txt", "x.txt"},
     {"a/c/3.txt"}},
    // A flat snapshot sees only the root's own files.
    {"all at once, flat",
     false,
     [](const fs::path& r) {
         // The same five changes as in the deep case. Three of them lie in a or b and drop out,
         // which leaves new0.txt as added, x.txt as deleted and nothing as modified.
         addNew(r / "new0.txt");
         addNew(r / "a/new1.txt");
         fs::remove(r / "b/2.txt");
         fs::remove(r / "x.txt");
         touch(r / "a/c/3.txt");
     },
     {"new0.txt"},
     {"x.txt"},
     {}},
    {"touched root file, flat",
     false,
     [](const fs::path& r) { touch(r / "x.txt"); },
     {},
     {},
     {"x.txt"}},
};

TEST_F(WindowSnapshotJobTest, ComparisonListsEachChangeInItsSectionOnly) {
    int n = 0;
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        const fs::path root = tree / std::to_string(++n);
        const fs::path result = outDir / ("result" + std::to_string(n) + ".txt");
        makeTree(root);
        // An earlier, longer result is emptied, not appended to (and replaced unasked).
        writeFile(result, gb("*********新增的文件*********\r\nan older result\r\n"
                             "with more lines than the new one will have\r\n"));
        选择框1.setCheckState(c.subfolders ? 1 : 0);
        fillFields(root, result);
        hook.clear();

        runJob(快照1按钮);
        c.change(root);
        runJob(快照2按钮);
        对比按钮.click();

        auto full = [&](const std::vector<std::string>& rels) {
            std::vector<Text> v;
            for (const auto& r : rels)
                v.push_back(textOf(root / u8path(r)));
            return v;
        };
        const std::string expected =
            snapshotResult(full(c.added), full(c.deleted), full(c.modified));
        EXPECT_EQ(hex(readFile(result)), hex(expected));
        const Text passDone = c.subfolders ? gb("已完成...") : gb("已完成！");
        EXPECT_EQ(messageTexts(), (std::vector<Text>{passDone, passDone, gb("已完成！")}));
        EXPECT_EQ(hook.messages().back().title, gb("Tobrik文件夹比较工具"));
        EXPECT_EQ(hook.commandLines(), std::vector<Text>{viewer(result)});
        EXPECT_EQ(enabledInputs(),
                  only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1,
                        单选框2, 目标编辑框, 选择框1, 结果存放框, 按钮2}));
    }
}

TEST_F(WindowSnapshotJobTest, UnchangedFolderGivesExactlyTheThreeHeaders) {
    makeTree(tree);
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    runJob(快照2按钮);
    对比按钮.click();
    // Spelled out in full instead of built with snapshotResult, so a mistake in that helper cannot
    // hide a wrong header.
    EXPECT_EQ(resultBytes(), gb("*********新增的文件*********\r\n"
                                "*********被删除的文件*********\r\n"
                                "*********被修改过的文件*********\r\n"));
}

// Each comparison leaves the work list holding snapshot 1's entries; the next one must still
// find the new files.
TEST_F(WindowSnapshotJobTest, SecondComparisonStillListsTheNewFiles) {
    makeTree(tree);
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    addFile(tree / "a/new.txt");
    fs::remove(tree / "x.txt");
    runJob(快照2按钮);
    const std::string expected = snapshotResult({entry("a/new.txt")}, {entry("x.txt")}, {});
    对比按钮.click();
    ASSERT_EQ(hex(resultBytes()), hex(expected));
    // No snapshot is taken in between, so the same two snapshots must give the same bytes again.
    对比按钮.click();
    EXPECT_EQ(hex(resultBytes()), hex(expected));
    EXPECT_EQ(hook.commandLines(), (std::vector<Text>{viewer(resultPath), viewer(resultPath)}));
}

// The snapshot's number decides the direction, not when it was taken. b/late.txt is in 2 but not
// in 1, so it counts as added although it is already gone from disk. x.txt has kT0 + 60 in 1 and
// kT0 in 2, so an older time in snapshot 2 is a modification too.
TEST_F(WindowSnapshotJobTest, SnapshotOneTakenAgainAfterSnapshotTwo) {
    makeTree(tree);
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    addFile(tree / "b/late.txt");
    runJob(快照2按钮);
    fs::remove(tree / "b/late.txt");
    touch(tree / "x.txt");
    runJob(快照1按钮);
    对比按钮.click();
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({entry("b/late.txt")}, {}, {entry("x.txt")})));
}

// A retaken snapshot 1 starts from nothing: a file removed in between is no longer in it.
TEST_F(WindowSnapshotJobTest, RetakenSnapshotOneForgetsFilesRemovedInBetween) {
    makeTree(tree);
    addFile(tree / "gone.txt");
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    fs::remove(tree / "gone.txt");
    // If entries of the first pass survived this one, gone.txt would be in snapshot 1 but not in 2
    // and would be listed as deleted.
    runJob(快照1按钮);
    runJob(快照2按钮);
    对比按钮.click();
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({}, {}, {})));
}

TEST_F(WindowSnapshotJobTest, ViewerGetsThePathWithSpacesUnquotedAfterTheMessage) {
    const fs::path result = outDir / "my results" / u8path("结果 文件.txt");
    // The folder has to exist beforehand, because the comparison reports a failure for a missing
    // result folder and does not create it.
    fs::create_directories(result.parent_path());
    makeTree(tree);
    fillFields(tree, result);
    runJob(快照1按钮);
    runJob(快照2按钮);
    std::vector<std::string> lockedAtMessage;
    // Starts at a value the callback would not store, so the 0 checked below also proves that the
    // callback ran.
    std::size_t commandsAtMessage = 99;
    // Set after both passes, so it sees the comparison's message and not theirs.
    hook.onMessage([&](const auto&) {
        lockedAtMessage = enabledInputs();
        commandsAtMessage = hook.commandLines().size();
    });
    对比按钮.click();
    EXPECT_EQ(commandsAtMessage, 0u) << "the viewer starts once the message is dismissed";
    EXPECT_EQ(lockedAtMessage, only({按钮2}));
    EXPECT_EQ(hook.commandLines(), std::vector<Text>{"NOTEPAD " + textOf(result)});
    EXPECT_EQ(hex(readFile(result)), hex(snapshotResult({}, {}, {})));
}

struct StopCase {
    const char* name;
    std::function<void()> prepare;  // snapshots and fields
    const char* message;
};

TEST_F(WindowSnapshotJobTest, ComparisonThatStopsSaysWhyOpensNoViewerAndUnlocksTheMode) {
    auto snapshots = [this] {
        runJob(快照1按钮);
        runJob(快照2按钮);
    };
    auto snapshotsWithResult = [this, snapshots](const fs::path& result) {
        resultPath = result;
        fillFields(tree, resultPath);
        snapshots();
    };
    const StopCase stops[] = {
        {"only snapshot 1", [this] { runJob(快照1按钮); }, "未获取完整文件信息！"},
        {"only snapshot 2", [this] { runJob(快照2按钮); }, "未获取完整文件信息！"},
        {"snapshot 1 of an empty folder",
         [this] {
             fs::create_directories(tree / "empty");
             // Only snapshot 1 sees the empty folder; the field goes back to the full tree before
             // snapshot 2. A snapshot without entries is refused like one that was never taken.
             目标编辑框.setText(textOf(tree / "empty"));
             runJob(快照1按钮);
             fillFields(tree, resultPath);
             runJob(快照2按钮);
         },
         "未获取完整文件信息！"},
        {"index file gone",
         [this, snapshots] {
             snapshots();
             fs::remove(snapshotFile(3));
         },
         "未获取完整文件信息！"},
        {"result folder missing", [&] { snapshotsWithResult(outDir / "missing" / "r.txt"); },
         "写出结果文件失败！"},
        {"result path is a folder", [&] { snapshotsWithResult(outDir.path()); },
         "写出结果文件失败！"},
        {"result field emptied",
         [snapshots] {
             snapshots();
             // Emptied after both snapshots, so this holds only if the comparison reads the field
             // at its own click.
             结果存放框.setText("");
         },
         "写出结果文件失败！"},
        // Opens fine, but no line reaches the disk.
        {"full disk", [&] { snapshotsWithResult("/dev/full"); }, "写出结果文件失败！"},
    };
    makeTree(tree);
    for (const StopCase& c : stops) {
        SCOPED_TRACE(c.name);
        // Without this, the files of the previous case would complete the pair and "only snapshot
        // 1" would compare successfully.
        removeSnapshotFiles();
        resultPath = outDir / "result.txt";
        writeFile(resultPath, "kept");
        applySnapshotLayout();
        结果存放框.setEnabled(true);
        fillFields(tree, resultPath);
        c.prepare();
        // A fatal assertion in a helper returns from that helper alone, so the loop has to look
        // for it before going on.
        if (HasFatalFailure()) return;
        hook.clear();

        对比按钮.click();

        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text, gb(c.message));
        EXPECT_EQ(hook.messages()[0].title, gb("Tobrik文件对比工具"));
        EXPECT_EQ(hook.messages()[0].style, 0);
        EXPECT_TRUE(hook.commandLines().empty());
        EXPECT_EQ(enabledInputs(),
                  only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1,
                        单选框2, 目标编辑框, 选择框1, 结果存放框, 按钮2}));
        // Checks the default path and not resultPath, which some cases point elsewhere. Where it
        // is still the target, "kept" shows that the comparison stopped before emptying the older
        // result.
        EXPECT_EQ(readFile(outDir / "result.txt"), "kept");
        EXPECT_FALSE(fs::exists(outDir / "missing"));
    }
}

struct SnapshotFailCase {
    const char* name;
    Control button;
    bool subfolders;
    int blocked;  // the snapshot file that a folder stands in the way of
};

// The pass says it failed instead of done, and leaves nothing that a comparison would trust.
TEST_F(WindowSnapshotJobTest, SnapshotThatCannotBeWrittenIsReportedAndNotTrusted) {
    const SnapshotFailCase cases[] = {
        {"snapshot 1, deep", 快照1按钮, true, 1},
        {"snapshot 1, flat", 快照1按钮, false, 1},
        {"snapshot 1, index file blocked", 快照1按钮, true, 3},
        {"snapshot 2, deep", 快照2按钮, true, 2},
        {"snapshot 2, flat", 快照2按钮, false, 2},
    };
    makeTree(tree);
    for (const SnapshotFailCase& c : cases) {
        SCOPED_TRACE(c.name);
        removeSnapshotFiles();
        applySnapshotLayout();
        结果存放框.setEnabled(true);
        选择框1.setCheckState(c.subfolders ? 1 : 0);
        fillFields(tree, resultPath);
        // Good snapshots from before, so a stale file would be there to trust.
        runJob(快照1按钮);
        runJob(快照2按钮);
        fs::remove(snapshotFile(c.blocked));
        fs::create_directory(snapshotFile(c.blocked));
        hook.clear();

        runJob(c.button);

        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text, gb("写出快照文件失败！"));
        EXPECT_EQ(hook.messages()[0].title, gb("Tobrik文件对比工具"));
        // Given back with the folder, which may be what to correct.
        EXPECT_EQ(enabledInputs(),
                  only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1,
                        单选框2, 目标编辑框, 选择框1, 结果存放框, 按钮2}));
        const int written = c.button.id() == 快照1按钮.id() ? 1 : 2;
        EXPECT_FALSE(fs::is_regular_file(snapshotFile(written)));
        if (written == 1) {
            EXPECT_FALSE(fs::is_regular_file(snapshotFile(3)));
        }

        hook.clear();
        对比按钮.click();
        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text, gb("未获取完整文件信息！"));
        EXPECT_FALSE(fs::exists(resultPath)) << "no result from a failed snapshot";
        fs::remove_all(snapshotFile(c.blocked));
    }
}

struct PassOrder {
    const char* name;
    bool subfolders;
    const char* message;
    const char* title;
    std::vector<std::string> enabledDuringMessage;
};

// The deep pass gives the snapshot buttons back before its message, the flat pass after it.
TEST_F(WindowSnapshotJobTest, SnapshotPassLocksTheInputsAndGivesBackOnlyTheSnapshotButtons) {
    const PassOrder cases[] = {
        {"deep", true, "已完成...", "Tobrik文件对比工具",
         only({快照1按钮, 快照2按钮, 对比按钮, 按钮2})},
        {"flat", false, "已完成！", "Tobrik文件夹比较工具", only({按钮2})},
    };
    makeTree(tree);
    for (const PassOrder& c : cases) {
        SCOPED_TRACE(c.name);
        applySnapshotLayout();
        结果存放框.setEnabled(true);
        选择框1.setCheckState(c.subfolders ? 1 : 0);
        fillFields(tree, resultPath);
        std::vector<std::vector<std::string>> atMessage;
        hook.onMessage([&](const auto& m) {
            // Records which inputs are enabled while the pass's message is up, the one moment at
            // which deep and flat differ.
            if (m.text == gb(c.message)) atMessage.push_back(enabledInputs());
        });
        // Clears the recorded messages but leaves the callback in place.
        hook.clear();

        for (Control button : {快照1按钮, 快照2按钮}) {
            SCOPED_TRACE(nameOf(button));
            // Clicks directly instead of using runJob, so that the state between the click and the
            // end of the worker can be checked.
            button.click();
            // Locked before the worker runs: a quick second click starts nothing.
            EXPECT_EQ(enabledInputs(), only({按钮2}));
            (button.id() == 快照1按钮.id() ? 快照2按钮 : 快照1按钮).click();
            ASSERT_TRUE(waitJob());
            EXPECT_EQ(enabledInputs(), only({快照1按钮, 快照2按钮, 对比按钮, 按钮2}));
            EXPECT_EQ(单选框2.checkState(), 0);
            const int n = button.id() == 快照1按钮.id() ? 1 : 2;
            EXPECT_EQ(workState.snapshotFile, textOf(snapshotFile(n)));
        }
        // Two passes ran although four clicks were made; a click that got past the lock would add
        // a message.
        EXPECT_EQ(hook.messages().size(), 2u) << "one pass per click";
        for (const auto& m : hook.messages()) {
            EXPECT_EQ(m.text, gb(c.message));
            EXPECT_EQ(m.title, gb(c.title));
        }
        EXPECT_EQ(atMessage, (std::vector<std::vector<std::string>>{c.enabledDuringMessage,
                                                                    c.enabledDuringMessage}));
        EXPECT_TRUE(fs::is_regular_file(snapshotFile(1)));
        EXPECT_TRUE(fs::is_regular_file(snapshotFile(2)));
        // The callback refers to atMessage and c, which end with this round, so it is detached
        // before the comparison shows its own message.
        hook.onMessage(nullptr);
        // The comparison unlocks the remaining inputs, which a snapshot pass leaves disabled.
        对比按钮.click();
    }
}

// After a snapshot comparison the two-folder controls come back with their layout.
TEST_F(WindowSnapshotJobTest, AfterAComparisonTheOtherModeOpensUnlocked) {
    makeTree(tree);
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    runJob(快照2按钮);
    对比按钮.click();
    EXPECT_FALSE(按钮1.enabled());
    EXPECT_FALSE(目标编辑框1.enabled());
    EXPECT_FALSE(结果存放按钮1.enabled());
    单选框2.click();
    for (Control c : {按钮1, 目标编辑框1, 结果存放按钮1}) {
        EXPECT_TRUE(c.shown()) << nameOf(c);
        EXPECT_TRUE(c.enabled()) << nameOf(c);
    }
}

// About stays usable while a pass waits on its message.
TEST_F(WindowSnapshotJobTest, AboutBoxOpensWhileAPassRuns) {
    makeTree(tree);
    fillFields(tree, resultPath);
    bool aboutEnabled = false;
    hook.onMessage([&](const auto& m) {
        // The About box is a message as well and comes back through this callback. Its text
        // differs, so it returns here instead of opening another one.
        if (m.text != gb("已完成...")) return;
        aboutEnabled = 按钮2.enabled();
        按钮2.click();
    });
    runJob(快照1按钮);
    EXPECT_TRUE(aboutEnabled);
    EXPECT_EQ(messageTexts(), (std::vector<Text>{gb("已完成..."), texts().aboutText}));
}

}  // namespace
}  // namespace window_tests

// What a result may claim: an empty folder is a snapshot with no entries; 开始比较 pairs only
// a snapshot 1 and a snapshot 2 of one folder taken in snapshot mode this run; a snapshot whose
// retake failed is gone; and a result replaces a file that is no earlier result only when the
// user says so.
#include "runtime/system/out_of_memory.h"
#include "runtime/window.h"
#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

const std::vector<std::string> kSnapshotInputs() {
    return only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1, 单选框2,
                 目标编辑框, 选择框1, 结果存放框, 按钮2});
}
const std::vector<std::string> kTwoFolderInputs() {
    return only({目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2, 目标编辑框,
                 结果存放框, 目标编辑框1, 按钮1, 选择框1, 按钮2});
}

class ResultTrustTest : public JobTest {
protected:
    // The folder field, as a user who switched modes to get it back would type it.
    void folder(const fs::path& f) {
        enableSet(snapshotModeInputs);
        目标编辑框.setText(textOf(f));
    }
};

}  // namespace

// A folder without files is a snapshot: what the installer put into it is all new, what the
// uninstaller took out all deleted; in two-folder mode an empty A or B lists every file of the
// other.
TEST_F(ResultTrustTest, EmptyFolderIsASnapshotWithNoEntries) {
    for (const bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "deep" : "flat");
        选择框1.setCheckState(deep ? 1 : 0);
        const fs::path empty = tree / "empty";
        fs::remove_all(tree);
        fs::create_directories(empty);
        fillFields(empty, resultPath);
        runJob(快照1按钮);
        EXPECT_EQ(readFile(snapshotFile(1)), "");
        EXPECT_EQ(readFile(snapshotFile(3)), "");
        writeFile(empty / "a.txt");
        writeFile(empty / "b.txt");
        runJob(快照2按钮);
        hook.clear();
        对比按钮.click();
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
        EXPECT_EQ(hex(resultBytes()),
                  hex(snapshotResult({textOf(empty / "a.txt"), textOf(empty / "b.txt")}, {}, {})));

        // Emptied: its files are deleted.
        runJob(快照1按钮);
        fs::remove(empty / "a.txt");
        fs::remove(empty / "b.txt");
        runJob(快照2按钮);
        hook.clear();
        对比按钮.click();
        EXPECT_EQ(hex(resultBytes()),
                  hex(snapshotResult({}, {textOf(empty / "a.txt"), textOf(empty / "b.txt")}, {})));
    }
    单选框2.click();
    const fs::path full = tree / "full", empty = tree / "none";
    writeFile(full / "x.txt");
    writeFile(full / "sub/y.txt");
    fs::create_directories(empty);
    for (const bool emptyIsA : {true, false}) {
        SCOPED_TRACE(emptyIsA ? "A empty" : "B empty");
        选择框1.setCheckState(1);
        fillFields(emptyIsA ? empty : full, resultPath);
        目标编辑框1.setText(textOf(emptyIsA ? full : empty));
        hook.clear();
        runJob(按钮1);
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
        const std::vector<Text> all{nat("sub/y.txt"), "x.txt"};
        EXPECT_EQ(hex(resultBytes()),
                  hex(emptyIsA ? twoFolderResult(all, {}) : twoFolderResult({}, all)));
    }
}

// Snapshots of two folders, a snapshot 2 left by a two-folder job, or one taken without the
// subfolders against one with them, are no pair: "未获取完整文件信息！", the result untouched.
TEST_F(ResultTrustTest, OnlyTwoSnapshotsOfOneFolderAreCompared) {
    const fs::path x = tree / "X", y = tree / "Y";
    writeFile(x / "x.txt");
    writeFile(y / "y.txt");
    writeFile(y / "sub/z.txt");
    const std::string kept = gb("*********新增的文件*********\r\nkept\r\n");
    struct Case {
        const char* name;
        std::function<void()> steps;
    };
    const Case cases[] = {
        {"snapshot 1 of another folder",
         [&] {
             folder(x);
             runJob(快照1按钮);
             runJob(快照2按钮);
             folder(y);
             runJob(快照1按钮);
         }},
        {"snapshot 2 of another folder",
         [&] {
             folder(x);
             runJob(快照1按钮);
             folder(y);
             runJob(快照2按钮);
         }},
        {"snapshot 2 of a two-folder job",
         [&] {
             单选框2.click();
             fillFields(x, resultPath);
             目标编辑框1.setText(textOf(y));
             runJob(按钮1);
             writeFile(resultPath, kept);
             单选框1.click();
             folder(y);
             runJob(快照1按钮);
         }},
        {"without and with the subfolders",
         [&] {
             folder(y);
             选择框1.setCheckState(0);
             runJob(快照1按钮);
             选择框1.setCheckState(1);
             runJob(快照2按钮);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        选择框1.setCheckState(1);
        结果存放框.setText(resultText());
        writeFile(resultPath, kept);
        c.steps();
        hook.clear();
        对比按钮.click();
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("未获取完整文件信息！")});
        EXPECT_EQ(resultBytes(), kept);
        EXPECT_TRUE(hook.commandLines().empty());
        EXPECT_EQ(enabledInputs(), kSnapshotInputs());
    }
    // Snapshot 1 retaken of the same folder keeps snapshot 2: the pair stands.
    folder(x);
    runJob(快照1按钮);
    writeFile(x / "new.txt");
    runJob(快照2按钮);
    runJob(快照1按钮);
    hook.clear();
    对比按钮.click();
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
}

// A retake that fails, whatever fails in it, leaves no snapshot: not the one before it either.
TEST_F(ResultTrustTest, FailedRetakeLeavesNoStaleSnapshot) {
    using runtime::AllocationSite;
    for (int d = 0; d < 4; ++d)
        for (int f = 0; f < 40; ++f)
            writeFile(tree / ("d" + std::to_string(d)) / ("f" + std::to_string(f)));
    fillFields(tree, resultPath);
    const struct {
        const char* name;
        AllocationSite site;
        long nth;
    } cases[] = {{"name pool", AllocationSite::NamePool, 20},
                 {"control call", AllocationSite::UiCall, 1},
                 {"work list", AllocationSite::WorkList, 2}};
    for (const auto& c : cases) {
        for (const Control retaken : {快照1按钮, 快照2按钮}) {
            SCOPED_TRACE(std::string(c.name) + (retaken.id() == 快照1按钮.id() ? ", 1" : ", 2"));
            folder(tree);
            runJob(快照1按钮);
            runJob(快照2按钮);
            runtime::failAllocationAt(c.site, c.nth);
            hook.clear();
            runJob(retaken);
            runtime::failAllocationAt(c.site, 0);
            EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出快照文件失败！")});
            EXPECT_FALSE(fs::exists(snapshotFile(retaken.id() == 快照1按钮.id() ? 1 : 2)));
            hook.clear();
            对比按钮.click();
            EXPECT_EQ(messageTexts(), std::vector<Text>{gb("未获取完整文件信息！")});
        }
    }
}

// The question before a result replaces a file: asked for a file that is no result, not for an
// earlier result or a path the file dialog asked about; 否 runs nothing and gives the inputs
// back, 是 writes the result.
TEST_F(ResultTrustTest, ResultAsksBeforeReplacingAFileThatIsNoResult) {
    writeFile(tree / "a.txt");
    const std::string document = "my notes\r\n";
    const std::string earlier =
        gb("*********新增的文件*********\r\n*********被删除的文件*********\r\n");
    const std::string earlierTwo = gb("**B文件夹有A文件夹无的文件**\r\nold\r\n");
    struct Case {
        const char* name;
        std::string before;  // what stands at the result's path
        bool viaDialog;      // the path was chosen in the file dialog
        int answer;          // 0: no question expected
    };
    const Case cases[] = {
        {"a document, 否", document, false, runtime::kAnswerNo},
        {"a document, 是", document, false, runtime::kAnswerYes},
        {"an empty file, 否", "", false, runtime::kAnswerNo},
        {"a header without its line end, 否", gb("*********新增的文件*********"), false,
         runtime::kAnswerNo},
        {"an earlier result", earlier, false, 0},
        {"an earlier two-folder result", earlierTwo, false, 0},
        {"chosen in the file dialog", document, true, 0},
    };
    const std::string question = runtime::toUtf8(resultText()) + " 已存在。要替换它吗？";
    for (const bool twoFolder : {false, true}) {
        (twoFolder ? 单选框2 : 单选框1).click();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(twoFolder ? "two folders, " : "snapshot mode, ") + c.name);
            fillFields(tree, resultPath);
            目标编辑框1.setText(textOf(tree));
            for (int n : {1, 2, 3})
                fs::remove(snapshotFile(n));
            workState.resultAsked.clear();
            writeFile(resultPath, c.before);
            // Chosen while the button may be pressed: before the snapshots lock it.
            if (c.viaDialog) {
                hook.answerFile(resultText());
                结果存放按钮.click();
            }
            if (!twoFolder) {
                runJob(快照1按钮);
                runJob(快照2按钮);
            }
            const std::vector<std::string> enabledBefore = enabledInputs();
            hook.clear();
            if (c.answer) hook.answerQuestion(c.answer);
            if (twoFolder)
                runJob(按钮1);
            else
                对比按钮.click();

            const std::vector<Text> asked = [&] {
                std::vector<Text> q;
                for (const auto& m : hook.questions()) {
                    EXPECT_EQ(m.style, runtime::kYesNoDefaultNo);
                    EXPECT_EQ(m.title, gb("Tobrik文件对比工具"));
                    q.push_back(m.text);
                }
                return q;
            }();
            EXPECT_EQ(asked, c.answer ? std::vector<Text>{gb(question)} : std::vector<Text>{});
            if (c.answer == runtime::kAnswerNo) {
                EXPECT_EQ(resultBytes(), c.before);
                EXPECT_TRUE(hook.messages().empty());
                EXPECT_TRUE(hook.commandLines().empty());
                EXPECT_EQ(enabledInputs(), twoFolder ? enabledBefore : kSnapshotInputs());
                // Asked before the job: no pass ran.
                EXPECT_FALSE(twoFolder && fs::exists(snapshotFile(1)));
            } else {
                EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
                EXPECT_EQ(resultBytes(),
                          twoFolder ? twoFolderResult({}, {}) : snapshotResult({}, {}, {}));
            }
        }
    }
}

// Out of memory in a comparison outside the writing of its lines (the result's path read, the
// inputs locked): the comparison says so, writes no result and gives the inputs back, and the
// next job works.
TEST_F(ResultTrustTest, ComparisonOutOfMemoryBeforeItsResultGivesTheInputsBack) {
    using runtime::AllocationSite;
    writeFile(tree / "A/a.txt");
    writeFile(tree / "B/b.txt");
    单选框2.click();
    选择框1.setCheckState(1);
    int comparisonsFailed = 0;
    for (long nth = 1; nth <= 60; ++nth) {
        SCOPED_TRACE(nth);
        fillFields(tree / "A", resultPath);
        目标编辑框1.setText(textOf(tree / "B"));
        fs::remove(resultPath);
        hook.clear();
        runtime::failAllocationAt(AllocationSite::UiCall, nth);
        runJob(按钮1);
        runtime::failAllocationAt(AllocationSite::UiCall, 0);
        // Past the calls before the result: what fails after it is another story.
        if (!messageTexts().empty() && messageTexts()[0] == gb("已完成！")) break;
        if (messageTexts() == std::vector<Text>{gb("写出结果文件失败！")}) ++comparisonsFailed;
        EXPECT_FALSE(fs::exists(resultPath));
        EXPECT_EQ(enabledInputs(), kTwoFolderInputs());
    }
    EXPECT_GT(comparisonsFailed, 0) << "no call of the comparison ran out of memory";
    hook.clear();
    runJob(按钮1);
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
}

}  // namespace window_tests

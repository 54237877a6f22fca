// Bad input from the window: folder fields that name nothing, folders typed in unusual forms,
// and result paths that cannot be written or lie inside the folder being compared.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

class FaultBadInput : public window_tests::JobTest {
protected:
    void TearDown() override {
        JobTest::TearDown();
        // Trees past the path limit are beyond the standard library's removal.
        removeTree(treeDir.path() / "t");
    }
    void removeSnapshotFiles() {
        for (int n : {1, 2, 3})
            fs::remove_all(snapshotFile(n));
    }
    // Both snapshots and the comparison, as the user clicks them.
    void snapshotsAndCompare(const std::function<void()>& change) {
        runJob(快照1按钮);
        change();
        runJob(快照2按钮);
        对比按钮.click();
    }
    Text viewer(const fs::path& p) const { return "NOTEPAD " + textOf(p); }
    std::vector<std::string> snapshotModeEnabled() const {
        return only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1, 单选框2,
                     目标编辑框, 选择框1, 结果存放框, 按钮2});
    }
    std::vector<std::string> twoFolderModeEnabled() const {
        return only({目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2, 目标编辑框,
                     结果存放框, 目标编辑框1, 按钮1, 选择框1, 按钮2});
    }
};

struct NothingCase {
    const char* name;
    std::function<Text(const fs::path& tree)> folder;
    std::string shown;  // in the message, after the tree's path
    const char* reason;
};

// No folder to read: each pass fails at once, naming the folder and why, keeps nothing and
// gives the inputs back, and the comparison has no snapshot.
TEST_F(FaultBadInput, FolderFieldThatNamesNoFolderFailsEachPass) {
    writeFile(tree / "plain.txt", "a file");
    const NothingCase cases[] = {
        {"blanks only", [](const fs::path&) { return Text("   "); }, "", "文件夹不存在"},
        {"a file", [](const fs::path& t) { return textOf(t / "plain.txt"); }, "/plain.txt",
         "不是文件夹"},
        {"a file with a separator after it",
         [](const fs::path& t) { return gb((t / "plain.txt").string() + "/"); }, "/plain.txt",
         "不是文件夹"},
        {"a folder that does not exist", [](const fs::path& t) { return textOf(t / "no"); }, "/no",
         "文件夹不存在"},
    };
    for (const NothingCase& c : cases) {
        for (bool deep : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (deep ? ", deep" : ", flat"));
            removeSnapshotFiles();
            目标编辑框.setText(c.folder(tree));
            结果存放框.setText(resultText());
            选择框1.setCheckState(deep ? 1 : 0);
            hook.clear();

            snapshotsAndCompare([] {});

            const std::string folder = c.shown.empty() ? "   " : tree.string() + c.shown;
            const Text failed =
                gb("读取文件夹失败：" + folder + "（" + c.reason + "），快照未保存！");
            EXPECT_EQ(messageTexts(),
                      (std::vector<Text>{failed, failed, gb("未获取完整文件信息！")}));
            EXPECT_TRUE(hook.commandLines().empty());
            EXPECT_FALSE(fs::exists(resultPath));
            EXPECT_TRUE(regularFilesIn(runDir.path()).empty());
            EXPECT_EQ(window_tests::enabledInputs(), snapshotModeEnabled());
        }
    }
}

// Blanks are not trimmed: they name a folder of that name in the current folder.
TEST_F(FaultBadInput, BlanksOnlyNameTheFolderOfBlanksInTheCurrentFolder) {
    const fs::path blanks = cwd.path() / "   ";
    writeFile(blanks / "f.txt");
    setMtime(blanks / "f.txt", kT0);
    目标编辑框.setText("   ");
    结果存放框.setText(resultText());
    snapshotsAndCompare([&] { setMtime(blanks / "f.txt", kT0 + 1); });
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({}, {}, {"   /f.txt"})));
    EXPECT_EQ(hook.commandLines(), std::vector<Text>{viewer(resultPath)});
}

struct FormCase {
    const char* name;
    std::function<fs::path(const fs::path& base)> where;  // the tree on disk
    std::function<Text(const fs::path& where)> typed;     // the folder field
};

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// However the folder is typed, the entries are that text, a separator and the path below it,
// and every file is found again for its time.
TEST_F(FaultBadInput, FolderFieldIsUsedAsTyped) {
    const auto inTree = [](std::vector<std::string> names) {
        return [names](const fs::path& base) { return makeDeepFolders(base, names); };
    };
    std::vector<std::string> over260, over4096;
    for (char c : {'a', 'b', 'c', 'd', 'e'})
        over260.push_back(repeat(c, 60));
    for (int i = 0; i < 18; ++i)
        over4096.push_back(repeat(static_cast<char>('a' + i), 250));
    const auto asIs = [](const fs::path& p) { return textOf(p); };
    const FormCase cases[] = {
        {"trailing separator", inTree({"plain"}),
         [](const fs::path& p) { return gb(p.string() + "/"); }},
        {"relative to the current folder",
         [this](const fs::path&) { return makeDeepFolders(cwd.path(), {"rel dir"}); },
         [](const fs::path&) { return Text("rel dir"); }},
        {"relative, through . and ..",
         [this](const fs::path&) { return makeDeepFolders(cwd.path(), {"rel2"}); },
         [](const fs::path&) { return Text("./rel2/../rel2"); }},
        {"path over 260 bytes", inTree(over260), asIs},
        {"path over 4096 bytes", inTree(over4096), asIs},
        {"Chinese name", inTree({"数据 文件夹", "子目录"}), asIs},
        {"emoji and CJK Extension B", inTree({"😀𠀀文件夹"}), asIs},
        {"bytes that are not UTF-8", inTree({"raw\xff\xfe"}), asIs},
    };
    int n = 0;
    for (const FormCase& c : cases) {
        for (bool deep : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (deep ? ", deep" : ", flat"));
            const fs::path base = makeDeepFolders(treeDir.path(), {"t", std::to_string(++n)});
            // The relative cases share one folder of the current folder: start it afresh.
            removeTree(cwd.path() / "rel dir");
            removeTree(cwd.path() / "rel2");
            const fs::path root = c.where(base);
            makeDeepFolders(root, {"sub"});
            for (const char* rel : {"x.txt", "gone.txt", "sub/s.txt"}) {
                writeLongFile(root / rel, rel);
                setLongMtime(root / rel, kT0);
            }
            const Text typed = c.typed(root);
            if (std::string(c.name) == "path over 4096 bytes") {
                ASSERT_GT(typed.size(), 4096u);
            }
            const Text prefix = typed + "/";
            const fs::path result = outDir / ("result" + std::to_string(n) + ".txt");
            目标编辑框.setText(typed);
            结果存放框.setText(textOf(result));
            EXPECT_EQ(目标编辑框.text(), typed) << "the field keeps the text byte for byte";
            选择框1.setCheckState(deep ? 1 : 0);
            hook.clear();

            snapshotsAndCompare([&] {
                setLongMtime(root / "x.txt", kT0 + 1, 5);
                removeTree(root / "gone.txt");
                writeLongFile(root / "sub/new.txt");
                writeLongFile(root / "new.txt");
            });

            const std::vector<Text> added =
                deep ? std::vector<Text>{prefix + "sub/new.txt", prefix + "new.txt"}
                     : std::vector<Text>{prefix + "new.txt"};
            EXPECT_EQ(hex(readFile(result)),
                      hex(snapshotResult(added, {prefix + "gone.txt"}, {prefix + "x.txt"})));
            EXPECT_EQ(hook.commandLines(), std::vector<Text>{viewer(result)});
            if (deep) {
                EXPECT_EQ(timeOnDisk(snapshot1Path(), prefix + "sub/s.txt"), timeText(kT0));
            }
            EXPECT_EQ(timeOnDisk(snapshot2Path(), prefix + "x.txt"), timeText(kT0 + 1, 5));
        }
    }
}

// Names GBK lacks (four-byte GB18030) are compared like any other.
TEST_F(FaultBadInput, TwoFolderModeComparesNamesBeyondGbk) {
    const fs::path a = tree / u8path("A 😀"), b = tree / u8path("B 𠀀");
    for (const char* rel : {"中文.txt", "😀.txt", "𠀀/x.txt", "共同/同.txt"})
        writeFile(a / rel);
    for (const char* rel : {"中文.txt", "𠀀/y.txt", "共同/同.txt", "\xf0\x9f\x98"})
        writeFile(b / rel);
    单选框2.click();
    fillFields(a, resultPath);
    目标编辑框1.setText(textOf(b));
    runJob(按钮1);
    // Byte order of the texts: the four-byte 😀 (94 ..) and 𠀀 (95 ..) sort before 中 (D6 D0),
    // and the escaped bytes of a cut-off emoji (E3 ..) after it.
    EXPECT_EQ(hex(resultBytes()), hex(twoFolderResult({gb("𠀀/y.txt"), gb("\xf0\x9f\x98")},
                                                      {gb("𠀀/x.txt"), gb("😀.txt")})));
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
}

struct ResultCase {
    const char* name;
    std::function<fs::path(const fs::path& outDir)> path;
    bool bigResult;  // more lines than the writer buffers before it first writes
};

const ResultCase kResultFailures[] = {
    {"a folder", [](const fs::path& o) { return o; }, false},
    {"in a missing folder", [](const fs::path& o) { return o / "missing" / "r.txt"; }, false},
    {"a full disk", [](const fs::path&) { return fs::path("/dev/full"); }, false},
    {"a full disk, result over 64 KiB", [](const fs::path&) { return fs::path("/dev/full"); },
     true},
    // The kernel's files take writes that change the running system, not a result.
    {"a kernel pseudo-file", [](const fs::path&) { return fs::path("/proc/self/comm"); }, false},
    {"a new name in /proc", [](const fs::path&) { return fs::path("/proc/self/r.txt"); }, false},
};

bool devFullIsADevice() {
    struct stat st;
    return ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

void addManyLongNames(const fs::path& dir) {
    makeManyFiles(dir, 1000, std::string(100, 'n'));
}

// Never "已完成！" and never the viewer: the user is told the result was not written.
TEST_F(FaultBadInput, ResultThatCannotBeWrittenIsReportedInSnapshotMode) {
    for (const ResultCase& c : kResultFailures) {
        SCOPED_TRACE(c.name);
        removeSnapshotFiles();
        fs::remove_all(tree);
        writeFile(tree / "x.txt");
        目标编辑框.setText(textOf(tree));
        结果存放框.setText(gb(c.path(outDir.path()).string()));
        hook.clear();
        hook.answerQuestion(runtime::kAnswerYes);  // a file that stands there may go

        snapshotsAndCompare([&] {
            if (c.bigResult) addManyLongNames(tree / "many");
        });

        EXPECT_EQ(messageTexts(),
                  (std::vector<Text>{gb("已完成..."), gb("已完成..."), gb("写出结果文件失败！")}));
        EXPECT_EQ(hook.messages().back().title, gb("Tobrik文件对比工具"));
        EXPECT_TRUE(hook.commandLines().empty());
        EXPECT_EQ(window_tests::enabledInputs(), snapshotModeEnabled());
        EXPECT_FALSE(fs::exists(outDir / "missing"));
        EXPECT_TRUE(devFullIsADevice());
    }
}

TEST_F(FaultBadInput, ResultThatCannotBeWrittenIsReportedInTwoFolderMode) {
    const fs::path b = treeDir.path() / "B";
    writeFile(b / "b.txt");
    单选框2.click();
    for (const ResultCase& c : kResultFailures) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree);
        writeFile(tree / "a.txt");
        if (c.bigResult) addManyLongNames(tree / "many");
        目标编辑框.setText(textOf(tree));
        目标编辑框1.setText(textOf(b));
        结果存放框.setText(gb(c.path(outDir.path()).string()));
        hook.clear();
        hook.answerQuestion(runtime::kAnswerYes);  // a file that stands there may go

        runJob(按钮1);

        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出结果文件失败！")});
        EXPECT_EQ(hook.messages().back().title, gb("Tobrik文件对比工具"));
        EXPECT_TRUE(hook.commandLines().empty());
        EXPECT_EQ(window_tests::enabledInputs(), twoFolderModeEnabled());
        EXPECT_FALSE(fs::exists(outDir / "missing"));
        EXPECT_TRUE(devFullIsADevice());
    }
}

// A disk that fills up part way through the result: the size limit makes every write past
// 8 KiB fail as a full disk would.
class FaultFullDisk : public FaultBadInput {
protected:
    void compareOnAFillingDisk() {
        writeFile(tree / "x.txt");
        fillFields(tree, resultPath);
        runJob(快照1按钮);
        addManyLongNames(tree / "many");
        runJob(快照2按钮);
        hook.clear();

        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 8192;
        // No SIGXFSZ handling of the test's own: the program must survive the limit itself.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        对比按钮.click();
        setrlimit(RLIMIT_FSIZE, &old);
    }
};

TEST_F(FaultFullDisk, DiskThatFillsUpDuringTheResultIsReported) {
    compareOnAFillingDisk();
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出结果文件失败！")});
    EXPECT_TRUE(hook.commandLines().empty());
    EXPECT_EQ(window_tests::enabledInputs(), snapshotModeEnabled());
}

// A pass whose snapshot outgrows the size limit (ulimit -f): the program goes on, says the
// snapshot was not written and keeps no snapshot file, whole or in part.
TEST_F(FaultFullDisk, SnapshotPastTheFileSizeLimitIsReportedAndLeavesNothing) {
    addManyLongNames(tree / "many");
    fillFields(tree, resultPath);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    runJob(快照1按钮);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出快照文件失败！")});
    EXPECT_TRUE(fs::is_empty(runDir.path())) << "a snapshot or temporary file was left";
}

// What reached the disk is the first 8 KiB of a result; left there it reads like a whole one
// with lines missing, just as a stopped job's would, which the job removes.
TEST_F(FaultFullDisk, ResultThatFailedPartWayIsNotLeftHalfWritten) {
    compareOnAFillingDisk();
    EXPECT_FALSE(fs::exists(resultPath))
        << fs::file_size(resultPath) << " bytes of a result that was reported as failed";
}

// A result small enough to be held until the close goes out in one write there; a disk that is
// full by then fails that last write, and the job must say so as for a larger result.
TEST_F(FaultFullDisk, SmallResultWhoseOnlyWriteFailsAtTheCloseIsReportedAndRemoved) {
    writeFile(tree / "x.txt");
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    writeFile(tree / "new.txt");
    runJob(快照2按钮);
    hook.clear();
    {
        // Below the result's size, above nothing: the open and the first bytes succeed.
        testing_support::FileSizeLimit full(64);
        对比按钮.click();
    }
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出结果文件失败！")});
    EXPECT_TRUE(hook.commandLines().empty());
    EXPECT_FALSE(fs::exists(resultPath))
        << fs::file_size(resultPath) << " bytes of a result that was reported as failed";
}

// The result file is a real file of the folder: the next snapshot sees it as new.
TEST_F(FaultBadInput, ResultInsideTheComparedFolderIsANewFileOfSnapshotTwo) {
    writeFile(tree / "x.txt");
    const fs::path inside = tree / "result.txt";
    fillFields(tree, inside);
    runJob(快照1按钮);
    runJob(快照2按钮);
    对比按钮.click();
    ASSERT_EQ(hex(readFile(inside)), hex(snapshotResult({}, {}, {})));

    runJob(快照2按钮);
    对比按钮.click();
    EXPECT_EQ(hex(readFile(inside)), hex(snapshotResult({entry("result.txt")}, {}, {})));
    EXPECT_EQ(hook.commandLines(), (std::vector<Text>{viewer(inside), viewer(inside)}));
}

TEST_F(FaultBadInput, ResultInsideFolderAIsAFileThatOnlyAHasOnTheNextRun) {
    const fs::path b = treeDir.path() / "B";
    writeFile(tree / "x.txt");
    writeFile(b / "x.txt");
    const fs::path inside = tree / "result.txt";
    单选框2.click();
    fillFields(tree, inside);
    目标编辑框1.setText(textOf(b));
    runJob(按钮1);
    ASSERT_EQ(hex(readFile(inside)), hex(twoFolderResult({}, {})));
    runJob(按钮1);
    EXPECT_EQ(hex(readFile(inside)), hex(twoFolderResult({}, {"result.txt"})));
}

}  // namespace
}  // namespace faults

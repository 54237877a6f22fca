// Two-folder mode from the window: folder A against folder B on real folders, deep and flat,
// the job's failures, and which controls are enabled around it.
#include <functional>

#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

class WindowTwoFolderJobTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        单选框2.click();
        // Same relative paths with other contents and times still count as the same file.
        for (const char* rel : {"a/1.txt", "a/c/3.txt", "b/2.txt", "only_a.txt", "x.txt"})
            writeFile(a / u8path(rel), rel);
        for (const char* rel : {"a/1.txt", "b/only_b.txt", "中文/文件.txt", "x.txt", "y.txt"}) {
            writeFile(b / u8path(rel), std::string("B ") + rel);
            setMtime(b / rel, 1000000000);
        }
    }
    void fillTwoFolderFields(const fs::path& folderA, const fs::path& folderB,
                             const fs::path& result) {
        fillFields(folderA, result);
        目标编辑框1.setText(textOf(folderB));
    }
    static std::vector<Text> gbAll(const std::vector<std::string>& v) {
        std::vector<Text> out;
        for (const auto& s : v)
            out.push_back(gb(nat(s)));  // relative paths, "/" as the platform writes it
        return out;
    }

    fs::path a = tree / "A";
    fs::path b = tree / "B";
};

const std::vector<std::string> kTwoFolderInputs =
    only({目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2, 目标编辑框, 结果存放框,
          目标编辑框1, 按钮1, 选择框1, 按钮2});

struct CompareCase {
    const char* name;
    bool subfolders;
    bool sameFolder;  // B is a copy of A
    std::vector<std::string> onlyInB, onlyInA;
};

TEST_F(WindowTwoFolderJobTest, ResultListsWhatEachFolderLacks) {
    const CompareCase cases[] = {
        // Relative paths: first-level folders first, deeper ones next, the root's files last.
        {"deep",
         true,
         false,
         {"b/only_b.txt", "中文/文件.txt", "y.txt"},
         {"b/2.txt", "a/c/3.txt", "only_a.txt"}},
        {"flat: bare names of the roots' files", false, false, {"y.txt"}, {"only_a.txt"}},
        {"deep, same folder", true, true, {}, {}},
        {"flat, same folder", false, true, {}, {}},
    };
    int n = 0;
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path result = outDir / ("result " + std::to_string(++n) + ".txt");
        writeFile(result, gb("**B文件夹有A文件夹无的文件**\r\nan older and longer result\r\n"
                             "that must be gone\r\n"));
        选择框1.setCheckState(c.subfolders ? 1 : 0);
        fillTwoFolderFields(a, c.sameFolder ? a : b, result);
        std::vector<std::vector<std::string>> enabledAtMessage;
        std::vector<std::size_t> commandsAtMessage;
        hook.onMessage([&](const auto&) {
            enabledAtMessage.push_back(enabledInputs());
            commandsAtMessage.push_back(hook.commandLines().size());
        });
        hook.clear();

        按钮1.click();
        // The handler locks before the worker starts.
        EXPECT_EQ(enabledInputs(), only({按钮2}));
        ASSERT_TRUE(waitJob());

        EXPECT_EQ(hex(readFile(result)), hex(twoFolderResult(gbAll(c.onlyInB), gbAll(c.onlyInA))));
        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text, gb("已完成！"));
        EXPECT_EQ(hook.messages()[0].title, gb("Tobrik文件夹比较工具"));
        EXPECT_EQ(hook.messages()[0].style, 0);
        EXPECT_EQ(enabledAtMessage, std::vector<std::vector<std::string>>{only({按钮2})});
        EXPECT_EQ(commandsAtMessage, std::vector<std::size_t>{0}) << "viewer after the message";
        EXPECT_EQ(hook.commandLines(), std::vector<Text>{"NOTEPAD " + textOf(result)});
        EXPECT_EQ(enabledInputs(), kTwoFolderInputs);
        EXPECT_EQ(workState.snapshotFile, textOf(snapshotFile(2)));
        EXPECT_EQ(workState.rootFolder, 目标编辑框1.text());
        hook.onMessage(nullptr);
    }
}

// Names are written as code page 936 writes them (€ as the single byte 80, which Notepad
// shows as €), and one that code page 936 lacks in a four-byte form (ḿ, whose GB18030 two-byte
// code A8BC is a private-use character there).
TEST_F(WindowTwoFolderJobTest, NamesAreInCodePage936) {
    const fs::path euroOnly = tree / "E", mOnly = tree / "M";
    writeFile(euroOnly / u8path("€.txt"), "euro");
    writeFile(mOnly / u8path("ḿ.txt"), "m");
    fillTwoFolderFields(mOnly, euroOnly, resultPath);
    按钮1.click();
    ASSERT_TRUE(waitJob());
    EXPECT_EQ(hex(readFile(resultPath)),
              hex(twoFolderResult({"\x80.txt"}, {"\x81\x35\xF4\x37.txt"})));
}

struct StopCase {
    const char* name;
    std::function<void()> prepare;
    const char* message;
};

TEST_F(WindowTwoFolderJobTest, JobThatStopsSaysWhyOpensNoViewerAndUnlocksTheMode) {
    const Text nowhere = textOf(tree / "nowhere");
    const std::string missing =
        "读取文件夹失败：" + runtime::toUtf8(nowhere) + "（文件夹不存在），快照未保存！";
    const StopCase stops[] = {
        {"folder A missing", [&] { 目标编辑框.setText(nowhere); }, missing.c_str()},
        {"folder B missing", [&] { 目标编辑框1.setText(nowhere); }, missing.c_str()},
        {"result folder missing", [&] { 结果存放框.setText(textOf(outDir / "missing" / "r.txt")); },
         "写出结果文件失败！"},
        {"full disk", [] { 结果存放框.setText("/dev/full"); }, "写出结果文件失败！"},
        {"snapshot 1 blocked", [&] { fs::create_directory(snapshotFile(1)); },
         "写出快照文件失败！"},
        {"snapshot 2 blocked", [&] { fs::create_directory(snapshotFile(2)); },
         "写出快照文件失败！"},
        {"index file blocked", [&] { fs::create_directory(snapshotFile(3)); },
         "写出快照文件失败！"},
    };
    for (bool subfolders : {true, false}) {
        for (const StopCase& c : stops) {
            SCOPED_TRACE(std::string(c.name) + (subfolders ? ", deep" : ", flat"));
            for (int n : {1, 2, 3})
                fs::remove_all(snapshotFile(n));
            fs::remove_all(outDir / "missing");
            选择框1.setCheckState(subfolders ? 1 : 0);
            fillTwoFolderFields(a, b, resultPath);
            writeFile(resultPath, "kept");
            c.prepare();
            hook.clear();
            // The file that stands there may be replaced: the job is what these cases try.
            hook.answerQuestion(runtime::kAnswerYes);

            按钮1.click();
            ASSERT_TRUE(waitJob());

            ASSERT_EQ(hook.messages().size(), 1u);
            EXPECT_EQ(hook.messages()[0].text, gb(c.message));
            EXPECT_EQ(hook.messages()[0].title, gb("Tobrik文件对比工具"));
            EXPECT_TRUE(hook.commandLines().empty());
            EXPECT_EQ(enabledInputs(), kTwoFolderInputs);
            EXPECT_FALSE(fs::exists(outDir / "missing"));
            EXPECT_EQ(resultBytes(), "kept") << "the result file is never half written";
        }
    }
}

// After a two-folder job the snapshot buttons come back with the snapshot layout.
TEST_F(WindowTwoFolderJobTest, AfterAJobTheSnapshotModeOpensUnlocked) {
    fillTwoFolderFields(a, b, resultPath);
    runJob(按钮1);
    for (Control c : {快照1按钮, 快照2按钮, 对比按钮})
        EXPECT_FALSE(c.enabled()) << nameOf(c);
    单选框1.click();
    // The hidden two-folder controls keep the enabled state their job's end gave them.
    EXPECT_EQ(enabledInputs(), only(allInputs()));
    for (Control c : {快照1按钮, 快照2按钮, 对比按钮})
        EXPECT_TRUE(c.shown()) << nameOf(c);
    // Folder A and the result path serve both modes.
    EXPECT_EQ(目标编辑框.text(), textOf(a));
    EXPECT_EQ(结果存放框.text(), resultText());
}

}  // namespace
}  // namespace window_tests

// The window as it opens, its skin, a skin that cannot be written, and shutdown.
#include <cstdio>
#include <cstdlib>
#include <regex>

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "runtime/skin.h"
#include "runtime/window.h"
#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

using WindowStartupTest = testing_support::WindowTest;

// The colour the skin file declares for itself, 0xRRGGBB; -1 when it declares none.
int declaredColour(const std::string& skin) {
    std::smatch m;
    static const std::regex line(R"(@skin-colour:\s*#([0-9A-Fa-f]{6}))");
    if (!std::regex_search(skin, m, line)) return -1;
    return std::stoi(m[1].str(), nullptr, 16);
}

struct Look {
    Control control;
    const char* caption;  // UTF-8; nullptr: no caption to check
    int top;
    bool shown;
};

// Snapshot mode as the user first sees it: design places, except the result row one pixel
// lower and the check box moved up into the free row.
const Look kOpening[] = {
    {单选框1, "模式一", 3, true},
    {单选框2, "模式二", 3, true},
    {按钮2, "关于", 3, true},
    {标签1, "待对比文件夹", 19, true},
    {目标编辑框, "", 44, true},
    {目标选择按钮, "浏览", 45, true},
    {标签2, "结果保存位置", 81, true},
    {结果存放框, "", 107, true},
    {目标编辑框1, "", 106, false},
    {结果存放按钮, "浏览", 108, true},
    {结果存放按钮1, "浏览", 108, false},
    {标签3, "结果保存位置", 142, false},
    {快照1按钮, "快照[1]", 168, true},
    {快照2按钮, "快照[2]", 168, true},
    {对比按钮, "开始比较", 168, true},
    {选择框1, "及所有子文件夹", 142, true},
    {按钮1, "开始比较", 226, false},
};

TEST_F(WindowStartupTest, OpensInSnapshotModeWithEveryControlInPlace) {
    EXPECT_EQ(mainWindowControl.text(), gb("Tobrik文件夹比较工具 V1.0"));
    EXPECT_EQ(mainWindowControl.height(), 252);
    EXPECT_TRUE(mainWindowControl.shown());
    for (const Look& l : kOpening) {
        SCOPED_TRACE(nameOf(l.control));
        EXPECT_EQ(l.control.text(), gb(l.caption));
        EXPECT_EQ(l.control.top(), l.top);
        EXPECT_EQ(l.control.shown(), l.shown);
        EXPECT_TRUE(l.control.enabled());
    }
    EXPECT_EQ(单选框1.checkState(), 1);
    EXPECT_EQ(单选框2.checkState(), 0);
    EXPECT_EQ(选择框1.checkState(), 1);
    EXPECT_EQ(列表框1.count(), 0);
    EXPECT_EQ(列表框2.count(), 0);
    EXPECT_TRUE(hook.messages().empty());
}

TEST_F(WindowStartupTest, WritesTheSkinIntoTheCurrentFolderAndPaintsWithItsColour) {
    const std::string written = readFile(cwd / "pf.skn");
    EXPECT_EQ(written, readFile(TOBRIK_SKIN_FILE)) << "pf.skn is the shipped skin, byte for byte";
    const int colour = declaredColour(written);
    ASSERT_NE(colour, -1) << "the shipped skin declares its colour";
    EXPECT_EQ(runtime::skinColor(), colour);
    for (Control c : {mainWindowControl, 单选框1, 单选框2, 标签1, 标签2, 标签3, 选择框1}) {
        SCOPED_TRACE(nameOf(c));
        EXPECT_EQ(c.backColor(), colour);
    }
    // Edit boxes and buttons keep their own colours.
    for (Control c : {目标编辑框, 结果存放框, 目标编辑框1, 按钮1, 快照1按钮, 按钮2}) {
        SCOPED_TRACE(nameOf(c));
        EXPECT_NE(c.backColor(), colour);
    }
    // runDir is the snapshot folder, not the current one.
    EXPECT_FALSE(fs::exists(runDir / "pf.skn"));
}

// A second start rewrites the skin and opens in snapshot mode whatever mode the first ended in.
TEST_F(WindowStartupTest, SecondStartRewritesTheSkinAndOpensInSnapshotMode) {
    单选框2.click();
    ASSERT_EQ(mainWindowControl.height(), 320);
    runtime::destroyMainWindow();
    writeFile(cwd / "pf.skn", "left over");
    runtime::clearStop();
    ASSERT_TRUE(runtime::loadWindow(mainWindowDef()));
    // Start-up points runDir at the executable's folder, with no separator at the end.
#ifdef _WIN32
    wchar_t exe[32768];
    GetModuleFileNameW(nullptr, exe, 32768);
    EXPECT_EQ(workState.runDir, textOf(fs::path(exe).parent_path()));
#else
    EXPECT_EQ(workState.runDir, gb(fs::canonical("/proc/self/exe").parent_path().string()));
#endif
    workState.runDir = runDir.text();

    EXPECT_EQ(readFile(cwd / "pf.skn"), readFile(TOBRIK_SKIN_FILE));
    EXPECT_EQ(mainWindowControl.height(), 252);
    EXPECT_EQ(单选框1.checkState(), 1);
    EXPECT_EQ(标签1.text(), gb("待对比文件夹"));
    EXPECT_FALSE(按钮1.shown());
    EXPECT_TRUE(快照1按钮.shown());
    EXPECT_EQ(结果存放框.top(), 107);
}

// Nowhere the skin may go (neither the current folder nor the snapshot folder): the user is
// told, and the program ends with code 0. The snapshot folder is this test's own, which only a
// user without rights to it (nobody, for root) cannot write.
TEST(WindowSkinFailureTest, SkinThatCannotBeWrittenEndsTheProgramWithCodeZero) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a user who may not write the test's folder";
#else
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user without rights";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string expected = "message " + hex(gb("写出皮肤文件失败！请重新启动本程序。")) +
                                 " title " + hex(gb("Tobrik文件夹比较工具"));
    EXPECT_EXIT(
        {
            TempDir cwd;
            fs::create_directory(cwd / "pf.skn");
            fs::current_path(cwd.path());
            // No per-user folder either: the snapshot folder is the test's, not writable.
            unsetenv("XDG_CACHE_HOME");
            setenv("HOME", "/nonexistent", 1);
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
            prctl(PR_SET_DUMPABLE, 1);  // keeps /proc/self/exe readable
            testing_support::RecordingHook hook;
            hook.onMessage([](const testing_support::RecordingHook::Message& m) {
                std::fprintf(stderr, "message %s title %s style %d\n", hex(m.text).c_str(),
                             hex(m.title).c_str(), m.style);
            });
            runtime::loadWindow(mainWindowDef());
            std::fprintf(stderr, "start-up went on\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), expected + " style 0");
#endif
}

using WindowShutdownTest = JobTest;

TEST_F(WindowShutdownTest, DestroyingTheWindowDeletesTheSnapshotFilesAndKeepsTheSkin) {
    writeFile(tree / "a.txt");
    writeFile(runDir / "notes.txt", "mine");
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    runJob(快照2按钮);
    for (int n : {1, 2, 3})
        ASSERT_TRUE(fs::is_regular_file(snapshotFile(n))) << n;
    hook.clear();

    runtime::destroyMainWindow();

    for (int n : {1, 2, 3})
        EXPECT_FALSE(fs::exists(snapshotFile(n))) << n;
    EXPECT_TRUE(fs::is_regular_file(cwd / "pf.skn"));
    EXPECT_EQ(readFile(runDir / "notes.txt"), "mine");
    EXPECT_TRUE(hook.messages().empty());
}

TEST_F(WindowShutdownTest, DestroyingTheWindowBeforeAnyPassShowsNothing) {
    runtime::destroyMainWindow();
    EXPECT_TRUE(hook.messages().empty());
    EXPECT_TRUE(fs::is_empty(runDir.path()));
    EXPECT_TRUE(fs::is_regular_file(cwd / "pf.skn"));
}

}  // namespace
}  // namespace window_tests

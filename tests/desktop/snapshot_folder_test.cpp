// Where an installed copy keeps its snapshots: the executable's folder when the user may write
// there, else a private folder of the user's. CI runs as root, who may write anywhere, so the
// cases run in children that have become nobody.
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "engine/work_state.h"
#include "runtime/files.h"
#include "runtime/profile/profile.h"
#include "runtime/snapshot_folder.h"
#include "runtime/system/threads.h"
#include "runtime/window.h"
#include "tests/support/recording_hook.h"
#include "tests/support/test_support.h"
#include "ui/control_table.h"
#include "ui/main_window.h"
#include "ui/startup.h"

namespace desktop_tests {

using namespace engine;
using namespace ui;

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

constexpr uid_t kNobody = 65534;

// Runs `body` in a child that has become nobody with exactly the environment variables given
// (unset when absent); the child's exit code, or -1 when it could not drop its rights.
int asNobody(const std::map<std::string, std::string>& env, const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(90);
        // A changed user makes /proc/self unreadable, and with it the executable's path.
        prctl(PR_SET_DUMPABLE, 1);
        for (const char* var : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"})
            unsetenv(var);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The folder the child chose, and why it cannot be used (a number, 0 when it can), passed
// back through a file that nobody may write: "folder\nproblem".
std::optional<std::string> chosenAsNobody(const std::map<std::string, std::string>& env,
                                          const fs::path& answer) {
    const int rc = asNobody(env, [&answer] {
        FILE* f = std::fopen(answer.c_str(), "w");
        if (!f) return 2;
        runtime::FolderProblem why = runtime::FolderProblem::None;
        const runtime::Text folder = runtime::snapshotFolder(&why);
        std::fprintf(f, "%s\n%d", runtime::toUtf8(folder).c_str(), static_cast<int>(why));
        return std::fclose(f) == 0 ? 0 : 3;
    });
    if (rc != 0) return std::nullopt;
    return testing_support::readFile(answer);
}

class SnapshotFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user without rights";
        fs::permissions(base.path(), fs::perms(0755));
        for (const char* d : {"rt", "rootrt", "cache", "home", "other", "answer"}) {
            fs::create_directory(base / d);
            if (std::string(d) != "rootrt") chownTo(base / d, kNobody);
        }
        fs::permissions(base / "rt", fs::perms(0700));
        fs::permissions(base / "rootrt", fs::perms(0755));
    }
    static void chownTo(const fs::path& p, uid_t uid) {
        ASSERT_EQ(::lchown(p.c_str(), uid, uid), 0) << p;
    }
    static mode_t modeOf(const fs::path& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    static uid_t ownerOf(const fs::path& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? st.st_uid : 0;
    }
    std::string at(const std::string& rel) const { return (base / rel).string(); }

    TempDir base;
};

// The executable's folder is what every portable copy uses, and it stays so when writable.
TEST(SnapshotFolder, WritableExecutableFolderIsKept) {
    const runtime::Text exe = runtime::runDirectory();
    ASSERT_EQ(access(runtime::toUtf8(exe).c_str(), W_OK | X_OK), 0);
    EXPECT_EQ(runtime::snapshotFolder(), exe);
}

TEST_F(SnapshotFolderTest, UserWithoutRightsGetsAPrivateFolder) {
    const std::string name = runtime::kUserFolderName;
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::function<void()> prepare;
        std::string expected;           // relative to base (or absolute); "" for the executable's
        std::vector<std::string> made;  // folders that must now exist with mode 0700
        runtime::FolderProblem why = runtime::FolderProblem::None;  // and the folder is not used
    };
    // The runtime folder is memory, too small for a drive's snapshots: it is never used.
    const std::vector<Case> cases = {
        {"cache folder, runtime folder set",
         {{"XDG_RUNTIME_DIR", at("rt")}, {"XDG_CACHE_HOME", at("cache")}, {"HOME", at("home")}},
         nullptr,
         "cache/" + name,
         {"cache/" + name}},
        {"own folder left open to others is closed",
         {{"XDG_CACHE_HOME", at("cache")}},
         [&] {
             fs::create_directory(base / "cache" / name);
             fs::permissions(base / "cache" / name, fs::perms(0755));
             chownTo(base / "cache" / name, kNobody);
         },
         "cache/" + name,
         {"cache/" + name}},
        {"a link where the folder should be",
         {{"XDG_RUNTIME_DIR", at("rt")}, {"XDG_CACHE_HOME", at("cache")}},
         [&] {
             fs::create_directory_symlink(base / "other", base / "cache" / name);
             chownTo(base / "cache" / name, kNobody);
         },
         "cache/" + name,
         {},
         runtime::FolderProblem::Link},
        {"a folder of somebody else",
         {{"XDG_CACHE_HOME", at("cache")}},
         [&] { fs::create_directory(base / "cache" / name); },
         "cache/" + name,
         {},
         runtime::FolderProblem::NotOwn},
        {"cache folder made where missing",
         {{"XDG_CACHE_HOME", at("home/new/cache")}, {"HOME", at("other")}},
         nullptr,
         "home/new/cache/" + name,
         {"home/new", "home/new/cache", "home/new/cache/" + name}},
        {"home's cache, runtime folder set",
         {{"HOME", at("home")}, {"XDG_RUNTIME_DIR", at("rt")}},
         nullptr,
         "home/.cache/" + name,
         {"home/.cache", "home/.cache/" + name}},
        {"relative values are not folders",
         {{"XDG_RUNTIME_DIR", "rt"}, {"XDG_CACHE_HOME", "cache"}, {"HOME", at("home")}},
         nullptr,
         "home/.cache/" + name,
         {"home/.cache/" + name}},
        // Never the executable's folder, which this user may not write.
        {"nowhere to go",
         {{"HOME", "/nonexistent"}, {"XDG_RUNTIME_DIR", at("rt")}},
         nullptr,
         "/nonexistent/.cache/" + name,
         {},
         runtime::FolderProblem::NoRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* d : {"rt", "cache", "home"})
            for (const auto& e : fs::directory_iterator(base / d))
                fs::remove_all(e.path());
        if (c.prepare) c.prepare();
        const std::optional<std::string> chosen = chosenAsNobody(c.env, base / "answer" / "a");
        ASSERT_TRUE(chosen.has_value());
        const std::string folder = c.expected.empty()     ? runtime::toUtf8(runtime::runDirectory())
                                   : c.expected[0] == '/' ? c.expected
                                                          : at(c.expected);
        EXPECT_EQ(*chosen, folder + "\n" + std::to_string(static_cast<int>(c.why)));
        for (const std::string& m : c.made) {
            EXPECT_EQ(modeOf(base / m), 0700u) << m;
            EXPECT_EQ(ownerOf(base / m), kNobody) << m;
        }
        EXPECT_TRUE(fs::is_empty(base / "rt"));
    }
}

// XDG_CACHE_HOME set for this process while it lives, as it was after.
struct CacheHome {
    explicit CacheHome(const std::string& value) {
        if (const char* v = std::getenv("XDG_CACHE_HOME")) before = v;
        setenv("XDG_CACHE_HOME", value.c_str(), 1);
    }
    ~CacheHome() {
        if (before)
            setenv("XDG_CACHE_HOME", before->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    std::optional<std::string> before;
};

// Root is refused a folder that is not its own as well: it could read and write anybody's, and
// would put its snapshots of a whole drive where that user reads them.
TEST_F(SnapshotFolderTest, FolderOfAnotherUserIsRefusedToRootToo) {
    const fs::path theirs = base / "cache" / runtime::kUserFolderName;
    fs::create_directory(theirs);
    chownTo(theirs, kNobody);
    fs::permissions(theirs, fs::perms(0700));
    {
        CacheHome cache(at("cache"));
        EXPECT_EQ(runtime::userSnapshotFolder(), runtime::Text());
    }
    EXPECT_EQ(ownerOf(theirs), kNobody);
    EXPECT_EQ(modeOf(theirs), 0700u);
    EXPECT_TRUE(fs::is_empty(theirs));
    // Root's own is taken.
    CacheHome cache(at("rootrt"));
    EXPECT_EQ(runtime::userSnapshotFolder(),
              runtime::fromUtf8(at("rootrt/") + runtime::kUserFolderName));
}

// The whole life of the snapshot files of an installed copy: the lock, three files written
// and found again, all of them gone when the window closes; the folder itself stays, with the
// skin, which an installed copy writes there and not into the current folder.
TEST_F(SnapshotFolderTest, InstalledCopyTakesLocksAndCleansItsSnapshots) {
    const fs::path folder = base / "cache" / runtime::kUserFolderName;
    const int rc = asNobody({{"XDG_CACHE_HOME", at("cache")}}, [&] {
        workState = WorkState{};
        // The start-up proper, which the close relies on.
        if (::chdir((base / "home").c_str()) != 0) return 9;
        startUp();
        if (workState.runDir != runtime::fromUtf8(folder.string())) return 10;
        if (!runtime::claimFolder(workState.runDir)) return 11;
        // A second copy of the same user is refused.
        const pid_t second = fork();
        if (second == 0) _exit(runtime::claimFolder(runtime::snapshotFolder()) ? 1 : 0);
        int status = 0;
        if (waitpid(second, &status, 0) != second || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 12;
        for (const runtime::Text& file : {snapshot1Path(), snapshot2Path(), indexPath()}) {
            runtime::profileWrite(file, "/srv/a.txt", "修改时间", "2020-01-01 00:00:00.0");
            if (!runtime::profileFlush(file)) return 13;
            if (!runtime::fileExists(file)) return 14;
        }
        deleteSnapshotFiles();
        for (const runtime::Text& file : {snapshot1Path(), snapshot2Path(), indexPath()})
            if (runtime::fileExists(file)) return 15;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::is_directory(folder));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"pf.skn"});
    EXPECT_TRUE(fs::is_empty(base / "home"));
}

// A copy that may not write its own folder and whose own cache folder cannot be made says so
// once at the start, naming the folder it tried and why; its snapshot buttons and the two-folder
// job then say the same instead of failing to write, and nothing is written into its folder.
TEST_F(SnapshotFolderTest, NoFolderForTheSnapshotsIsSaidAtStartAndByEachPass) {
    fs::permissions(base / "cache", fs::perms(0555));
    const std::string tried = at("cache/") + runtime::kUserFolderName;
    const int rc = asNobody({{"XDG_CACHE_HOME", at("cache")}}, [&] {
        if (::chdir((base / "home").c_str()) != 0) return 9;
        testing_support::RecordingHook hook;
        workState = WorkState{};
        if (!runtime::loadWindow(mainWindowDef())) return 10;
        const runtime::Text said =
            runtime::fromUtf8("无法使用快照文件夹：" + tried + "（没有写入权限）");
        auto onlySaid = [&](std::size_t n) {
            const auto m = hook.messages();
            if (m.size() != n) return false;
            for (const auto& one : m)
                if (one.text != said) return false;
            return true;
        };
        if (!onlySaid(1)) return 11;
        目标编辑框.setText(runtime::fromUtf8(at("home")));
        结果存放框.setText(runtime::fromUtf8(at("home/r.txt")));
        快照1按钮.click();
        快照2按钮.click();
        if (!onlySaid(3) || runtime::workerRunning()) return 12;
        单选框2.click();
        目标编辑框1.setText(runtime::fromUtf8(at("home")));
        按钮1.click();
        return onlySaid(4) && !runtime::workerRunning() ? 0 : 13;
    });
    fs::permissions(base / "cache", fs::perms(0755));
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(fs::exists(tried));
    // Only the skin, in the folder it was started in.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(base / "home"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"pf.skn"});
}

}  // namespace
}  // namespace desktop_tests

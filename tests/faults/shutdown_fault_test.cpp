// Ways the program ends other than the user's close: termination signals, to the real
// executable and in the middle of a pass; and the close of an executable that lies directly in
// the root folder. Each ends the normal way: snapshot files deleted, exit code 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>

#include <chrono>
#include <thread>

#include "engine/progress.h"
#include "runtime/event_pump.h"
#include "runtime/profile/profile.h"
#include "runtime/profile/profile_draft.h"
#include "runtime/test_hook.h"
#include "runtime/window.h"
#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

using testing_support::kHung;
using testing_support::runInChild;
using testing_support::waitForChild;

constexpr int kGuardMs = 10000;  // a guard against a hang, never a measurement

bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct SignalCase {
    const char* name;
    int signal;
};
const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

// Starts a copy of the real executable of its own in work/bin, from the folder work/run,
// offscreen, its output in work/log; -1 when it cannot. hangUpIgnored starts it as nohup does.
pid_t startRealProgram(const fs::path& work, bool hangUpIgnored) {
    const fs::path bin = work / "bin", run = work / "run", xdg = work / "xdg";
    for (const fs::path& d : {bin, run, xdg})
        fs::create_directories(d);
    fs::permissions(xdg, fs::perms::owner_all);
    fs::copy_file(TOBRIK_EXECUTABLE, bin / "tobrik_compare");
    const std::string exe = (bin / "tobrik_compare").string(), log = (work / "log").string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || ::chdir(run.c_str()) != 0) _exit(90);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(out, 2);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
        if (hangUpIgnored) ::signal(SIGHUP, SIG_IGN);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(91);
    }
    return pid;
}

// The real executable, from a copy of its own whose folder holds snapshot files left by an
// earlier run: a signal after the start closes the window as the user would.
TEST(FaultSignal, TerminationSignalClosesTheRealProgramTheNormalWay) {
    for (const SignalCase& c : kSignals) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const fs::path bin = work / "bin", run = work / "run";
        fs::create_directories(bin);
        for (int n : {1, 2, 3})
            writeFile(bin / ("quorvel" + std::to_string(n) + ".ini"),
                      "[x]\r\nTobrik=quorvel1314\r\n");
        const pid_t pid = startRealProgram(work.path(), false);
        ASSERT_GE(pid, 0);
        // The skin is written by the start-up, after the signals are taken over.
        const bool started = waitFor([&] { return fs::exists(run / "pf.skn"); });
        if (started) ::kill(pid, c.signal);
        const int rc = waitForChild(pid, kGuardMs);
        ASSERT_TRUE(started) << readFile(work / "log");
        EXPECT_EQ(rc, 0) << (rc == kHung ? "still running" : "ended by the signal") << "\n"
                         << readFile(work / "log");
        for (int n : {1, 2, 3})
            EXPECT_FALSE(fs::exists(bin / ("quorvel" + std::to_string(n) + ".ini"))) << n;
        EXPECT_TRUE(fs::is_regular_file(run / "pf.skn"));
    }
}

// Started under nohup, the hang-up of the terminal must leave the program running: only the
// termination that follows ends it, the normal way.
TEST(FaultSignal, HangUpIgnoredAtTheStartStaysIgnored) {
    TempDir work;
    const pid_t pid = startRealProgram(work.path(), true);
    ASSERT_GE(pid, 0);
    const bool started = waitFor([&] { return fs::exists(work / "run" / "pf.skn"); });
    ASSERT_TRUE(started) << readFile(work / "log");
    ::kill(pid, SIGHUP);
    // Given time to act on it; a program that wrongly closed may well be gone sooner.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the hang-up ended the program";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitForChild(pid, kGuardMs), 0) << readFile(work / "log");
}

class FaultShutdown : public window_tests::JobTest {};

// Holds the pass once its first batches are in the draft (a flat pass hands each batch over
// after it counts the next), more than the writer's first piece of text, until the close: the
// signal then comes while the pass writes, however fast the machine, instead of after it.
std::atomic<bool> gHeld{false};
void holdUntilStopped(std::uint64_t count) {
    if (count < 8 * runtime::DraftBatch::kFull) return;
    gHeld = true;
    while (!runtime::stopRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool writingSnapshot1(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with(".quorvel1.ini.")) return true;
    return false;
}

// A signal while a pass writes its snapshot: the job stops, nothing is left half-written or
// at all, and the window closes as the user's close would have closed it.
TEST_F(FaultShutdown, TerminationSignalDuringAPassStopsItAndLeavesNothing) {
    makeManyFiles(tree, 20000, "f");
    fillFields(tree, resultPath);
    选择框1.setCheckState(0);
    engine::setFilesReadHook(holdUntilStopped);
    for (const SignalCase& c : kSignals) {
        SCOPED_TRACE(c.name);
        const int rc = runInChild(kGuardMs, [&] {
            runtime::closeWindowOnSignals();
            快照1按钮.click();
            // Held with its first entries in the draft, whose writer has begun the file.
            if (!pumpUntil([&] { return gHeld.load() && writingSnapshot1(runDir.path()); }))
                return 1;
            ::kill(::getpid(), c.signal);
            if (!pumpUntil([] { return !mainWindowControl.shown(); }, 5000)) return 2;
            runtime::destroyMainWindow();
            if (!runtime::waitForWorkers(500)) return 3;
            if (!fs::is_empty(runDir.path())) return 4;
            for (const auto& m : hook.messages())
                std::fprintf(stderr, "message: %s\n", runtime::toUtf8(m.text).c_str());
            return hook.messages().empty() ? 0 : 5;
        });
        EXPECT_EQ(rc, 0) << (rc == kHung ? "hung"
                             : rc == 4   ? "a file was left when the window had closed"
                             : rc == 5   ? "a message was shown"
                                         : "not closed the normal way");
        EXPECT_TRUE(fs::is_empty(runDir.path())) << "a snapshot or temporary file was left";
    }
    engine::setFilesReadHook(nullptr);
}

// A signal while the UI thread itself waits on a box (here the comparison's message, shown
// for real): the box goes with the window, so the wait returns and the program can end.
TEST_F(FaultShutdown, TerminationSignalWhileTheUiThreadWaitsOnABox) {
    const int rc = runInChild(kGuardMs, [&] {
        runtime::setTestHook(nullptr);  // a real box, with its own event loop
        runtime::closeWindowOnSignals();
        QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
        对比按钮.click();  // no snapshots: "未获取完整文件信息！" until answered
        const bool closed = !mainWindowControl.shown();
        runtime::destroyMainWindow();
        return closed ? 0 : 1;
    });
    EXPECT_EQ(rc, 0) << (rc == kHung ? "the box stayed up" : "not closed the normal way");
}

// Directly in "/", the executable's folder is the empty text: the close still deletes the
// snapshot files there. The root is a folder of the test's own (chroot, so root only).
TEST_F(FaultShutdown, ExecutableInTheRootFolderDeletesItsSnapshotFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "chroot needs root";
    for (int n : {1, 2, 3})
        writeFile(snapshotFile(n), "[x]\r\nTobrik=quorvel1314\r\n");
    const int rc = runInChild(kGuardMs, [&] {
        workState.runDir = "";  // what start-up finds for an executable in "/"
        if (::chroot(runDir.path().c_str()) != 0 || ::chdir("/") != 0) return 90;
        runtime::destroyMainWindow();
        struct stat st;
        int left = 0;
        for (const char* name : {"/quorvel1.ini", "/quorvel2.ini", "/quorvel3.ini"})
            left += ::lstat(name, &st) == 0;
        return left;
    });
    EXPECT_EQ(rc, 0) << rc << " snapshot file(s) left in the root folder";
}

}  // namespace
}  // namespace faults

// Passes short of resources: few file descriptors left (the read-ahead threads open folders
// at once), and no thread that can start. A pass is whole or it keeps no snapshot; it never
// takes a folder it could not open for an empty one, and it never ends the program.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "engine/folder_walk.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_stream.h"
#include "runtime/profile/profile.h"
#include "runtime/system/threads.h"
#include "runtime/walk/finder.h"
#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

std::set<int> openDescriptors() {
    std::set<int> fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const int fd = std::atoi(e->d_name);
            if (fd != own) fds.insert(fd);
        }
        closedir(d);
    }
    return fds;
}

// The sanitizer's own checks need descriptors that these tests take away.
#ifdef TOBRIK_UBSAN_CHECKS_TYPES
#define SKIP_WITHOUT_DESCRIPTORS() GTEST_SKIP() << "UBSan needs descriptors to check types"
#else
#define SKIP_WITHOUT_DESCRIPTORS() static_cast<void>(0)
#endif

// Leaves exactly `count` descriptors that can still be opened.
bool leaveDescriptors(int count) {
    const std::set<int> used = openDescriptors();
    rlim_t limit = 0;
    for (int left = count;; ++limit) {
        if (used.count(static_cast<int>(limit))) continue;
        if (left-- == 0) break;
    }
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
    r.rlim_cur = limit;
    return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

bool restoreDescriptors() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
    r.rlim_cur = r.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

// Lets the process grow by a little memory, too little for a thread's stack.
bool limitAddressSpace(std::size_t slack) {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return false;
    unsigned long pages = 0;
    const bool read = std::fscanf(f, "%lu", &pages) == 1;
    std::fclose(f);
    if (!read) return false;
    const rlimit r{pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + slack, RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &r) == 0;
}

Text gRoot;
Text rootText() {
    return gRoot;
}

enum Outcome { kWritten = 0, kWalkFailed = 1, kWriteFailed = 2, kNoLimit = 90 };

struct Pass {
    bool deep, withTime, readAhead;
};

// One pass as its worker runs it: the walk under `limit`, the writing without it.
int runPass(const fs::path& root, const fs::path& run, const Pass& p,
            const std::function<bool()>& limit, const std::function<bool()>& unlimit) {
    workState = WorkState{};
    workState.runDir = gb(run.string());
    workState.snapshotFile = snapshot1Path();
    gRoot = gb(root.string());
    runtime::forceReadAheadThreads(true);
    runtime::Finder finder;
    if (p.readAhead) finder.setReadAhead(true, p.withTime);
    formRootPrefix(gRoot);
    列表框1.clear();
    列表框2.clear();
    const EntryForm form = p.withTime ? EntryForm::FullPath
                           : p.deep   ? EntryForm::RelativePath
                                      : EntryForm::BareName;
    PassOutcome outcome;
    {
        SnapshotStream stream(finder, form, p.withTime);
        if (!limit()) return kNoLimit;
        if (p.deep) {
            walkDirectories(finder, rootText, &stream);
            collectFilesDeep(stream);
        } else {
            collectFilesFlat(finder, stream);
        }
        if (!unlimit()) return kNoLimit;
        outcome = recordPass(finder, stream);
    }
    finder.close();
    return outcome == PassOutcome::Written      ? kWritten
           : outcome == PassOutcome::WalkFailed ? kWalkFailed
                                                : kWriteFailed;
}

class FaultResources : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 30; ++j)
                rels.push_back("d" + std::to_string(i) + "/f" + std::to_string(j) + ".txt");
        rels.push_back("top.txt");
        makeFiles(tree, rels, kT0);
    }
    std::vector<Text> entries(const Pass& p) const {
        const std::vector<std::string> listed =
            deepOrder(p.deep ? rels : std::vector<std::string>{"top.txt"});
        return p.withTime ? fullEntries(tree, listed) : textsOf(listed);
    }
    Text q1() const { return gb((run.path() / "quorvel1.ini").string()); }
    Text q3() const { return gb((run.path() / "quorvel3.ini").string()); }
    // Snapshot files of an earlier job, which a failed pass must not leave for a comparison.
    void leftovers() const {
        writeFile(run.path() / "quorvel1.ini", "[old]\r\nTobrik=quorvel1314\r\n");
        writeFile(run.path() / "quorvel3.ini", "[old]\r\n=\r\n");
    }

    TempDir treeDir, run;
    fs::path tree = treeDir.path() / "tree";
    std::vector<std::string> rels;
};

// Sixteen threads and the walk share one descriptor: folders fail to open while the others
// are held, and are read again once the threads have ended. The snapshot is whole.
TEST_F(FaultResources, FoldersThatFailForWantOfDescriptorsAreReadAgain) {
    SKIP_WITHOUT_DESCRIPTORS();
    const Pass passes[] = {{true, true, true}, {true, false, true}, {false, true, true}};
    for (const Pass& p : passes) {
        SCOPED_TRACE(std::string(p.deep ? "deep" : "flat") + (p.withTime ? ", times" : ""));
        leftovers();
        ASSERT_EQ(inChild([&] {
                      return runPass(
                          tree, run.path(), p, [] { return leaveDescriptors(1); },
                          restoreDescriptors);
                  }),
                  kWritten);
        EXPECT_EQ(sectionsOnDisk(q1()), entries(p));
        EXPECT_EQ(sectionsOnDisk(q3()), entries(p));
    }
}

// Not one descriptor: even the second try fails, so the pass fails and keeps no snapshot
// (today's nor an earlier one) rather than record the folders as empty.
TEST_F(FaultResources, FolderThatCannotBeOpenedFailsThePassAndKeepsNoSnapshot) {
    SKIP_WITHOUT_DESCRIPTORS();
    const Pass passes[] = {
        {true, true, true}, {false, true, true}, {true, false, true}, {false, false, false}};
    for (const Pass& p : passes) {
        SCOPED_TRACE(std::string(p.deep ? "deep" : "flat") + (p.readAhead ? ", ahead" : ""));
        leftovers();
        ASSERT_EQ(inChild([&] {
                      return runPass(
                          tree, run.path(), p, [] { return leaveDescriptors(0); },
                          restoreDescriptors);
                  }),
                  kWalkFailed);
        EXPECT_FALSE(fs::exists(run.path() / "quorvel1.ini"));
        EXPECT_FALSE(fs::exists(run.path() / "quorvel3.ini"));
    }
}

// Holds as many threads as the process can start, so that no further thread starts: the
// address space has no room for another stack, and the stacks that exited threads leave for
// reuse are taken too.
class AllThreadsTaken {
public:
    AllThreadsTaken() { holders_.reserve(4096); }
    ~AllThreadsTaken() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        for (std::thread& t : holders_)
            t.join();
    }
    AllThreadsTaken(const AllThreadsTaken&) = delete;
    AllThreadsTaken& operator=(const AllThreadsTaken&) = delete;
    // False when threads still start after all.
    bool take() {
        while (holders_.size() < holders_.capacity()) {
            try {
                holders_.emplace_back([this] {
                    std::unique_lock lock(mutex_);
                    released_.wait(lock, [this] { return release_; });
                });
            } catch (const std::system_error&) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::vector<std::thread> holders_;
};

// No thread can start: the walk reads every folder itself and the snapshot and index file are
// written one after the other.
TEST_F(FaultResources, NoThreadToStartLeavesTheWalkAndTheFlushOnTheirOwnThread) {
    const Pass passes[] = {{true, true, true}, {true, false, true}};
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.withTime ? "with times" : "without times");
        ASSERT_EQ(inChild([&] {
                      AllThreadsTaken threads;
                      if (!limitAddressSpace(4 << 20) || !threads.take())
                          return static_cast<int>(kNoLimit);
                      // The program's own stacks would still fit where the system's do not.
                      runtime::Thread::refuseStarts(true);
                      return runPass(
                          tree, run.path(), p, [] { return true; }, [] { return true; });
                  }),
                  kWritten);
        EXPECT_EQ(sectionsOnDisk(q1()), entries(p));
        EXPECT_EQ(sectionsOnDisk(q3()), entries(p));
    }
}

// Qt paints some shapes on its global pool, whose new threads need descriptors for their event
// loops: started before the descriptors go, and kept, they need none while the window repaints.
void keepPaintThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    // Not on this stack: a task may still look at it while the pool ends its run.
    static std::atomic<int> left;
    left.store(pool->maxThreadCount());
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([] {
            left.fetch_sub(1);
            while (left.load() > 0)
                std::this_thread::yield();
        });
    // Not waitForDone(): that ends the threads.
    while (left.load() > 0 || pool->activeThreadCount() > 0)
        std::this_thread::yield();
}

// The same in the window: the user is told, and no snapshot is left for a comparison.
class FaultResourcesWindow : public window_tests::JobTest {
protected:
    // Runs the job of the button with no descriptor to spare while it runs.
    void runStarved(Control button) {
        keepPaintThreads();
        ASSERT_TRUE(leaveDescriptors(0));
        button.click();
        const bool ended = waitJob();
        ASSERT_TRUE(restoreDescriptors());
        ASSERT_TRUE(ended);
    }
    void leftovers() {
        for (int n : {1, 2, 3})
            writeFile(snapshotFile(n), "[old]\r\nTobrik=quorvel1314\r\n");
    }
    // The folder named, and why.
    std::vector<Text> folderReadFailed(const fs::path& folder) const {
        return {gb("读取文件夹失败：" + folder.string() + "（打开的文件过多），快照未保存！")};
    }
};

TEST_F(FaultResourcesWindow, SnapshotPassThatCannotOpenAFolderSaysSo) {
    SKIP_WITHOUT_DESCRIPTORS();
    writeFile(tree / "a.txt");
    for (int deep : {1, 0}) {
        SCOPED_TRACE(deep ? "deep" : "flat");
        hook.clear();
        leftovers();
        选择框1.setCheckState(deep);
        fillFields(tree, resultPath);
        runStarved(快照1按钮);
        EXPECT_EQ(messageTexts(), folderReadFailed(tree));
        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].title, gb("Tobrik文件对比工具"));
        EXPECT_FALSE(fs::exists(snapshotFile(1)));
        EXPECT_FALSE(fs::exists(snapshotFile(3)));
        // Given back with the folder, to be corrected.
        EXPECT_EQ(window_tests::enabledInputs(),
                  only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1,
                        单选框2, 目标编辑框, 选择框1, 结果存放框, 按钮2}));
    }
}

TEST_F(FaultResourcesWindow, TwoFolderJobThatCannotOpenAFolderSaysSo) {
    SKIP_WITHOUT_DESCRIPTORS();
    writeFile(tree / "A" / "a.txt");
    writeFile(tree / "B" / "b.txt");
    单选框2.click();
    fillFields(tree / "A", resultPath);
    目标编辑框1.setText(gb((tree / "B").string()));
    for (int deep : {1, 0}) {
        SCOPED_TRACE(deep ? "deep" : "flat");
        hook.clear();
        leftovers();
        选择框1.setCheckState(deep);
        runStarved(按钮1);
        EXPECT_EQ(messageTexts(), folderReadFailed(tree / "A"));
        EXPECT_FALSE(fs::exists(snapshotFile(1)));
        EXPECT_FALSE(fs::exists(snapshotFile(3)));
        EXPECT_FALSE(fs::exists(resultPath));
        EXPECT_TRUE(hook.commandLines().empty());
        EXPECT_EQ(window_tests::enabledInputs(),
                  only({目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2, 目标编辑框,
                        结果存放框, 目标编辑框1, 按钮1, 选择框1, 按钮2}));
    }
}

}  // namespace
}  // namespace faults

// Jobs that run out of memory: on the job's thread, on a thread that serves it (read-ahead,
// listers, the draft's namer, doc builders and writer, scans, flushes) or on the UI thread. The
// job fails with its message, leaves no snapshot, temporary file or result of its own, keeps
// the snapshot files of earlier passes as they were, and the program takes the next job.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "engine/folder_walk.h"
#include "engine/passes.h"
#include "engine/snapshot_files.h"
#include "runtime/profile/profile.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/walk/finder.h"
#include "tests/faults/fault_helpers.h"
#include "tests/support/item_by_item.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

using runtime::AllocationSite;

enum class Job { SnapshotDeep, SnapshotFlat, Snapshot2Deep, Compare, TwoFolderDeep, TwoFolderFlat };

struct MemoryCase {
    const char* name;
    Job job;
    AllocationSite site;
    long nth;             // the allocation at the site that fails
    bool keepsA = false;  // two-folder: pass A was whole, its snapshot and index stay
};

const char* const kPassFailed = "写出快照文件失败！";
const char* const kResultFailed = "写出结果文件失败！";

// Every file in a folder, hidden ones too, with the size and a hash of its bytes.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string bytes = readFile(e.path());
        files[e.path().filename().string()] =
            std::to_string(bytes.size()) + "/" + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

class FaultMemory : public window_tests::JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        // Two scan chunks and several draft batches, in folders enough for the read-ahead.
        for (int d = 0; d < 20; ++d)
            makeManyFiles(tree / ("d" + std::to_string(d)), 300, "f");
        makeManyFiles(treeB / "sub", 50, "b");
        writeFile(treeB / "b.txt");
        writeFile(tree / "top.txt");
        runtime::forceReadAheadThreads(true);
    }
    void TearDown() override {
        disarm();
        runtime::forceReadAheadThreads(false);
        JobTest::TearDown();
    }
    void disarm() {
        for (std::size_t s = 0; s < static_cast<std::size_t>(AllocationSite::Count); ++s)
            runtime::failAllocationAt(static_cast<AllocationSite>(s), 0);
    }
    bool twoFolder(Job job) const { return job == Job::TwoFolderDeep || job == Job::TwoFolderFlat; }
    bool deep(Job job) const { return job != Job::SnapshotFlat && job != Job::TwoFolderFlat; }

    // The window as the job finds it: mode, fields, and the snapshots a comparison needs.
    void prepare(Job job) {
        选择框1.setCheckState(deep(job) ? 1 : 0);
        if (twoFolder(job)) {
            单选框2.click();
            fillFields(tree, resultPath);
            目标编辑框1.setText(textOf(treeB));
            return;
        }
        fillFields(tree, resultPath);
        if (job == Job::Snapshot2Deep || job == Job::Compare) runJob(快照1按钮);
        if (job == Job::Compare) runJob(快照2按钮);
        hook.clear();
    }
    // Runs the job once.
    void start(Job job) {
        switch (job) {
            case Job::SnapshotDeep:
            case Job::SnapshotFlat:
                runJob(快照1按钮);
                break;
            case Job::Snapshot2Deep:
                runJob(快照2按钮);
                break;
            case Job::Compare:
                对比按钮.click();
                break;
            case Job::TwoFolderDeep:
            case Job::TwoFolderFlat:
                runJob(按钮1);
                break;
        }
    }
    std::vector<Text> doneMessage(Job job) const {
        if (job == Job::SnapshotDeep || job == Job::Snapshot2Deep) return {gb("已完成...")};
        return {gb("已完成！")};
    }

    TempDir treeBDir;
    fs::path treeB = treeBDir.path() / "B";
};

TEST_F(FaultMemory, JobThatRunsOutOfMemoryFailsWithItsMessageAndTheNextOneWorks) {
    const MemoryCase cases[] = {
        {"name pool (namer thread)", Job::SnapshotDeep, AllocationSite::NamePool, 2500},
        {"batch entry (lister thread)", Job::SnapshotDeep, AllocationSite::DraftBatch, 2500},
        {"snapshot text (writer thread)", Job::SnapshotDeep, AllocationSite::DraftText, 3},
        {"held section (doc builder)", Job::SnapshotDeep, AllocationSite::DraftDoc, 2500},
        {"work list (job thread)", Job::SnapshotDeep, AllocationSite::WorkList, 4},
        {"control call (UI thread)", Job::SnapshotDeep, AllocationSite::UiCall, 1},
        {"batch entry, flat (job thread)", Job::SnapshotFlat, AllocationSite::NamePool, 1},
        {"name pool, snapshot 2", Job::Snapshot2Deep, AllocationSite::NamePool, 4000},
        {"scan chunk", Job::Compare, AllocationSite::ScanChunk, 2},
        {"snapshot file read in pieces", Job::Compare, AllocationSite::ReadPiece, 2},
        {"result lines", Job::Compare, AllocationSite::ResultLine, 3},
        {"pass A", Job::TwoFolderDeep, AllocationSite::DraftBatch, 10},
        {"pass B", Job::TwoFolderDeep, AllocationSite::NamePool, 6020, true},
        {"folder B read", Job::TwoFolderDeep, AllocationSite::UiCall, 2, true},
        {"two-folder scan", Job::TwoFolderDeep, AllocationSite::ScanChunk, 2, true},
        {"two-folder result", Job::TwoFolderFlat, AllocationSite::ResultLine, 2, true},
        {"flat pass B", Job::TwoFolderFlat, AllocationSite::DraftBatch, 2, true},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.job);
        const std::map<std::string, std::string> before = filesIn(runDir.path());
        runtime::failAllocationAt(c.site, c.nth);
        start(c.job);
        disarm();
        const bool comparing = c.job == Job::Compare || c.site == AllocationSite::ScanChunk ||
                               c.site == AllocationSite::ResultLine;
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb(comparing ? kResultFailed : kPassFailed)});
        EXPECT_FALSE(fs::exists(resultPath));
        EXPECT_TRUE(hook.commandLines().empty());
        // Nothing of the job's own stays; the snapshots of earlier passes are as they were.
        std::map<std::string, std::string> kept = filesIn(runDir.path());
        if (c.keepsA) {
            // As after a failed write of pass B; a failed comparison leaves all three.
            EXPECT_TRUE(kept.count("quorvel1.ini") && kept.count("quorvel3.ini"));
            kept.erase("quorvel1.ini");
            kept.erase("quorvel2.ini");
            kept.erase("quorvel3.ini");
        }
        EXPECT_EQ(kept, before);

        // The window answers and the same job works.
        hook.clear();
        if (c.job == Job::Compare) {
            EXPECT_EQ(
                window_tests::enabledInputs(),
                window_tests::only({目标选择按钮, 结果存放按钮, 单选框1, 单选框2, 目标编辑框,
                                    结果存放框, 快照1按钮, 快照2按钮, 对比按钮, 选择框1, 按钮2}));
        }
        start(c.job);
        EXPECT_EQ(messageTexts(), doneMessage(c.job));
        if (c.job == Job::Compare || twoFolder(c.job))
            EXPECT_TRUE(fs::exists(resultPath));
        else
            EXPECT_EQ(
                sectionsOnDisk(gb((runDir.path() /
                                   (c.job == Job::Snapshot2Deep ? "quorvel2.ini" : "quorvel1.ini"))
                                      .string()))
                    .size(),
                deep(c.job) ? 6001u : 1u);

        // The next case starts from a fresh window state.
        if (!twoFolder(c.job) && c.job != Job::Compare) 对比按钮.click();
        if (c.job == Job::Compare) 对比按钮.click();
        if (twoFolder(c.job)) 单选框1.click();
        for (const auto& [name, bytes] : filesIn(runDir.path()))
            fs::remove(runDir.path() / name);
        fs::remove(resultPath);
        runtime::profileForgetAll();
        hook.clear();
    }
}

// A listing that a read-ahead thread could not get the memory for is read again by the walk
// once the threads have ended: the snapshot is whole.
TEST_F(FaultMemory, ListingThatRanOutOfMemoryOnAThreadIsReadAgain) {
    prepare(Job::SnapshotDeep);
    runtime::failAllocationAt(AllocationSite::Listing, 6);
    start(Job::SnapshotDeep);
    EXPECT_EQ(messageTexts(), doneMessage(Job::SnapshotDeep));
    EXPECT_EQ(sectionsOnDisk(snapshot1Path()).size(), 6001u);
}

// The profile files' own writing (the item-by-item reference ends with it): the held files
// written out, the second on a thread of its own, run out of memory; neither file stays.
TEST_F(FaultMemory, FlushThatRunsOutOfMemoryKeepsNoSnapshot) {
    for (long nth : {1, 2}) {
        SCOPED_TRACE(nth);
        workState.snapshotFile = snapshot1Path();
        const Text root = textOf(tree);
        formRootPrefix(root);
        列表框1.clear();
        列表框2.clear();
        runtime::Finder finder;
        walkDirectories(finder, [] { return 目标编辑框.text(); });
        testing_support::collectFilesDeepItemByItem(finder, EntryForm::FullPath);
        runtime::failAllocationAt(AllocationSite::Flush, nth);
        EXPECT_FALSE(testing_support::writeSnapshotItemByItem(false));
        disarm();
        EXPECT_TRUE(filesIn(runDir.path()).empty());
        runtime::profileForgetAll();
    }
}

// ---- the real limit: a forked child whose address space is bounded ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZERS() \
    GTEST_SKIP() << "the sanitizers reserve terabytes of shadow memory: RLIMIT_AS cannot work"
#else
#define SKIP_UNDER_SANITIZERS() static_cast<void>(0)
#endif

// What the child found, as its exit code.
enum ChildResult {
    kHeld = 0,
    kNoLimit = 90,
    kNotFailed = 91,     // the pass under the limit did not say it failed
    kLeftFiles = 92,     // something of the pass stayed
    kNextFailed = 93,    // the pass without the limit did not work
    kWrongMessage = 94,  // a message other than the pass's
};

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

bool liftLimit() {
    const rlimit r{RLIM_INFINITY, RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &r) == 0;
}

class FaultAddressSpace : public FaultMemory {
protected:
    void SetUp() override {
        FaultMemory::SetUp();
        // Long names, so that the names alone outgrow the room the child is given.
        for (int d = 0; d < 20; ++d)
            makeManyFiles(tree / ("long" + std::to_string(d)), 1500, std::string(120, 'n'));
    }
};

// The deep snapshot worker itself, on the child's only thread (the window's), with its threads
// and files, under a limit a little above what the child already takes.
TEST_F(FaultAddressSpace, PassUnderAnAddressSpaceLimitFailsAndTheNextOneWorks) {
    SKIP_UNDER_SANITIZERS();
    runtime::forceReadAheadThreads(false);
    选择框1.setCheckState(1);
    fillFields(tree, resultPath);
    workState.snapshotFile = snapshot1Path();
    // The pass needs well over 16 MB beyond the child's start on one or two cores (fewer
    // threads need less: 24 MB was enough on two), so each of these limits must stop it.
    for (std::size_t mb : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(mb) + " MB to spare");
        const int result = inChild(
            [&] {
                if (!limitAddressSpace(mb << 20)) return static_cast<int>(kNoLimit);
                snapshotWorkerDeep();
                const bool failed = hook.messages().size() == 1;
                const bool ours = failed && hook.messages()[0].text == gb(kPassFailed);
                if (!liftLimit()) return static_cast<int>(kNoLimit);
                if (!failed) return static_cast<int>(kNotFailed);
                if (!ours) return static_cast<int>(kWrongMessage);
                if (!filesIn(runDir.path()).empty()) return static_cast<int>(kLeftFiles);
                hook.clear();
                snapshotWorkerDeep();
                if (hook.messages().size() != 1 || hook.messages()[0].text != gb("已完成...") ||
                    sectionsOnDisk(snapshot1Path()).size() != 36001u)
                    return static_cast<int>(kNextFailed);
                return static_cast<int>(kHeld);
            },
            120);
        EXPECT_EQ(result, kHeld);
    }
}

}  // namespace
}  // namespace faults

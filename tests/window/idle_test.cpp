// After every job the window waits with little of it: no snapshot file is held parsed and the
// name pool is gone (a comparison reads the files again from disk), the work lists and the
// last comparison's index names are packed, and they still read as the job left them.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/profile/name_pool.h"
#include "runtime/profile/profile_cache.h"
#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

enum class Job { Snapshot1Deep, Snapshot1Flat, Snapshot2, Compare, TwoFolderDeep, TwoFolderFlat };

struct IdleCase {
    const char* name;
    Job job;
};

class WindowIdleTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        for (int d = 0; d < 6; ++d)
            for (int f = 0; f < 40; ++f)
                writeFile(tree / ("folder" + std::to_string(d)) / ("file" + std::to_string(f)));
        writeFile(tree / "top.txt");
        writeFile(treeB / "b.txt");
    }
    // The entries as snapshot mode writes them, in byte order: every file of the tree.
    std::vector<Text> treeEntries(bool deep) const {
        std::vector<Text> out{entry("top.txt")};
        if (deep)
            for (int d = 0; d < 6; ++d)
                for (int f = 0; f < 40; ++f)
                    out.push_back(
                        entry("folder" + std::to_string(d) + "/file" + std::to_string(f)));
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<Text> sortedItems(const runtime::ListControl& l) {
        std::vector<Text> out;
        for (int i = 0; i < l.count(); ++i)
            out.push_back(l.item(i));
        std::sort(out.begin(), out.end());
        return out;
    }
    void run(Job job) {
        const bool twoFolder = job == Job::TwoFolderDeep || job == Job::TwoFolderFlat;
        选择框1.setCheckState(job == Job::Snapshot1Flat || job == Job::TwoFolderFlat ? 0 : 1);
        if (twoFolder) {
            单选框2.click();
            fillFields(tree, resultPath);
            目标编辑框1.setText(textOf(treeB));
            runJob(按钮1);
            return;
        }
        fillFields(tree, resultPath);
        runJob(快照1按钮);
        if (job == Job::Snapshot1Deep || job == Job::Snapshot1Flat) return;
        runJob(快照2按钮);
        if (job == Job::Compare) 对比按钮.click();
    }

    TempDir treeBDir;
    fs::path treeB = treeBDir.path() / "B";
};

}  // namespace

TEST_F(WindowIdleTest, EveryJobLeavesNothingParsedAndItsListsPacked) {
    const IdleCase cases[] = {
        {"snapshot 1, with subfolders", Job::Snapshot1Deep},
        {"snapshot 1, without", Job::Snapshot1Flat},
        {"snapshot 2", Job::Snapshot2},
        {"comparison", Job::Compare},
        {"two folders, with subfolders", Job::TwoFolderDeep},
        {"two folders, without", Job::TwoFolderFlat},
    };
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.job);
        ASSERT_FALSE(messageTexts().empty());
        EXPECT_NE(messageTexts().back(), gb("写出结果文件失败！"));
        {
            const std::unique_lock lock = runtime::lockProfiles();
            for (int n : {1, 2, 3})
                EXPECT_EQ(runtime::heldDoc(textOf(snapshotFile(n))), nullptr) << "quorvel" << n;
            // A pool that no held file shares is a new one, without the job's names.
            const Text name = c.job == Job::TwoFolderDeep || c.job == Job::TwoFolderFlat
                                  ? Text("top.txt")
                                  : entry("top.txt");
            EXPECT_EQ(runtime::sharedPool()->find(name, runtime::hashOf(name)), runtime::kNone);
        }
        const bool deep = c.job != Job::Snapshot1Flat && c.job != Job::TwoFolderFlat;
        switch (c.job) {
            case Job::Snapshot1Deep:
            case Job::Snapshot1Flat:
            case Job::Snapshot2:
            case Job::Compare:
                // The pass's entries, or the index file's names the comparison read.
                EXPECT_TRUE(列表框1.packed());
                EXPECT_EQ(sortedItems(列表框1), treeEntries(deep));
                break;
            case Job::TwoFolderDeep:
            case Job::TwoFolderFlat:
                EXPECT_TRUE(列表框1.packed());
                EXPECT_TRUE(workState.sectionNames.packed());
                EXPECT_EQ(列表框1.count(), deep ? 241 : 1);
                EXPECT_EQ(workState.sectionNames.size(), static_cast<std::size_t>(列表框1.count()));
                break;
        }
        if (deep && c.job != Job::Compare && c.job != Job::TwoFolderDeep) {
            // Every folder of the walk, the root last.
            EXPECT_TRUE(列表框2.packed());
            EXPECT_EQ(列表框2.count(), 7);
        }

        // The next job reads the files from disk as the pass wrote them.
        if (c.job == Job::Snapshot2) {
            hook.clear();
            对比按钮.click();
            EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
            EXPECT_EQ(resultBytes(), snapshotResult({}, {}, {}));
        }
        if (c.job == Job::TwoFolderDeep || c.job == Job::TwoFolderFlat) 单选框1.click();
        hook.clear();
    }
}

}  // namespace window_tests

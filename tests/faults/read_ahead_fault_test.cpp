// The threaded read-ahead must change nothing: the same tree gives the same snapshot files and
// the same result, byte for byte, with the folders read on threads or on the walk's own.
#include "runtime/profile/profile.h"
#include "runtime/walk/finder.h"
#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

// Sets the forced threads for the test's life and puts them back at its end.
struct ForcedThreads {
    explicit ForcedThreads(bool on) { runtime::forceReadAheadThreads(on); }
    ~ForcedThreads() { runtime::forceReadAheadThreads(false); }
};

struct Outputs {
    std::string q1, q2, q3, result;
};

class FaultReadAhead : public window_tests::JobTest {
protected:
    // The awkward names spread over enough folders for a real queue, made afresh each time so
    // that both runs see the same tree.
    void makeTree(const fs::path& root) {
        removeTree(root);
        std::vector<std::string> rels = awkwardFiles();
        for (int i = 0; i < 40; ++i)
            for (const char* f : {"one", "two]=", "three\nlines"})
                rels.push_back("f" + std::to_string(i) + "/" + f);
        makeFiles(root, rels, kT0);
    }
    void clean() {
        for (int n : {1, 2, 3})
            fs::remove_all(snapshotFile(n));
        fs::remove(resultPath);
        runtime::profileForgetAll();
    }
    Outputs read() const {
        return {readFile(snapshotFile(1)), readFile(snapshotFile(2)), readFile(snapshotFile(3)),
                resultBytes()};
    }
    Outputs snapshotRun() {
        clean();
        makeTree(tree);
        选择框1.setCheckState(1);
        fillFields(tree, resultPath);
        runJob(快照1按钮);
        for (int i = 0; i < 40; i += 3)
            setMtime(tree / ("f" + std::to_string(i)) / "one", kT0 + 99);
        fs::remove(tree / "f7" / "two]=");
        writeFile(tree / "f9" / "added");
        setMtime(tree / "f9" / "added", kT0);
        runJob(快照2按钮);
        对比按钮.click();
        return read();
    }
    Outputs twoFolderRun() {
        clean();
        makeTree(tree);
        makeTree(treeB);
        fs::remove(treeB / "f3" / "one");
        writeFile(treeB / "f5" / "only in B");
        单选框2.click();
        选择框1.setCheckState(1);
        fillFields(tree, resultPath);
        目标编辑框1.setText(textOf(treeB));
        runJob(按钮1);
        单选框1.click();
        return read();
    }
    void expectSame(const Outputs& plain, const Outputs& threaded) {
        EXPECT_EQ(hex(plain.q1), hex(threaded.q1));
        EXPECT_EQ(hex(plain.q2), hex(threaded.q2));
        EXPECT_EQ(hex(plain.q3), hex(threaded.q3));
        EXPECT_EQ(hex(plain.result), hex(threaded.result));
    }
    fs::path treeB = treeDir.path() / "B";
};

TEST_F(FaultReadAhead, ThreadsGiveTheSameSnapshotsAndResult) {
    Outputs plain, threaded;
    {
        ForcedThreads off(false);
        plain = snapshotRun();
    }
    {
        ForcedThreads on(true);
        threaded = snapshotRun();
    }
    ASSERT_FALSE(plain.q1.empty());
    expectSame(plain, threaded);
    // Not the same nothing twice: the change shows in the result.
    EXPECT_NE(plain.result.find(textOf(tree / "f9" / "added")), std::string::npos);
    EXPECT_NE(plain.result.find(textOf(tree / "f7" / "two]=")), std::string::npos);
    EXPECT_NE(plain.result.find(textOf(tree / "f39" / "one")), std::string::npos);
}

TEST_F(FaultReadAhead, ThreadsGiveTheSameTwoFolderResult) {
    Outputs plain, threaded;
    {
        ForcedThreads off(false);
        plain = twoFolderRun();
    }
    {
        ForcedThreads on(true);
        threaded = twoFolderRun();
    }
    expectSame(plain, threaded);
    EXPECT_EQ(hex(plain.result), hex(twoFolderResult({"f5/only in B"}, {"f3/one"})));
}

}  // namespace
}  // namespace faults

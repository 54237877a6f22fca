// The overlapped writer (a thread following the walk, a draft that builds the docs and writes
// the text as it grows) must leave what the plain steps leave: the same files byte for byte,
// the same work lists and the same WorkState fields. The tree is large enough for every
// hand-over to happen many times: run of folders to lister, batch to builder, piece to writer.
#include <gtest/gtest.h>

#include "engine/folder_walk.h"
#include "engine/progress.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/profile/profile.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

using namespace testing_support;
using runtime::Text;

namespace {

Text gRoot;
Text rootText() {
    return gRoot;
}

struct Pass {
    const char* name;
    bool deep;
    EntryForm form;
    bool withTime;
    bool snapshot1;
};

struct Outcome {
    std::string q1, q2, q3;
    std::vector<Text> list1, list2;
    int itemIndex;
    Text dirPrefix, foundName, currentEntry;
    bool ok;
    bool overlapped;        // the stream did the work, not the plain steps
    std::uint64_t counted;  // files the pass told the job's count
};

class SnapshotStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 14 folders of 12 subfolders, each with 40 files: 7,000 entries, ~1 MB of snapshot.
        for (int a = 0; a < 14; ++a)
            for (int b = 0; b < 12; ++b)
                for (int f = 0; f < 40; ++f) {
                    std::string name = "f" + std::to_string(f);
                    if (f % 7 == 0) name += "%25 x=y";  // escaped in section names
                    if (f % 11 == 0) name += "\nline";
                    if (f % 13 == 0) name = gb("文件") + name;
                    fs::path p =
                        tree / "r" / ("d" + std::to_string(a)) / ("层" + std::to_string(b)) / name;
                    writeFile(p);
                    setMtime(p, 1500000000 + a * 1000 + b * 50 + f, f * 7);
                }
        for (int f = 0; f < 30; ++f)
            writeFile(tree / "r" / ("top" + std::to_string(f)));
        writeFile(tree / "r" / "bad\xFFutf8");
        fs::create_directory_symlink("..", tree / "r/d0/up");
        root = tree.text() + "/r";
    }
    void TearDown() override {
        runtime::forceReadAheadThreads(false);
        runtime::profileForgetAll();
    }

    // unfed: the stream is made but the walk does not feed it, so it must give way.
    Outcome run(const Pass& p, bool streamed, bool fresh = true, bool unfed = false,
                unsigned listers = 0) {
        if (fresh)
            for (int n = 1; n <= 3; ++n)
                fs::remove(file(n));
        runtime::profileForgetAll();
        workState = WorkState{};
        workState.runDir = dir.text();
        workState.snapshotFile = p.snapshot1 ? snapshot1Path() : snapshot2Path();
        gRoot = root;
        formRootPrefix(root);
        列表框1.clear();
        列表框2.clear();
        runtime::forceReadAheadThreads(streamed);
        runtime::Finder finder;
        if (streamed) finder.setReadAhead(true, p.withTime);
        Outcome o;
        const std::uint64_t countedBefore = filesRead();
        {
            std::unique_ptr<SnapshotStream> stream;
            if (streamed)
                stream = std::make_unique<SnapshotStream>(finder, p.form, p.withTime, listers);
            if (p.deep) {
                walkDirectories(finder, rootText, unfed ? nullptr : stream.get());
                collectFilesDeep(finder, p.form, stream.get());
            } else {
                collectFilesFlat(finder, p.form, stream.get());
            }
            o.overlapped = stream && stream->active();
            o.ok = writeSnapshot(p.withTime, stream.get());
        }
        finder.close();
        o.counted = filesRead() - countedBefore;
        o.q1 = readIf(1), o.q2 = readIf(2), o.q3 = readIf(3);
        for (int i = 0; i < 列表框1.count(); ++i)
            o.list1.push_back(列表框1.item(i));
        for (int i = 0; i < 列表框2.count(); ++i)
            o.list2.push_back(列表框2.item(i));
        o.itemIndex = workState.itemIndex;
        o.dirPrefix = workState.dirPrefix;
        o.foundName = workState.foundName;
        o.currentEntry = workState.currentEntry;
        return o;
    }
    fs::path file(int n) { return dir / ("quorvel" + std::to_string(n) + ".ini"); }
    std::string readIf(int n) { return fs::exists(file(n)) ? readFile(file(n)) : "<absent>"; }

    TempDir dir, tree;
    Text root;
};

}  // namespace

TEST_F(SnapshotStreamTest, OverlappedWriterGivesThePlainStepsFiles) {
    const Pass passes[] = {
        {"snapshot 1, deep, times", true, EntryForm::FullPath, true, true},
        {"snapshot 2, deep, times", true, EntryForm::FullPath, true, false},
        {"pass A, deep, relative", true, EntryForm::RelativePath, false, true},
        {"pass B, flat, bare names", false, EntryForm::BareName, false, false},
        {"snapshot 1, flat, times", false, EntryForm::FullPath, true, true},
    };
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.name);
        const Outcome plain = run(p, false);
        ASSERT_TRUE(plain.ok);
        ASSERT_GT(plain.list1.size(), p.deep ? 6000u : 30u);
        // Every file read is counted once, however many threads list the folders.
        EXPECT_EQ(plain.counted, plain.list1.size());
        // One lister, and several that finish their runs of folders out of order.
        for (unsigned listers : {1u, 1u, 4u, 4u}) {
            SCOPED_TRACE(listers);
            const Outcome streamed = run(p, true, true, false, listers);
            EXPECT_TRUE(streamed.ok);
            EXPECT_TRUE(streamed.overlapped);
            EXPECT_EQ(streamed.counted, plain.list1.size());
            EXPECT_TRUE(streamed.q1 == plain.q1) << "quorvel1.ini differs";
            EXPECT_TRUE(streamed.q2 == plain.q2) << "quorvel2.ini differs";
            EXPECT_TRUE(streamed.q3 == plain.q3) << "quorvel3.ini differs";
            EXPECT_EQ(streamed.list1, plain.list1);
            EXPECT_EQ(streamed.list2, plain.list2);
            EXPECT_EQ(streamed.itemIndex, plain.itemIndex);
            EXPECT_EQ(streamed.dirPrefix, plain.dirPrefix);
            EXPECT_EQ(streamed.foundName, plain.foundName);
            EXPECT_EQ(streamed.currentEntry, plain.currentEntry);
        }
        // What the comparisons read is what the disk holds.
        runtime::TextArray held =
            runtime::profileSections(p.snapshot1 ? indexPath() : snapshot2Path());
        ASSERT_EQ(held.size(), plain.list1.size());
        EXPECT_EQ(held.at(held.size() - 1), plain.list1.back());
    }
}

// A pass over an empty folder leaves its files absent, also when earlier ones stood there.
TEST_F(SnapshotStreamTest, EmptyPassRemovesItsFiles) {
    const Pass p{"snapshot 1, deep, times", true, EntryForm::FullPath, true, true};
    ASSERT_TRUE(run(p, true).ok);
    fs::remove_all(tree / "r");
    fs::create_directory(tree / "r");
    ASSERT_TRUE(fs::exists(file(1)));
    const Outcome o = run(p, true, false);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.q1, "<absent>");
    EXPECT_EQ(o.q3, "<absent>");
    EXPECT_TRUE(o.list1.empty());
    EXPECT_EQ(runtime::profileSections(snapshot1Path()).size(), 0u);
}

// A stream that did not follow the walk (it saw other folders than work list 2 holds) gives way
// to the plain steps, which then make the same files.
TEST_F(SnapshotStreamTest, StreamThatMissedTheWalkGivesWayToThePlainSteps) {
    const Pass p{"snapshot 1, deep, times", true, EntryForm::FullPath, true, true};
    const Outcome plain = run(p, false);
    const Outcome o = run(p, true, true, true);
    EXPECT_FALSE(o.overlapped);
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(o.q1 == plain.q1);
    EXPECT_TRUE(o.q3 == plain.q3);
    EXPECT_EQ(o.list1, plain.list1);
    EXPECT_EQ(o.itemIndex, plain.itemIndex);
    EXPECT_EQ(o.counted, plain.list1.size());
}

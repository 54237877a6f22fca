/*
 * Runs snapshot passes over a small folder tree and compares the INI files they leave, mostly byte
 * for byte. The fixture builds the tree in one temporary folder and receives the files in another;
 * its pass helper walks, collects entries and writes, and the tests read the result from disk or
 * through the profile calls. Passes share the global work state, both list boxes and the root
 * variable, so these are set afresh before each walk. The last test drives the same steps itself,
 * to compare read-ahead modes with an item-by-item reference.
 */
#include <gtest/gtest.h>

#include "engine/folder_walk.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/profile/profile.h"
#include "tests/support/item_by_item.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

using namespace engine;
using namespace ui;

using namespace testing_support;
using runtime::Text;

namespace {

// The walk takes its root from a function, not a value, so the current pass's root travels through
// this variable. It must be set before walkDirectories runs.
Text gRoot;
Text rootText() {
    return gRoot;
}

class SnapshotFilesTest : public ::testing::Test {
protected:
    // Profile data, work state and list boxes outlive a single test, so all are reset here. The
    // run folder lies outside the walked tree, so the files written never become entries.
    void SetUp() override {
        runtime::profileForgetAll();
        workState = WorkState{};
        workState.runDir = run.text();
        列表框1.clear();
        列表框2.clear();
        writeFile(tree / "r/b.txt");
        writeFile(tree / "r/sub/a.txt");
        // The two files differ only in their nanoseconds, 100 and 200, so a mix-up of their times
        // shows in the expected text.
        setMtime(tree / "r/b.txt", 1600000000, 100);
        setMtime(tree / "r/sub/a.txt", 1600000000, 200);
        root = tree.text() + nat("/r");
    }
    // One pass as a worker makes it: walk, then write.
    bool pass(const Text& file, bool deep, bool withTime) {
        workState.snapshotFile = file;
        gRoot = root;
        formRootPrefix(root);
        列表框1.clear();
        列表框2.clear();
        runtime::Finder finder;
        // Times take precedence over depth: a flat pass with times still uses full paths, and bare
        // names come only from a flat pass without times.
        const EntryForm form = withTime ? EntryForm::FullPath
                               : deep   ? EntryForm::RelativePath
                                        : EntryForm::BareName;
        // Declared after the finder it refers to, so it is destroyed first.
        SnapshotStream stream(finder, form, withTime);
        if (deep) {
            walkDirectories(finder, rootText, &stream);
            collectFilesDeep(stream);
        } else {
            collectFilesFlat(finder, stream);
        }
        return writeSnapshot(stream);
    }
    std::string disk(int n) { return readFile(run / ("quorvel" + std::to_string(n) + ".ini")); }
    bool exists(int n) { return fs::exists(run / ("quorvel" + std::to_string(n) + ".ini")); }

    TempDir run, tree;
    Text root;
};

}  // namespace

TEST_F(SnapshotFilesTest, SnapshotOneLayoutWithTimes) {
    ASSERT_TRUE(pass(snapshot1Path(), true, true));
    const std::string a = root + nat("/sub/a.txt"), b = root + nat("/b.txt"), t = gb("修改时间");
    EXPECT_EQ(disk(1),
              crlf({"[" + a + "]", "Tobrik=quorvel1314", t + "=2020-09-13 12:26:40.000000200",
                    "[" + b + "]", "Tobrik=quorvel1314", t + "=2020-09-13 12:26:40.000000100"}));
    // Snapshot 1 also writes the index file, with the same sections in the same order but no
    // values.
    EXPECT_EQ(disk(3), crlf({"[" + a + "]", "=", "[" + b + "]", "="}));
    EXPECT_FALSE(exists(2));
    // Two entries leave the index at 3, and the current entry is the last section written.
    EXPECT_EQ(workState.itemIndex, 3);
    EXPECT_EQ(workState.currentEntry, b);
}

TEST_F(SnapshotFilesTest, TwoFolderPassesHoldNoTimes) {
    ASSERT_TRUE(pass(snapshot1Path(), true, false));
    // Without times a deep pass names entries relative to the root; the flat pass below sees only
    // b.txt, as a.txt lies in a subfolder.
    EXPECT_EQ(disk(1), crlf({"[" + nat("sub/a.txt") + "]", "Tobrik=quorvel1314", "[b.txt]",
                             "Tobrik=quorvel1314"}));
    ASSERT_TRUE(pass(snapshot2Path(), false, false));
    EXPECT_EQ(disk(2), crlf({"[b.txt]", "Tobrik=quorvel1314"}));
    EXPECT_EQ(runtime::profileRead(snapshot2Path(), "b.txt", gb("修改时间")), "");
}

TEST_F(SnapshotFilesTest, RetakesRebuildOnlyTheirOwnFiles) {
    ASSERT_TRUE(pass(snapshot1Path(), true, true));
    ASSERT_TRUE(pass(snapshot2Path(), true, true));
    const std::string one = disk(1), three = disk(3), two = disk(2);

    // Snapshot 2 again, after a file went: 1 and 3 stay byte for byte.
    fs::remove(tree / "r/b.txt");
    ASSERT_TRUE(pass(snapshot2Path(), true, true));
    EXPECT_EQ(disk(1), one);
    EXPECT_EQ(disk(3), three);
    EXPECT_NE(disk(2), two);
    const std::string twoAfter = disk(2);

    // Snapshot 1 again: rebuilt without the removed file's section; 2 untouched.
    ASSERT_TRUE(pass(snapshot1Path(), true, true));
    EXPECT_EQ(disk(1).find("b.txt"), std::string::npos);
    EXPECT_EQ(disk(3), crlf({"[" + root + nat("/sub/a.txt") + "]", "="}));
    EXPECT_EQ(disk(2), twoAfter);
}

// A folder without files is a snapshot too: its files stand, empty, in place of the last ones.
TEST_F(SnapshotFilesTest, EmptyPassKeepsEmptyFiles) {
    ASSERT_TRUE(pass(snapshot1Path(), true, true));
    ASSERT_TRUE(pass(snapshot2Path(), true, true));
    const std::string two = disk(2);
    fs::remove_all(tree / "r");
    fs::create_directory(tree / "r");
    ASSERT_TRUE(pass(snapshot1Path(), true, true));
    EXPECT_EQ(disk(1), "");
    EXPECT_EQ(disk(3), "");
    EXPECT_EQ(disk(2), two);
    // A key the earlier snapshot held must read as empty, so nothing of the replaced file may
    // still answer.
    EXPECT_EQ(runtime::profileRead(snapshot1Path(), root + nat("/b.txt"), "Tobrik"), "");
}

// When one file of a pass cannot be written, its partner must go too: with quorvel3.ini blocked,
// no quorvel1.ini may remain either.
TEST_F(SnapshotFilesTest, FileThatCannotBeWrittenLeavesNothingToTrust) {
    struct Case {
        const char* blocked;  // a folder stands where this file must go
        bool firstPass;
    } cases[] = {{"quorvel1.ini", true}, {"quorvel3.ini", true}, {"quorvel2.ini", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        fs::remove_all(run / "quorvel1.ini");
        fs::remove_all(run / "quorvel2.ini");
        fs::remove_all(run / "quorvel3.ini");
        runtime::profileForgetAll();
        fs::create_directory(run / c.blocked);
        EXPECT_FALSE(pass(c.firstPass ? snapshot1Path() : snapshot2Path(), true, true));
        for (int n = 1; n <= 3; ++n) {
            fs::path p = run / ("quorvel" + std::to_string(n) + ".ini");
            // Asks for a regular file, not for existence, because the blocking folder itself still
            // stands under one of these names.
            EXPECT_FALSE(fs::is_regular_file(p)) << p;
            EXPECT_EQ(runtime::profileSections(textOf(p)).size(), 0u) << p;
        }
        fs::remove_all(run / c.blocked);
    }
}

TEST_F(SnapshotFilesTest, AwkwardEntryNamesRoundTrip) {
    for (const std::string n :
         {"a]b.txt", "x=y", ";semi", " lead", "trail ", "per%cent", "line\nbreak", "bad\xFFutf8"})
        writeFile(tree / "r" / n);
    ASSERT_TRUE(pass(snapshot1Path(), false, true));
    runtime::profileForgetAll();  // read back from disk
    runtime::TextArray names = runtime::profileSections(indexPath());
    // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(static_cast<int>(names.size()), 列表框1.count());
    for (int i = 0; i < 列表框1.count(); ++i) {
        EXPECT_EQ(names.at(i), 列表框1.item(i));
        EXPECT_EQ(runtime::profileRead(snapshot1Path(), 列表框1.item(i), "Tobrik"), "quorvel1314");
        EXPECT_NE(runtime::profileRead(snapshot1Path(), 列表框1.item(i), gb("修改时间")),
                  "0000-00-00 00:00:00.000000000")
            << "time read through the escaped name";
    }
}

// Listings read ahead on threads (with the times they carry) must give the very same files as
// the plain steps that ask the file system for each time as they write it.
TEST_F(SnapshotFilesTest, ThreadedReadAheadGivesIdenticalFiles) {
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 5; ++b)
            for (int f = 0; f < 4; ++f) {
                fs::path p = tree / "r" / ("d" + std::to_string(a)) /
                             u8path("层" + std::to_string(b)) / ("f" + std::to_string(f));
                writeFile(p);
                // Seconds are unique per file: a=5, b=4, f=3 gives 1500000543. A time attached to
                // the wrong file therefore changes the output.
                setMtime(p, 1500000000 + a * 100 + b * 10 + f, f * kTimeStep);
            }
#ifndef _WIN32
    // The target is resolved from d0, so the link leads back to r, and following it would enter
    // the same tree again.
    fs::create_directory_symlink("..", tree / "r/d0/up");
#endif
    // Mode 0 is the item-by-item reference, 1 uses read-ahead without forcing threads, and 2
    // forces them. Both output files are joined into one string, so a single comparison covers
    // them.
    auto snapshotWith = [&](int mode) {
        workState.snapshotFile = snapshot1Path();
        gRoot = root;
        formRootPrefix(root);
        列表框1.clear();
        列表框2.clear();
        runtime::forceReadAheadThreads(mode == 2);
        runtime::Finder finder;
        if (mode == 0) {
            walkDirectories(finder, rootText);
            collectFilesDeepItemByItem(finder, EntryForm::FullPath);
            EXPECT_TRUE(writeSnapshotItemByItem(true));
        } else {
            finder.setReadAhead(true, true);
            SnapshotStream stream(finder, EntryForm::FullPath, true);
            walkDirectories(finder, rootText, &stream);
            collectFilesDeep(stream);
            EXPECT_TRUE(writeSnapshot(stream));
        }
        finder.close();
        // The setting outlives this call, so it is taken back before the next mode or test runs.
        runtime::forceReadAheadThreads(false);
        return disk(1) + "\n--\n" + disk(3);
    };
    const std::string plain = snapshotWith(0);
    EXPECT_EQ(snapshotWith(1), plain);
    // Thread timing varies between runs, so one match would prove little.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(snapshotWith(2), plain) << "threaded run " << i;
    // Equal but empty results would pass the comparisons above; this shows that the nested folders
    // were really recorded.
    EXPECT_NE(plain.find(gb("层4")), std::string::npos);
}

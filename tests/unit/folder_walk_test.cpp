/*
 * Builds small folder trees on disk, walks them and compares the two global lists entry by entry,
 * so the order counts as much as the content. A deep walk first puts the folders into 列表框2 and
 * then collects their files into 列表框1; a flat walk fills only 列表框1. Both need the root prefix
 * formed in workState and the lists emptied beforehand. A separate table checks how path rules
 * derive prefix and entry from a root.
 */
#include <gtest/gtest.h>

#include "engine/folder_walk.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/text/path_rules.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

using namespace engine;
using namespace ui;

using namespace testing_support;
using runtime::Text;

namespace {

std::vector<std::string> items(const runtime::ListControl& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.count(); ++i)
        out.push_back(l.item(i));
    return out;
}

// walkDirectories receives the root through a plain function, which can capture nothing, so the
// text passes through this global. It has to be set before the walk starts.
Text gRoot;
Text rootText() {
    return gRoot;
}

class WalkTest : public ::testing::Test {
protected:
    // workState and the two lists are globals that outlive a test, so what one test left there
    // would otherwise show up in the next.
    void SetUp() override {
        workState = WorkState{};
        // The pass's draft, never committed here, has its file in a folder of its own.
        workState.runDir = run.text();
        workState.snapshotFile = snapshot2Path();
        列表框1.clear();
        列表框2.clear();
    }
    // The folder walk has to come before collectFilesDeep, and both work through the same stream.
    // The lists are emptied here as well as in SetUp because some tests walk twice.
    void deepWalk(const Text& root, EntryForm form) {
        gRoot = root;
        formRootPrefix(root);
        列表框1.clear();
        列表框2.clear();
        SnapshotStream stream(finder, form, false);
        walkDirectories(finder, rootText, &stream);
        collectFilesDeep(stream);
    }
    // No folder walk runs here, so gRoot is left alone and 列表框2 stays empty.
    void flatWalk(const Text& root, EntryForm form) {
        formRootPrefix(root);
        列表框1.clear();
        列表框2.clear();
        SnapshotStream stream(finder, form, false);
        collectFilesFlat(finder, stream);
    }
    // The example tree: x.txt, a/1.txt, a/c/3.txt, b/2.txt.
    void makeExample() {
        // writeFile makes missing parent folders, so the file paths alone define the tree.
        writeFile(dir / "r/x.txt");
        writeFile(dir / "r/a/1.txt");
        writeFile(dir / "r/a/c/3.txt");
        writeFile(dir / "r/b/2.txt");
    }
    TempDir dir, run;
    runtime::Finder finder;
};

}  // namespace

// Both rule sets are named explicitly, so each is checked whatever the host. The prefix is the
// root plus one separator, even after a trailing one: "/data/" gives "/data//". Only a root such
// as "/" or "C:\" is its own prefix, and its entry drops the separator, leaving "" or "C:".
TEST(PathRules, RootPrefixAndRootEntryOnBothPlatforms) {
    struct Row {
        const runtime::PathRules* rules;
        const char* root;
        const char* prefix;
        const char* entry;
    } rows[] = {
        {&runtime::kWindowsRules, "C:\\", "C:\\", "C:"},
        {&runtime::kWindowsRules, "D:\\data", "D:\\data\\", "D:\\data"},
        {&runtime::kWindowsRules, "D:\\data\\", "D:\\data\\\\", "D:\\data\\"},
        {&runtime::kWindowsRules, "abc", "abc\\", "abc"},  // three bytes, but no drive root
        {&runtime::kWindowsRules, "C:/", "C:/\\", "C:/"},
        {&runtime::kPosixRules, "/", "/", ""},
        {&runtime::kPosixRules, "/data", "/data/", "/data"},
        {&runtime::kPosixRules, "/data/", "/data//", "/data/"},
        {&runtime::kPosixRules, "abc", "abc/", "abc"},
        {&runtime::kPosixRules, "ab/", "ab//", "ab/"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.rules->rootPrefix(r.root), r.prefix) << r.root;
        EXPECT_EQ(r.rules->rootEntry(r.root), r.entry) << r.root;
        // The root entry listed as a folder gives the root prefix back.
        EXPECT_EQ(r.rules->rootEntry(r.root) + r.rules->separator, r.prefix) << r.root;
    }
}

TEST_F(WalkTest, ExampleTreeDeepInEveryForm) {
    makeExample();
    const Text r = dir.text() + nat("/r");
    deepWalk(r, EntryForm::FullPath);
    // Folders stand level by level with the root last, and the files follow that folder order, so
    // x.txt from the root closes the file list.
    EXPECT_EQ(items(列表框2),
              (std::vector<std::string>{r + nat("/a"), r + nat("/b"), r + nat("/a/c"), r}));
    EXPECT_EQ(items(列表框1), (std::vector<std::string>{r + nat("/a/1.txt"), r + nat("/b/2.txt"),
                                                        r + nat("/a/c/3.txt"), r + nat("/x.txt")}));
    // What the walk leaves behind for the steps after it.
    EXPECT_EQ(workState.dirPrefix, r + nat("/"));
    EXPECT_EQ(workState.foundName, "");
    EXPECT_EQ(workState.itemIndex, 5);   // four folders listed for files, plus one
    EXPECT_EQ(workState.levelCount, 1);  // the last level expanded held a/c alone

    deepWalk(r, EntryForm::RelativePath);
    EXPECT_EQ(items(列表框1), (std::vector<std::string>{nat("a/1.txt"), nat("b/2.txt"),
                                                        nat("a/c/3.txt"), "x.txt"}));
}

TEST_F(WalkTest, ExampleTreeFlat) {
    makeExample();
    const Text r = dir.text() + nat("/r");
    flatWalk(r, EntryForm::FullPath);
    EXPECT_EQ(items(列表框1), (std::vector<std::string>{r + nat("/x.txt")}));
    EXPECT_TRUE(items(列表框2).empty());
    EXPECT_EQ(workState.dirPrefix, r + nat("/"));
    flatWalk(r, EntryForm::BareName);
    EXPECT_EQ(items(列表框1), (std::vector<std::string>{"x.txt"}));
}

TEST_F(WalkTest, TrailingSeparatorDoublesItAsTyped) {
    makeExample();
    // The root keeps its separator and gains another, so full paths contain "r//x.txt". The
    // relative form removes the whole doubled prefix, leaving no leading separator.
    const Text r = dir.text() + nat("/r/");
    deepWalk(r, EntryForm::FullPath);
    EXPECT_EQ(items(列表框1).back(), r + nat("/x.txt"));
    EXPECT_EQ(items(列表框2).back(), r);
    deepWalk(r, EntryForm::RelativePath);
    EXPECT_EQ(items(列表框1), (std::vector<std::string>{nat("a/1.txt"), nat("b/2.txt"),
                                                        nat("a/c/3.txt"), "x.txt"}));
}

TEST_F(WalkTest, ThreeLevelsGoLevelByLevel) {
    for (const char* p : {"r/a/a1/a11/f", "r/a/a2/f", "r/b/b1/f", "r/b/f"})
        writeFile(dir / p);
    const Text r = dir.text() + nat("/r");
    deepWalk(r, EntryForm::RelativePath);
    // Folders keep their full paths even when files are relative. Level one is a and b, level two
    // a/a1, a/a2 and b/b1, level three a/a1/a11.
    EXPECT_EQ(items(列表框2), (std::vector<std::string>{
                                  r + nat("/a"), r + nat("/b"), r + nat("/a/a1"), r + nat("/a/a2"),
                                  r + nat("/b/b1"), r + nat("/a/a1/a11"), r}));
    // The folders a and a/a1 hold no files directly and add nothing, so b/f comes first.
    EXPECT_EQ(items(列表框1), (std::vector<std::string>{nat("b/f"), nat("a/a2/f"), nat("b/b1/f"),
                                                        nat("a/a1/a11/f")}));
}

TEST_F(WalkTest, RootWithoutSubfoldersKeepsLevelCount) {
    writeFile(dir / "r/only.txt");
    // A marker value: it survives only if a walk that finds no subfolder never writes levelCount.
    workState.levelCount = 77;
    const Text r = dir.text() + nat("/r");
    deepWalk(r, EntryForm::FullPath);
    EXPECT_EQ(items(列表框2), (std::vector<std::string>{r}));
    EXPECT_EQ(items(列表框1), (std::vector<std::string>{r + nat("/only.txt")}));
    EXPECT_EQ(workState.levelCount, 77);
}

TEST_F(WalkTest, FoldersWithoutFilesAndMissingRoot) {
    fs::create_directories(dir / "r/a/b");
    const Text r = dir.text() + nat("/r");
    deepWalk(r, EntryForm::FullPath);
    EXPECT_TRUE(items(列表框1).empty());
    EXPECT_EQ(items(列表框2), (std::vector<std::string>{r + nat("/a"), r + nat("/a/b"), r}));

    // A missing root is still listed as a folder, so its presence in 列表框2 does not prove that it
    // exists.
    deepWalk(dir.text() + nat("/missing"), EntryForm::FullPath);
    EXPECT_TRUE(items(列表框1).empty());
    EXPECT_EQ(items(列表框2), (std::vector<std::string>{dir.text() + nat("/missing")}));
}

TEST_F(WalkTest, LinksAreEntriesAndNeverDescended) {
    POSIX_ONLY();
    writeFile(dir / "r/sub/f");
    fs::create_directory_symlink("..", dir / "r/sub/up");  // to its own parent
    fs::create_directory_symlink("../r", dir / "r/loop");  // to the root
    fs::create_symlink("sub/f", dir / "r/tofile");
    fs::create_symlink("nowhere", dir / "r/dangling");
    const Text r = dir.text() + nat("/r");
    deepWalk(r, EntryForm::RelativePath);
    EXPECT_EQ(items(列表框2), (std::vector<std::string>{r + nat("/sub"), r}));
    // Links to folders land among the files. sub/f and sub/up come first because sub is listed
    // before the root.
    EXPECT_EQ(items(列表框1),
              (std::vector<std::string>{"sub/f", "sub/up", "dangling", "loop", "tofile"}));
}

TEST_F(WalkTest, DotNamesNeverEnterAList) {
    // The finder returns "." and ".." as folders, and following them would never end. Names that
    // merely begin with dots must stay, and "..dots" sorts before ".hidden" because "." is a lower
    // byte than "h".
    writeFile(dir / "r/.hidden");
    writeFile(dir / "r/..dots");
    fs::create_directory(dir / "r/.git");
    const Text r = dir.text() + nat("/r");
    deepWalk(r, EntryForm::RelativePath);
    EXPECT_EQ(items(列表框2), (std::vector<std::string>{r + nat("/.git"), r}));
    EXPECT_EQ(items(列表框1), (std::vector<std::string>{"..dots", ".hidden"}));
}

TEST_F(WalkTest, FilesystemRootIsItsOwnPrefix) {
    // Only the prefix is formed; walking here would read the machine's real file system.
    formRootPrefix(kFileSystemRoot);
    EXPECT_EQ(workState.dirPrefix, kFileSystemRoot);
}

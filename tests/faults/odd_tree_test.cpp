// Odd trees: awkward names, links of every kind, a tree deeper than the path limit, a folder
// that cannot be read, and a folder of 100,000 files.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "engine/folder_walk.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_stream.h"
#include "runtime/profile/profile.h"
#include "runtime/walk/finder.h"
#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

class FaultOddTree : public window_tests::JobTest {
protected:
    void TearDown() override {
        JobTest::TearDown();
        removeTree(tree);
    }
    std::vector<std::string> snapshotModeEnabled() const {
        return only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮, 单选框1, 单选框2,
                     目标编辑框, 选择框1, 结果存放框, 按钮2});
    }
};

std::vector<std::string> without(const std::vector<std::string>& from,
                                 const std::vector<std::string>& drop) {
    std::vector<std::string> out;
    for (const std::string& s : from)
        if (std::find(drop.begin(), drop.end(), s) == drop.end()) out.push_back(s);
    return out;
}

std::vector<std::string> rootOnly(const std::vector<std::string>& rels) {
    std::vector<std::string> out;
    for (const std::string& r : rels)
        if (r.find('/') == std::string::npos) out.push_back(r);
    return out;
}

// Every name survives the snapshot file on disk and comes out whole in the result.
TEST_F(FaultOddTree, AwkwardNamesRoundTripInSnapshotMode) {
    const std::vector<std::string>& files = awkwardFiles();
    makeFiles(tree, files, kT0);
    const std::vector<std::string> order = deepOrder(files);
    fillFields(tree, resultPath);

    runJob(快照1按钮);
    EXPECT_EQ(sectionsOnDisk(snapshot1Path()), fullEntries(tree, order));
    EXPECT_EQ(sectionsOnDisk(indexPath()), fullEntries(tree, order));
    const std::vector<Text> times = timesOnDisk(snapshot1Path(), fullEntries(tree, files));
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(times[i], timeText(kT0 + static_cast<long long>(i))) << hex(files[i]);

    // Touch every other file, remove one that looks like a section line, add two more.
    std::vector<std::string> touched;
    for (std::size_t i = 0; i < files.size(); i += 2) {
        setMtime(tree / files[i], kT0 + 1000);
        if (files[i] != "[x]") touched.push_back(files[i]);
    }
    fs::remove(tree / "[x]");
    const std::vector<std::string> added{"new]=;%.txt", "dir]x=;%/new\nline"};
    makeFiles(tree, added, kT0);
    runJob(快照2按钮);
    runtime::profileForgetAll();  // the comparison reads what is on disk
    对比按钮.click();

    std::vector<std::string> second = without(files, {"[x]"});
    second.insert(second.end(), added.begin(), added.end());
    const std::vector<std::string> addedInOrder = without(deepOrder(second), files);
    std::vector<std::string> modified;
    for (const std::string& f : order)
        if (std::find(touched.begin(), touched.end(), f) != touched.end()) modified.push_back(f);
    EXPECT_EQ(hex(resultBytes()),
              hex(snapshotResult(fullEntries(tree, addedInOrder), fullEntries(tree, {"[x]"}),
                                 fullEntries(tree, modified))));
    EXPECT_EQ(window_tests::enabledInputs(), snapshotModeEnabled());
}

TEST_F(FaultOddTree, AwkwardNamesAreSectionNamesInTwoFolderMode) {
    const fs::path a = tree / "A", b = tree / "B";
    const std::vector<std::string>& files = awkwardFiles();
    const std::vector<std::string> onlyA{
        "]", " lead blank", "line\nbreak", "\xff\xfe raw.bin", "dir]x=;%/\n", "case/f.txt"};
    const std::vector<std::string> onlyB{"[y]", "  ", "=", "%", "Case/f.txt", "\xfe"};
    makeFiles(a, files, kT0);
    std::vector<std::string> inB = without(files, onlyA);
    inB.insert(inB.end(), onlyB.begin(), onlyB.end());
    // "Case" is a folder in B and a file in A: the file cannot also be a folder.
    inB = without(inB, {"Case"});
    makeFiles(b, inB, kT0);
    单选框2.click();
    fillFields(a, resultPath);
    目标编辑框1.setText(textOf(b));

    for (bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "deep" : "flat");
        选择框1.setCheckState(deep ? 1 : 0);
        hook.clear();
        runJob(按钮1);
        const std::vector<std::string> orderA =
            deep ? deepOrder(files) : deepOrder(rootOnly(files));
        const std::vector<std::string> orderB = deep ? deepOrder(inB) : deepOrder(rootOnly(inB));
        EXPECT_EQ(sectionsOnDisk(snapshot1Path()), textsOf(orderA));
        EXPECT_EQ(sectionsOnDisk(snapshot2Path()), textsOf(orderB));
        EXPECT_EQ(sectionsOnDisk(indexPath()), textsOf(orderA));
        EXPECT_EQ(hex(resultBytes()), hex(twoFolderResult(textsOf(without(orderB, orderA)),
                                                          textsOf(without(orderA, orderB)))));
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
    }
}

// Links are entries with their own times; none is followed, so no cycle can hold a job.
TEST_F(FaultOddTree, LinksAreListedOnceAsFilesAndNeverFollowed) {
    writeFile(tree / "t.txt");
    writeFile(tree / "sub/s.txt");
    setMtime(tree / "t.txt", kT0);
    setMtime(tree / "sub/s.txt", kT0);
    const std::vector<std::pair<std::string, std::string>> links{
        {"lf", "t.txt"}, {"ld", "sub"}, {"sub/up", ".."}, {"dang", "nowhere"},   {"a", "b"},
        {"b", "c"},      {"c", "a"},    {"self", "self"}, {"abs", tree.string()}};
    std::vector<std::string> rels{"t.txt", "sub/s.txt"};
    long long t = kT0 + 10;
    for (const auto& [name, target] : links) {
        fs::create_symlink(target, tree / name);
        setMtime(tree / name, t++);
        rels.push_back(name);
    }
    const std::vector<std::string> order = deepOrder(rels);
    fillFields(tree, resultPath);

    runJob(快照1按钮);
    EXPECT_EQ(sectionsOnDisk(snapshot1Path()), fullEntries(tree, order));
    t = kT0 + 10;
    for (const auto& link : links)
        EXPECT_EQ(timeOnDisk(snapshot1Path(), textOf(tree / link.first)), timeText(t++))
            << "a link's own time, not its target's: " << link.first;
    // A new time on the target is the target's change alone.
    setMtime(tree / "t.txt", kT0 + 500);
    runJob(快照2按钮);
    对比按钮.click();
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({}, {}, {entry("t.txt")})));

    const fs::path b = treeDir.path() / "B";
    writeFile(b / "t.txt");
    单选框2.click();
    目标编辑框1.setText(textOf(b));
    for (bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "two folders, deep" : "two folders, flat");
        选择框1.setCheckState(deep ? 1 : 0);
        runJob(按钮1);
        const std::vector<std::string> a = deep ? order : deepOrder(rootOnly(rels));
        EXPECT_EQ(hex(resultBytes()), hex(twoFolderResult({}, textsOf(without(a, {"t.txt"})))));
    }
}

// 300 levels of 16 bytes each: the deepest paths are far past the kernel's 4,096.
class FaultDeepTree : public FaultOddTree {
protected:
    void SetUp() override {
        FaultOddTree::SetUp();
        std::vector<std::string> names;
        char buf[32];
        for (int i = 0; i < kLevels; ++i) {
            std::snprintf(buf, sizeof buf, "d%03dxxxxxxxxxxx", i);
            names.push_back(buf);
        }
        fs::create_directories(tree);
        fs::path p = tree;
        makeDeepFolders(tree, names);
        writeFile(tree / "top.txt");
        setMtime(tree / "top.txt", kT0);
        for (int i = 0; i < kLevels; ++i) {
            p /= names[static_cast<std::size_t>(i)];
            levels.push_back(p);
            writeLongFile(p / "f.txt");
            setLongMtime(p / "f.txt", kT0 + i);
        }
        deepest = p / "deep.txt";
        writeLongFile(deepest);
        setLongMtime(deepest, kT0 + 5000);
    }
    // Walk order: level by level, then the root's own file.
    std::vector<Text> expectedEntries() const {
        std::vector<Text> out;
        for (const fs::path& level : levels) {
            if (level / "deep.txt" == deepest) out.push_back(textOf(deepest));
            out.push_back(textOf(level / "f.txt"));
        }
        out.push_back(entry("top.txt"));
        return out;
    }
    void expectEveryTimeRead(const Text& file) {
        std::vector<Text> sections;
        for (const fs::path& level : levels)
            sections.push_back(textOf(level / "f.txt"));
        const std::vector<Text> times = timesOnDisk(file, sections);
        for (int i = 0; i < kLevels; ++i)
            ASSERT_EQ(times[static_cast<std::size_t>(i)], timeText(kT0 + i)) << "level " << i;
    }

    static constexpr int kLevels = 300;
    std::vector<fs::path> levels;
    fs::path deepest;
};

Text gDeepRoot;
Text deepRootText() {
    return gDeepRoot;
}

TEST_F(FaultDeepTree, EveryFileIsListedAndItsTimeRead) {
    ASSERT_GT(deepest.string().size(), 4096u);
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    EXPECT_EQ(sectionsOnDisk(snapshot1Path()), expectedEntries());
    expectEveryTimeRead(snapshot1Path());
    EXPECT_EQ(timeOnDisk(snapshot1Path(), textOf(deepest)), timeText(kT0 + 5000));

    setLongMtime(deepest, kT0 + 6000);
    runJob(快照2按钮);
    对比按钮.click();
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({}, {}, {textOf(deepest)})));
}

// Without read-ahead the listers ask for every time by path, so the long paths go through open
// folders.
TEST_F(FaultDeepTree, TimesReadByPathPastThePathLimit) {
    workState.snapshotFile = snapshot1Path();
    gDeepRoot = textOf(tree);
    formRootPrefix(gDeepRoot);
    列表框1.clear();
    列表框2.clear();
    runtime::Finder finder;
    {
        SnapshotStream stream(finder, EntryForm::FullPath, true);
        walkDirectories(finder, deepRootText, &stream);
        collectFilesDeep(stream);
        ASSERT_TRUE(writeSnapshot(stream));
    }
    finder.close();
    EXPECT_EQ(sectionsOnDisk(snapshot1Path()), expectedEntries());
    expectEveryTimeRead(snapshot1Path());
    EXPECT_EQ(timeOnDisk(snapshot1Path(), textOf(deepest)), timeText(kT0 + 5000));
}

// Runs one pass as a worker would, in a child without the rights to read `locked`; the exit
// code says how far it got (94: the walk failed, 93: the snapshot could not be written).
int passAsNobody(const fs::path& root, const fs::path& run, const fs::path& locked, bool deep,
                 bool withTime) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!becomeNobody()) _exit(90);
        const int fd = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) _exit(92);  // the folder can be read after all: nothing to test
        workState = WorkState{};
        workState.runDir = textOf(run);
        workState.snapshotFile = snapshot1Path();
        const PassOutcome outcome = passHere(textOf(root), deep, withTime);
        _exit(outcome == PassOutcome::Written ? 0 : outcome == PassOutcome::WalkFailed ? 94 : 93);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// CI runs as root, who may read anything: the pass runs in a child that has become nobody.
// The folder gives no entries, and the snapshot file records it after them as unread (the
// index file lists entries only); a flat pass never opens it.
TEST_F(FaultOddTree, FolderThatCannotBeReadContributesNothing) {
    for (const char* rel :
         {"open/a.txt", "locked/secret.txt", "locked/inner/deeper.txt", "z.txt"}) {
        writeFile(tree / rel);
        setMtime(tree / rel, kT0);
    }
    TempDir run;
    for (const fs::path& p : {treeDir.path(), tree, tree / "open", tree / "locked/inner"})
        fs::permissions(p, fs::perms(0755));
    fs::permissions(run.path(), fs::perms(0777));
    fs::permissions(tree / "locked", fs::perms::none);
    const Text q1 = textOf(run / "quorvel1.ini");
    const Text q3 = textOf(run / "quorvel3.ini");

    struct Pass {
        const char* name;
        bool deep, withTime;
        std::vector<Text> entries;
        std::vector<Text> unread;
    };
    const Pass passes[] = {
        {"snapshot, deep", true, true, {entry("open/a.txt"), entry("z.txt")}, {entry("locked")}},
        {"snapshot, flat", false, true, {entry("z.txt")}, {}},
        {"two folders, deep", true, false, {"open/a.txt", "z.txt"}, {"locked"}},
        {"two folders, flat", false, false, {"z.txt"}, {}},
    };
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(passAsNobody(tree, run.path(), tree / "locked", p.deep, p.withTime), 0);
        std::vector<Text> recorded = p.entries;
        recorded.insert(recorded.end(), p.unread.begin(), p.unread.end());
        EXPECT_EQ(sectionsOnDisk(q1), recorded);
        EXPECT_EQ(sectionsOnDisk(q3), p.entries);
        for (const Text& u : p.unread)
            EXPECT_EQ(runtime::profileRead(q1, u, engine::unreadKey()), "1");
        for (const Text& e : p.entries)
            EXPECT_EQ(timeOnDisk(q1, e), p.withTime ? timeText(kT0) : "");
    }
    fs::permissions(tree / "locked", fs::perms(0755));
}

TEST_F(FaultOddTree, HundredThousandFilesInOneFolder) {
    const fs::path big = tree / "big";
    makeManyFiles(big, 100000, "f");
    writeFile(tree / "x.txt");

    fillFields(tree, resultPath);
    runJob(快照1按钮);
    // What the pass holds is what went to disk; reading it back is tested on smaller trees.
    const runtime::TextArray sections = runtime::profileSections(snapshot1Path());
    ASSERT_EQ(sections.size(), 100001u);
    EXPECT_EQ(sections.at(0), entry("big/f000000"));
    EXPECT_EQ(sections.at(99999), entry("big/f099999"));
    EXPECT_EQ(sections.at(100000), entry("x.txt"));
    fs::remove(big / "f050000");
    writeFile(big / "g-new");
    setMtime(big / "f099999", kT0);
    runJob(快照2按钮);
    对比按钮.click();
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({entry("big/g-new")}, {entry("big/f050000")},
                                                     {entry("big/f099999")})));

    选择框1.setCheckState(0);
    fillFields(big, resultPath);
    runJob(快照1按钮);
    EXPECT_EQ(runtime::profileSections(snapshot1Path()).size(), 100000u);
    fs::remove(big / "f000001");
    writeFile(big / "a-new");
    setMtime(big / "f000002", kT0);
    runJob(快照2按钮);
    对比按钮.click();
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({entry("big/a-new")}, {entry("big/f000001")},
                                                     {entry("big/f000002")})));
    EXPECT_EQ(messageTexts().back(), gb("已完成！"));
}

}  // namespace
}  // namespace faults

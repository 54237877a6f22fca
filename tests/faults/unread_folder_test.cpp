// Folders that exist but cannot be read: no permission (modes 000 and 111, and 444 where the
// files' times are needed), or an open that fails as a stale handle or a disk error would.
// A result never reports a file below one as new, deleted or modified, and names the folder
// in a section of its own after the others. CI runs as root, who may read anything: each
// scenario runs in a child that has become nobody and owns the trees.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/reports.h"
#include "runtime/walk/posix/listing_fault.h"
#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

enum class Shape {
    Mode000,
    Mode111,
    Mode444,
    Mode444KindsUnknown,
    OpenEacces,
    OpenEstale,
    OpenEio
};

struct ShapeInfo {
    const char* name;
    int mode;   // the folder's mode while it is unread, or 0 for an error fed at its open
    int error;  // the error fed
    bool kindsUnknown = false;
};

ShapeInfo info(Shape s) {
    switch (s) {
        case Shape::Mode000:
            return {"mode 000", 0000, 0};
        case Shape::Mode111:
            return {"mode 111", 0111, 0};
        case Shape::Mode444:
            return {"mode 444", 0444, 0};
        case Shape::Mode444KindsUnknown:
            return {"mode 444, kinds unknown", 0444, 0, true};
        case Shape::OpenEacces:
            return {"open fails with EACCES", 0, EACCES};
        case Shape::OpenEstale:
            return {"open fails with ESTALE", 0, ESTALE};
        case Shape::OpenEio:
            return {"open fails with EIO", 0, EIO};
    }
    return {"?", 0, 0};
}

constexpr Shape kShapes[] = {
    Shape::Mode000,    Shape::Mode111,    Shape::Mode444, Shape::Mode444KindsUnknown,
    Shape::OpenEacces, Shape::OpenEstale, Shape::OpenEio};

// The folders whose open fails (UTF-8, as opened, with the separator after them).
std::vector<std::string> gFailing;
int gFailError = 0;
int failAtOpen(const std::string& folder, int read) {
    if (read != 0) return 0;
    for (const std::string& f : gFailing)
        if (folder == f) return gFailError;
    return 0;
}

// Makes the folders unread in the shape, or readable again.
void makeUnread(Shape s, const std::vector<fs::path>& folders, bool on) {
    const ShapeInfo i = info(s);
    if (i.mode || s == Shape::Mode000) {
        for (const fs::path& f : folders)
            fs::permissions(f, on ? fs::perms(i.mode) : fs::perms(0755));
        runtime::setListingKindsUnknown(on && i.kindsUnknown);
        return;
    }
    gFailing.clear();
    if (on)
        for (const fs::path& f : folders)
            gFailing.push_back(f.string() + "/");
    gFailError = i.error;
    runtime::setListingFault(on ? failAtOpen : nullptr);
}

std::string unreadSection(const char* header, const std::vector<Text>& folders) {
    std::vector<std::string> lines{gb(header)};
    for (const Text& f : folders)
        lines.push_back(f);
    return crlf(lines);
}

class FaultUnreadFolder : public window_tests::JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        // The child, as nobody, owns what it works on and may write its files.
        for (const fs::path& p : {treeDir.path(), outDir.path(), runDir.path()}) {
            fs::permissions(p, fs::perms(0755));
            if (geteuid() == 0) {
                ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
            }
        }
    }
    // Everything made below treeDir from now on goes to nobody too.
    void giveTrees() {
        if (geteuid() != 0) return;
        for (const auto& e : fs::recursive_directory_iterator(treeDir.path())) {
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
        }
    }
    // In a child: what `body` leaves as its exit code; the parent then reads the result.
    int asNobody(const std::function<int()>& body) {
        giveTrees();
        return inChild([&] {
            if (!becomeNobody()) return 90;
            return body();
        });
    }
    // The one message of a comparison that completed.
    int completed() { return messageTexts() == std::vector<Text>{gb("已完成！")} ? 0 : 80; }
};

}  // namespace

// Snapshot mode: the folder unread in snapshot 1, in snapshot 2 or in both. Changes inside it
// (a file deleted, one added, one touched, one in a subfolder) are never reported; the
// changes outside it are, and the folder is named once in the last section.
TEST_F(FaultUnreadFolder, SnapshotModeReportsNothingBelowAnUnreadFolder) {
    const fs::path later = tree / "later";
    for (const Shape shape : kShapes) {
        for (const int in : {1, 2, 3}) {  // bit 1: snapshot 1, bit 2: snapshot 2
            SCOPED_TRACE(std::string(info(shape).name) + ", unread in snapshot " +
                         (in == 3 ? "1 and 2" : std::to_string(in)));
            fs::remove_all(tree);
            fs::remove(resultPath);
            for (const char* rel :
                 {"keep.txt", "other/e.txt", "later/b.txt", "later/c.txt", "later/sub/d.txt"}) {
                writeFile(tree / rel);
                setMtime(tree / rel, kT0);
            }
            fillFields(tree, resultPath);
            选择框1.setCheckState(1);
            const int code = asNobody([&] {
                makeUnread(shape, {later}, in & 1);
                workState.snapshotFile = snapshot1Path();
                if (passHere(textOf(tree), true, true) != PassOutcome::Written) return 81;
                makeUnread(shape, {later}, false);
                fs::remove(tree / "other/e.txt");
                writeFile(tree / "new.txt");
                fs::remove(later / "c.txt");
                writeFile(later / "n.txt");
                setMtime(later / "b.txt", kT0 + 9);
                writeFile(later / "sub/m.txt");
                makeUnread(shape, {later}, in & 2);
                workState.snapshotFile = snapshot2Path();
                if (passHere(textOf(tree), true, true) != PassOutcome::Written) return 82;
                makeUnread(shape, {later}, false);
                hook.clear();
                对比按钮.click();
                return completed();
            });
            ASSERT_EQ(code, 0);
            EXPECT_EQ(hex(resultBytes()),
                      hex(snapshotResult({entry("new.txt")}, {entry("other/e.txt")}, {}) +
                          unreadSection("*********无法读取的文件夹*********", {entry("later")})));
        }
    }
}

// Two-folder mode: the folder unread in A, in B or in both. Its files (and those of the other
// side's folder of the same path) are in neither list; the folder is named under its own
// side's path, A's first. At mode 444 without times the folder's own names are read: only its
// subfolder is unread.
TEST_F(FaultUnreadFolder, TwoFolderModeReportsNothingBelowAnUnreadFolder) {
    const fs::path a = tree / "A", b = tree / "B";
    单选框2.click();
    for (const Shape shape : kShapes) {
        for (const int in : {1, 2, 3}) {  // bit 1: folder A, bit 2: folder B
            SCOPED_TRACE(std::string(info(shape).name) + ", unread in " +
                         (in == 3   ? "A and B"
                          : in == 1 ? "A"
                                    : "B"));
            fs::remove_all(tree);
            fs::remove(resultPath);
            for (const char* rel :
                 {"A/keep.txt", "A/onlyA.txt", "A/later/b.txt", "A/later/c.txt",
                  "A/later/sub/d.txt", "A/later/sub/onlyA.txt", "B/keep.txt", "B/onlyB.txt",
                  "B/later/b.txt", "B/later/n.txt", "B/later/sub/d.txt"})
                writeFile(tree / rel);
            fillFields(a, resultPath);
            目标编辑框1.setText(textOf(b));
            选择框1.setCheckState(1);
            std::vector<fs::path> unread;
            if (in & 1) unread.push_back(a / "later");
            if (in & 2) unread.push_back(b / "later");
            const int code = asNobody([&] {
                makeUnread(shape, unread, true);
                workState.snapshotFile = snapshot1Path();
                workState.rootFolder = textOf(a);
                if (passHere(textOf(a), true, false) != PassOutcome::Written) return 81;
                workState.snapshotFile = snapshot2Path();
                workState.rootFolder = textOf(b);
                if (passHere(textOf(b), true, false) != PassOutcome::Written) return 82;
                makeUnread(shape, unread, false);
                hook.clear();
                twoFolderReport();
                return completed();
            });
            ASSERT_EQ(code, 0);
            const bool namesRead = shape == Shape::Mode444;  // its subfolder alone is unread
            std::vector<Text> onlyInB{"onlyB.txt"}, onlyInA{"onlyA.txt"}, named;
            if (namesRead) {
                onlyInB.insert(onlyInB.begin(), "later/n.txt");
                onlyInA.insert(onlyInA.begin(), "later/c.txt");
            }
            for (const fs::path& u : unread)
                named.push_back(textOf(namesRead ? u / "sub" : u));
            EXPECT_EQ(hex(resultBytes()), hex(twoFolderResult(onlyInB, onlyInA) +
                                              unreadSection("**无法读取的文件夹**", named)));
        }
    }
}

// A folder that went away between its parent's listing and its open is gone, not unread: its
// files are deleted, and the result has no section of unread folders.
TEST_F(FaultUnreadFolder, FolderThatWentAwayIsGoneNotUnread) {
    for (const char* rel : {"keep.txt", "gone/x.txt"})
        writeFile(tree / rel);
    fillFields(tree, resultPath);
    选择框1.setCheckState(1);
    runJob(快照1按钮);
    gFailing = {(tree / "gone").string() + "/"};
    gFailError = ENOENT;
    runtime::setListingFault(failAtOpen);
    runJob(快照2按钮);
    runtime::setListingFault(nullptr);
    hook.clear();
    对比按钮.click();
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({}, {entry("gone/x.txt")}, {})));
}

// A root that cannot be read fails its pass at once, names the folder and why, keeps nothing of
// the pass and gives the inputs back; in two-folder mode no result is written. First as the
// kernel says it to nobody, then through the window.
TEST_F(FaultUnreadFolder, RootThatMayNotBeReadFailsThePass) {
    writeFile(tree / "a.txt");
    writeFile(tree / "B/b.txt");
    const int code = asNobody([&] {
        fs::permissions(tree, fs::perms(0));
        workState.snapshotFile = snapshot1Path();
        const PassOutcome outcome = passHere(textOf(tree), true, true);
        fs::permissions(tree, fs::perms(0755));
        if (outcome != PassOutcome::WalkFailed) return 83;
        const runtime::FolderFailure& f = workState.readFailure;
        if (f.folder != textOf(tree) + "/" || f.reason != runtime::FolderError::Denied) return 84;
        return fs::exists(snapshotFile(1)) || fs::exists(snapshotFile(3)) ? 85 : 0;
    });
    EXPECT_EQ(code, 0);

    gFailing = {tree.string() + "/"};
    gFailError = EACCES;
    runtime::setListingFault(failAtOpen);
    for (const bool twoFolder : {false, true}) {
        SCOPED_TRACE(twoFolder ? "two folders" : "snapshot 1");
        (twoFolder ? 单选框2 : 单选框1).click();
        fillFields(tree, resultPath);
        目标编辑框1.setText(textOf(tree / "B"));
        hook.clear();
        runJob(twoFolder ? 按钮1 : 快照1按钮);
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("读取文件夹失败：" + tree.string() +
                                                       "（没有读取权限），快照未保存！")});
        EXPECT_EQ(hook.messages()[0].title, gb("Tobrik文件对比工具"));
        EXPECT_FALSE(fs::exists(snapshotFile(1)));
        EXPECT_FALSE(fs::exists(snapshotFile(3)));
        EXPECT_FALSE(fs::exists(resultPath));
        EXPECT_TRUE(目标编辑框.enabled());
        EXPECT_TRUE(结果存放框.enabled());
    }
    runtime::setListingFault(nullptr);
}

}  // namespace faults

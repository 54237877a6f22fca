// A deep walk against what happens under it: a folder swapped for a link once its parent was
// read (by a hook at the moment the folder is opened, and by a real race), one folder among
// many that cannot be listed or is listed only at the second try, and entries whose kind the
// file system does not say.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/folder_walk.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/walk/finder.h"
#include "runtime/walk/posix/listing_fault.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

using namespace engine;
using namespace ui;

using namespace testing_support;
using runtime::Text;

namespace {

Text gRoot;
Text rootText() {
    return gRoot;
}

// A deep pass's walk as the workers make it (bounded; read ahead on threads when `ahead`),
// on this thread: the entries it collected, the folders it walked, and
// whether it was whole.
struct Walked {
    std::vector<std::string> entries, folders;
    std::vector<std::string> unread;  // as the walk's finder names them
    bool whole = false;
};

std::vector<std::string> items(const runtime::ListControl& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.count(); ++i)
        out.push_back(l.item(i));
    return out;
}

Walked deepWalk(const Text& root, const Text& runDir, bool ahead) {
    workState = WorkState{};
    workState.runDir = runDir;
    workState.snapshotFile = snapshot1Path();
    gRoot = root;
    formRootPrefix(root);
    列表框1.clear();
    列表框2.clear();
    runtime::Finder finder;
    if (ahead) finder.setReadAhead(true, true);
    boundWalk(finder);
    SnapshotStream stream(finder, EntryForm::FullPath, true);
    walkDirectories(finder, rootText, &stream);
    collectFilesDeep(stream);
    Walked w;
    w.whole = !finder.failed() && !stream.failed();
    for (const Text& u : finder.unread())
        w.unread.push_back(u);
    stream.abandon();
    w.entries = items(列表框1);
    w.folders = items(列表框2);
    std::sort(w.entries.begin(), w.entries.end());
    return w;
}

const char* modeName(bool ahead) {
    return ahead ? "read ahead" : "no read-ahead";
}

bool hasTargetEntry(const std::vector<std::string>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const std::string& e) {
        return e.find("/target-") != std::string::npos;
    });
}

// ---- a folder swapped for a link between its parent's listing and its own ----

// The real folder `x` (x-own.txt, sub/x-sub.txt) and, outside the walked tree, the folder a
// link points to, with names of its own at the same places.
struct SwapTree {
    SwapTree() {
        writeFile(root() / "top.txt");
        writeFile(root() / "x/x-own.txt");
        writeFile(root() / "x/sub/x-sub.txt");
        for (int i = 0; i < 50; ++i) {
            writeFile(target() / ("target-" + std::to_string(i)));
            writeFile(target() / "sub" / ("target-sub-" + std::to_string(i)));
        }
        fs::create_directory_symlink(target(), root() / "link");
    }
    fs::path root() const { return dir / "root"; }
    fs::path target() const { return dir / "elsewhere"; }
    TempDir dir, run;
};

std::string gSwapAt;  // UTF-8, as opened
fs::path gSwapFolder, gSwapLink;
std::atomic<bool> gSwapped{false};

// At the open of `gSwapAt`, once: the folder goes away and the link takes its name.
int swapWhenOpened(const std::string& folder, int read) {
    if (read != 0 || folder != gSwapAt || gSwapped.exchange(true)) return 0;
    std::error_code ec;
    fs::rename(gSwapFolder, gSwapFolder.string() + ".moved", ec);
    fs::rename(gSwapLink, gSwapFolder, ec);
    return 0;
}

}  // namespace

// The folder itself, or a folder above the one being opened, has become a link to a folder
// elsewhere: nothing of what the link leads to is walked, under any name, and the pass is
// whole (the folder went away, as far as the walk can tell).
TEST(WalkRace, FolderSwappedForALinkWhenItIsOpenedIsNotFollowed) {
    for (const char* at : {"x/", "x/sub/"}) {
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(at) + ", " + modeName(ahead));
            SwapTree t;
            gSwapAt = t.root().string() + "/" + at;
            gSwapFolder = t.root() / "x";
            gSwapLink = t.root() / "link";
            gSwapped = false;
            runtime::setListingFault(swapWhenOpened);
            const Walked w = deepWalk(textOf(t.root()), t.run.text(), ahead);
            runtime::setListingFault(nullptr);
            ASSERT_TRUE(gSwapped) << "the walk never opened " << gSwapAt;
            EXPECT_TRUE(w.whole);
            EXPECT_FALSE(hasTargetEntry(w.entries)) << ::testing::PrintToString(w.entries);
            const std::string r = textOf(t.root());
            EXPECT_NE(std::find(w.entries.begin(), w.entries.end(), r + "/top.txt"),
                      w.entries.end());
            // The link is a file, under the name it had when the root was listed for files.
            const auto count = [&](const std::string& e) {
                return std::count(w.entries.begin(), w.entries.end(), e);
            };
            EXPECT_EQ(count(r + "/link") + count(r + "/x"), 1);
        }
    }
}

// A real race: another thread swaps the folder and a link to a folder of many names, over and
// over, while passes walk the tree. Whatever a pass sees, the link's names never appear.
TEST(WalkRace, FolderAndLinkSwappedOverAndOverNeverLeadIntoTheLink) {
    SwapTree t;
    std::atomic<bool> done{false};
    std::atomic<long> swaps{0};
    const std::string a = (t.root() / "x").string(), b = (t.root() / "link").string();
    std::thread swapper([&] {
        while (!done) {
            if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int leaked = 0, passes = 0;
    std::vector<std::string> leak;
    for (int i = 0; i < 300 && leaked == 0; ++i) {
        for (bool ahead : {false, true}) {
            const Walked w = deepWalk(textOf(t.root()), t.run.text(), ahead);
            ++passes;
            if (hasTargetEntry(w.entries)) {
                ++leaked;
                leak = w.entries;
            }
        }
    }
    done = true;
    swapper.join();
    ASSERT_GT(swaps.load(), 0) << "renameat2(RENAME_EXCHANGE) is not supported here";
    EXPECT_EQ(leaked, 0) << "of " << passes << " passes; one gave "
                         << ::testing::PrintToString(leak);
    RecordProperty("swaps", static_cast<int>(swaps.load()));
}

namespace {

// ---- one folder among many that fails ----

std::string gFailAt;                // UTF-8, as opened
int gFailRead = 0;                  // 0: the open, 1: the first read of its entries
int gFailError = 0;                 //
std::atomic<int> gFailuresLeft{0};  // how many of its tries fail; -1: every one
std::atomic<int> gTries{0};         // of the failing read, failed or not

int failOneFolder(const std::string& folder, int read) {
    if (folder != gFailAt || read != gFailRead) return 0;
    ++gTries;
    int left = gFailuresLeft.load();
    while (left != 0) {
        if (left < 0) return gFailError;
        if (gFailuresLeft.compare_exchange_weak(left, left - 1)) return gFailError;
    }
    return 0;
}

// Forty folders of files, with subfolders, before and after the one that fails; it is walked
// in the middle, so a walk that forgot a failure after the next good listing would pass.
struct ManyFolders {
    ManyFolders() {
        for (int i = 0; i < 40; ++i) {
            const fs::path d = dir / ("d" + std::to_string(100 + i));
            for (int j = 0; j < 5; ++j)
                writeFile(d / ("f" + std::to_string(j)));
            writeFile(d / "inner/g");
        }
    }
    std::string folder(const std::string& rel) const { return (dir / rel).string() + "/"; }
    TempDir dir, run;
};

}  // namespace

// A folder that cannot be read for a reason of its own (it may not be read, a disk error)
// contributes nothing, the pass is whole and names it unread, once; one that fails for want
// of descriptors is read again, and its names are all there; a failure that stays, at the
// open or at a read, fails the pass however many good listings come after it.
TEST(WalkFaults, OneFolderAmongManyThatFails) {
    struct Row {
        const char* name;
        int read, error, failures;
        bool whole, complete;  // complete: every name of the tree is there
    } rows[] = {
        {"may not be read", 0, EACCES, -1, true, false},
        {"may not be read, at the read", 1, EPERM, -1, true, false},
        {"a disk error at the read", 1, EIO, -1, true, false},
        {"no descriptor, then one", 0, EMFILE, 1, true, true},
        {"no memory at the read, then enough", 1, ENOMEM, 1, true, true},
        {"no descriptor at either try", 0, EMFILE, -1, false, false},
        {"a network gone at either try", 1, ENOTCONN, -1, false, false},
    };
    ManyFolders tree;
    const Text root = tree.dir.text();
    const Walked clean = deepWalk(root, tree.run.text(), false);
    ASSERT_TRUE(clean.whole);
    ASSERT_EQ(clean.entries.size(), 40u * 6);
    const std::string failing = tree.folder("d120");
    std::vector<std::string> withoutFailing;
    for (const std::string& e : clean.entries)
        if (e.rfind(failing, 0) != 0) withoutFailing.push_back(e);
    for (const Row& r : rows) {
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + ", " + modeName(ahead));
            gFailAt = failing;
            gFailRead = r.read;
            gFailError = r.error;
            gFailuresLeft = r.failures;
            gTries = 0;
            runtime::setListingFault(failOneFolder);
            const Walked w = deepWalk(root, tree.run.text(), ahead);
            runtime::setListingFault(nullptr);
            EXPECT_EQ(w.whole, r.whole);
            if (r.failures > 0) {
                EXPECT_GT(gTries.load(), r.failures) << "the second try never ran";
                EXPECT_EQ(gFailuresLeft.load(), 0);
            }
            if (r.whole) {
                EXPECT_EQ(w.entries, r.complete ? clean.entries : withoutFailing);
                EXPECT_EQ(w.unread, r.complete ? std::vector<std::string>{} : std::vector{failing});
            }
        }
    }
}

// Entries whose kind the file system does not give (DT_UNKNOWN) are looked at: a folder is
// walked into, a link to a folder or a file is a link, a file and a FIFO are files; the walk
// is the one the kinds would have given.
TEST(WalkFaults, EntriesOfUnknownKindAreLookedAt) {
    TempDir tree, run;
    writeFile(tree / "a.txt");
    writeFile(tree / "folder/b.txt");
    writeFile(tree / "folder/deeper/c.txt");
    fs::create_directory_symlink(tree / "folder", tree / "folder-link");
    fs::create_symlink(tree / "a.txt", tree / "file-link");
    ASSERT_EQ(::mkfifo((tree / "fifo").c_str(), 0600), 0);
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(modeName(ahead));
        const Walked known = deepWalk(tree.text(), run.text(), ahead);
        runtime::setListingKindsUnknown(true);
        const Walked unknown = deepWalk(tree.text(), run.text(), ahead);
        runtime::setListingKindsUnknown(false);
        const std::string r = tree.text();
        EXPECT_EQ(known.entries,
                  (std::vector<std::string>{r + "/a.txt", r + "/fifo", r + "/file-link",
                                            r + "/folder-link", r + "/folder/b.txt",
                                            r + "/folder/deeper/c.txt"}));
        EXPECT_TRUE(unknown.whole);
        EXPECT_EQ(unknown.entries, known.entries);
        EXPECT_EQ(unknown.folders, known.folders);
    }
}

namespace {

std::string gStatFails;  // the entry (folder path and name, UTF-8) whose own stat fails
int gStatError = 0;
int failOneStat(const std::string& path, int read) {
    return read == runtime::kEntryStat && path == gStatFails ? gStatError : 0;
}

}  // namespace

// An entry looked at on its own, its kind unknown or its time wanted, whose stat fails: one that
// vanished meanwhile is passed over (of a known kind it stays, its time unread); one that may
// not be looked at leaves its folder unread (mode 444 gives that to a normal user); the
// machine's failures fail the pass. Never a pass that fails for a folder's own reason. An entry
// of a known kind is looked at only for its time (read ahead with times, as snapshots read).
TEST(WalkFaults, EntryWhoseOwnStatFails) {
    TempDir tree, run;
    writeFile(tree / "a.txt");
    writeFile(tree / "sub/b.txt");
    writeFile(tree / "sub/c.txt");
    const std::string r = tree.text();
    enum class Then { Skipped, Kept, Unread, Failed };
    const struct {
        const char* name;
        int error;
        bool kindsUnknown;
        Then then;
    } rows[] = {
        {"vanished, kind unknown", ENOENT, true, Then::Skipped},
        {"vanished, kind known", ENOENT, false, Then::Kept},
        {"may not be looked at, kind unknown", EACCES, true, Then::Unread},
        {"may not be looked at, kind known", EACCES, false, Then::Unread},
        {"a stale handle", ESTALE, true, Then::Unread},
        {"no memory", ENOMEM, false, Then::Failed},
    };
    runtime::setListingFault(failOneStat);
    for (const auto& row : rows) {
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + ", " + modeName(ahead));
            gStatFails = r + "/sub/b.txt";
            gStatError = row.error;
            runtime::setListingKindsUnknown(row.kindsUnknown);
            const Walked w = deepWalk(tree.text(), run.text(), ahead);
            runtime::setListingKindsUnknown(false);
            const Then then = row.kindsUnknown || ahead ? row.then : Then::Kept;
            EXPECT_EQ(w.whole, then != Then::Failed);
            if (then == Then::Failed) continue;
            std::vector<std::string> entries{r + "/a.txt"};
            if (then == Then::Kept) entries.push_back(r + "/sub/b.txt");
            if (then != Then::Unread) entries.push_back(r + "/sub/c.txt");
            EXPECT_EQ(w.entries, entries);
            EXPECT_EQ(w.unread, then == Then::Unread ? std::vector<std::string>{r + "/sub/"}
                                                     : std::vector<std::string>{});
        }
    }
    runtime::setListingFault(nullptr);
}

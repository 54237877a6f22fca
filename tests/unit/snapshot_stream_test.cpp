// The pass (a stream following the walk, listers on threads or on the walk's own, a draft that
// builds the docs and writes the text as it grows) must leave what the plain steps leave, done
// one after the other and written item by item: the same files byte for byte, the same work
// lists and the same WorkState fields. The tree is large enough for every hand-over to happen
// many times (run of folders to lister, batch to builder, piece to writer) and holds the
// awkward cases: names with CR and LF, paths past the path limit, empty folders, links, a
// folder that may not be read, and the program's own files inside the walked tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/folder_walk.h"
#include "engine/progress.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/profile/profile.h"
#include "tests/support/item_by_item.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "runtime/walk/posix/listing_fault.h"
#endif

using namespace engine;
using namespace ui;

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

// How the product's pass runs: listers (0: on the walk's thread) and the walk's read-ahead.
struct Way {
    unsigned listers;
    bool readAhead;
};

struct Outcome {
    std::string q1, q2, q3;
    std::vector<Text> list1, list2;
    int itemIndex, levelCount;
    Text dirPrefix, foundName, currentEntry;
    bool ok;
    std::uint64_t counted;  // files the pass told the job's count
};

#ifndef _WIN32
// Folders below `top`, one in the other, and a file in the last with the time given: a path
// past the limit that one call may name, so made a folder at a time.
void makeDeepFile(const fs::path& top, const std::vector<std::string>& folders,
                  const std::string& file, long long seconds) {
    int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (const std::string& name : folders) {
        ASSERT_EQ(::mkdirat(dir, name.c_str(), 0755), 0);
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = next;
        ASSERT_GE(dir, 0);
    }
    const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const timespec times[2] = {{seconds, 3}, {seconds, 3}};
    ASSERT_EQ(::utimensat(dir, file.c_str(), times, 0), 0);
    ::close(dir);
}

// The folder that may not be read: opening it fails as for a folder without the right.
int lockedFolder(const std::string& folder, int read) {
    return read == 0 && folder.ends_with("/locked/") ? EACCES : 0;
}
#endif

class SnapshotStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path r = tree / "r";
        // 14 folders of 12 subfolders, each with 40 files: 7,000 entries, ~1 MB of snapshot.
        for (int a = 0; a < 14; ++a)
            for (int b = 0; b < 12; ++b)
                for (int f = 0; f < 40; ++f) {
                    std::string name = "f" + std::to_string(f);
                    if (f % 7 == 0) name += "%25 x=y";  // escaped in section names
#ifndef _WIN32
                    if (f % 11 == 0) name += "\nline";
                    if (f % 17 == 0) name += "\rcr\r\n";
#endif
                    if (f % 13 == 0) name = "文件" + name;
                    fs::path p = r / ("d" + std::to_string(a)) / u8path("层" + std::to_string(b)) /
                                 u8path(name);
                    writeFile(p);
                    setMtime(p, 1500000000 + a * 1000 + b * 50 + f, f * 7 * kTimeStep);
                }
        for (int f = 0; f < 30; ++f)
            writeFile(r / ("top" + std::to_string(f)));
        // Folders without files, at the first level and deeper.
        fs::create_directories(r / "empty");
        fs::create_directories(r / "d3" / "hollow" / "deeper");
        // The snapshot files go into the walked tree: they and their temporary files, there
        // from the run before or being written, never become entries; a stranger beside them
        // does. Each run leaves them for the next.
        fs::create_directories(r / "run");
        for (int n = 1; n <= 3; ++n)
            writeFile(file(n), "[left over]\r\nTobrik=quorvel1314\r\n");
        writeFile(r / "run" / "stranger.txt");
        runDir = textOf(r / "run");
#ifndef _WIN32
        writeFile(r / "bad\xFFutf8");
        writeFile(r / "top\r\nline\r");
        fs::create_directory_symlink("..", r / "d0/up");
        fs::create_symlink("top1", r / "tofile");
        fs::create_symlink("nowhere", r / "dangling");
        writeFile(r / "locked/hidden.txt");
        writeFile(r / "locked/inner/deeper.txt");
        // Past the path limit: 24 levels of 200-byte names.
        std::vector<std::string> levels;
        fs::path deep = r / "long";
        for (int i = 0; i < 24; ++i) {
            levels.push_back(std::string(199, static_cast<char>('a' + i)) + std::to_string(i % 10));
            deep /= levels.back();
        }
        fs::create_directories(r / "long");
        makeDeepFile(r / "long", levels, "end.txt", 1600000000);
        longest = textOf(deep / "end.txt");
        runtime::setListingFault(lockedFolder);
#endif
        root = textOf(r);
    }
    void TearDown() override {
#ifndef _WIN32
        runtime::setListingFault(nullptr);
#endif
        runtime::forceReadAheadThreads(false);
        runtime::profileForgetAll();
    }

    void start(const Pass& p) {
        runtime::profileForgetAll();
        workState = WorkState{};
        workState.levelCount = 77;  // a walk of the same tree leaves the same level behind
        workState.runDir = runDir;
        workState.snapshotFile = p.snapshot1 ? snapshot1Path() : snapshot2Path();
        gRoot = root;
        formRootPrefix(root);
        列表框1.clear();
        列表框2.clear();
    }

    Outcome finish(runtime::Finder& finder, std::uint64_t countedBefore, bool ok) {
        finder.close();
        Outcome o;
        o.ok = ok;
        o.counted = filesRead() - countedBefore;
        o.q1 = readIf(1), o.q2 = readIf(2), o.q3 = readIf(3);
        for (int i = 0; i < 列表框1.count(); ++i)
            o.list1.push_back(列表框1.item(i));
        for (int i = 0; i < 列表框2.count(); ++i)
            o.list2.push_back(列表框2.item(i));
        o.itemIndex = workState.itemIndex;
        o.levelCount = workState.levelCount;
        o.dirPrefix = workState.dirPrefix;
        o.foundName = workState.foundName;
        o.currentEntry = workState.currentEntry;
        return o;
    }

    // The reference: plain steps, times read by path as each entry is written.
    Outcome itemByItem(const Pass& p) {
        start(p);
        runtime::Finder finder;
        boundWalk(finder);
        const std::uint64_t countedBefore = filesRead();
        if (p.deep) {
            walkDirectories(finder, rootText);
            collectFilesDeepItemByItem(finder, p.form);
        } else {
            collectFilesFlatItemByItem(finder, p.form);
        }
        const bool ok = writeSnapshotItemByItem(p.withTime, finder.unread(), p.form,
                                                runtime::nativeRules().rootPrefix(root));
        return finish(finder, countedBefore, ok);
    }

    // The product's pass. unfed: the walk does not hand its folders to the stream.
    Outcome streamed(const Pass& p, const Way& w, bool unfed = false) {
        start(p);
        runtime::forceReadAheadThreads(w.readAhead);
        runtime::Finder finder;
        if (w.readAhead) finder.setReadAhead(true, p.withTime);
        boundWalk(finder);
        const std::uint64_t countedBefore = filesRead();
        bool ok = false;
        {
            SnapshotStream stream(finder, p.form, p.withTime, w.listers);
            if (p.deep) {
                walkDirectories(finder, rootText, unfed ? nullptr : &stream);
                collectFilesDeep(stream);
            } else {
                collectFilesFlat(finder, stream);
            }
            ok = recordPass(finder, stream) == PassOutcome::Written;
        }
        return finish(finder, countedBefore, ok);
    }

    void expectSame(const Outcome& got, const Outcome& want) {
        EXPECT_EQ(got.ok, want.ok);
        EXPECT_EQ(got.counted, want.counted);
        EXPECT_TRUE(got.q1 == want.q1) << "quorvel1.ini differs";
        EXPECT_TRUE(got.q2 == want.q2) << "quorvel2.ini differs";
        EXPECT_TRUE(got.q3 == want.q3) << "quorvel3.ini differs";
        EXPECT_EQ(got.list1, want.list1);
        EXPECT_EQ(got.list2, want.list2);
        EXPECT_EQ(got.itemIndex, want.itemIndex);
        EXPECT_EQ(got.levelCount, want.levelCount);
        EXPECT_EQ(got.dirPrefix, want.dirPrefix);
        EXPECT_EQ(got.foundName, want.foundName);
        EXPECT_EQ(got.currentEntry, want.currentEntry);
    }

    fs::path file(int n) {
        return tree / "r" / "run" / ("quorvel" + std::to_string(n) + ".ini");
    }
    std::string readIf(int n) {
        return fs::exists(file(n)) ? readFile(file(n)) : "<absent>";
    }
    bool listed(const Outcome& o, const std::string& part) {
        for (const Text& e : o.list1)
            if (e.find(part) != Text::npos) return true;
        return false;
    }

    TempDir tree;
    Text root, runDir, longest;
};

const Pass kPasses[] = {
    {"snapshot 1, deep, times", true, EntryForm::FullPath, true, true},
    {"snapshot 2, deep, times", true, EntryForm::FullPath, true, false},
    {"pass A, deep, relative", true, EntryForm::RelativePath, false, true},
    {"pass B, flat, bare names", false, EntryForm::BareName, false, false},
    {"snapshot 1, flat, times", false, EntryForm::FullPath, true, true},
};

}  // namespace

TEST_F(SnapshotStreamTest, PassGivesTheItemByItemFiles) {
    // Listers on the walk's thread (one core, or no thread to be had), one, and several that
    // finish their runs of folders out of order; with the read-ahead the workers set, and
    // without it.
    const Way ways[] = {{0, true}, {1, true}, {4, true}, {4, true}, {0, false}, {4, false}};
    for (const Pass& p : kPasses) {
        SCOPED_TRACE(p.name);
        const Outcome plain = itemByItem(p);
        ASSERT_TRUE(plain.ok);
        ASSERT_GE(plain.list1.size(), p.deep ? 6000u : 30u);
        // Every file read is counted once, however many threads list the folders.
        EXPECT_EQ(plain.counted, plain.list1.size());
        // The fixture's cases are in the reference, so the comparisons below cover them.
        EXPECT_TRUE(listed(plain, "stranger.txt") == p.deep);
        EXPECT_FALSE(listed(plain, "quorvel"));
        EXPECT_FALSE(listed(plain, "hidden.txt"));
#ifndef _WIN32
        EXPECT_TRUE(listed(plain, "\r\n"));
        EXPECT_TRUE(listed(plain, "dangling"));
        if (p.deep) {
            EXPECT_TRUE(listed(plain, p.form == EntryForm::FullPath ? longest : Text("end.txt")));
        }
#endif
        for (const Way& w : ways) {
            SCOPED_TRACE(testing::Message() << w.listers << " listers, read-ahead " << w.readAhead);
            expectSame(streamed(p, w), plain);
        }
        // What the comparisons read is what the disk holds: the entries (the index file lists
        // no more), then the folder that may not be read, named as its entries would be.
        const Text file = p.snapshot1 ? snapshot1Path() : snapshot2Path();
        std::vector<Text> unread;
#ifndef _WIN32
        if (p.deep) unread.push_back(p.form == EntryForm::FullPath ? root + "/locked" : "locked");
#endif
        const runtime::TextArray records = runtime::profileSectionsWith(file, unreadKey());
        std::vector<Text> recorded;
        for (std::size_t i = 0; i < records.size(); ++i)
            recorded.emplace_back(records.view(i));
        EXPECT_EQ(recorded, unread);
        runtime::TextArray held = runtime::profileSections(p.snapshot1 ? indexPath() : file);
        ASSERT_EQ(held.size(), plain.list1.size() + (p.snapshot1 ? 0 : unread.size()));
        EXPECT_EQ(held.at(plain.list1.size() - 1), plain.list1.back());
    }
}

// A pass over an empty folder leaves its files empty, also when earlier ones stood there.
TEST_F(SnapshotStreamTest, EmptyPassLeavesEmptyFiles) {
    const Pass p{"snapshot 1, deep, times", true, EntryForm::FullPath, true, true};
    const Way w{1, true};
    ASSERT_TRUE(streamed(p, w).ok);
    ASSERT_TRUE(fs::exists(file(1)));
    // The run folder stays (it holds the files); nothing else of the tree does.
    for (const fs::directory_entry& e : fs::directory_iterator(tree / "r"))
        if (e.path().filename() != "run") fs::remove_all(e.path());
    fs::remove(tree / "r" / "run" / "stranger.txt");
    const Outcome o = streamed(p, w);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.q1, "");
    EXPECT_EQ(o.q3, "");
    EXPECT_TRUE(o.list1.empty());
    EXPECT_EQ(runtime::profileSections(snapshot1Path()).size(), 0u);
}

// A stream that the walk did not feed lists work list 2's folders itself when the files are
// collected: the same files, lists and fields.
TEST_F(SnapshotStreamTest, StreamThatMissedTheWalkListsWorkListTwo) {
    const Pass p{"snapshot 1, deep, times", true, EntryForm::FullPath, true, true};
    const Outcome plain = itemByItem(p);
    for (unsigned listers : {0u, 4u}) {
        SCOPED_TRACE(listers);
        expectSame(streamed(p, Way{listers, true}, true), plain);
    }
}

#ifndef _WIN32
// The pass behind a file system that waits in every call, as a network share does
// (bench/slowfs.c through FUSE): its read-ahead then keeps many more reads in flight than
// there are cores, and the files must be the same for it.
class SlowFileSystemStreamTest : public SnapshotStreamTest {
protected:
    void SetUp() override {
        const fs::path src = tree / "src";
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 10; ++b)
                for (int f = 0; f < 8; ++f) {
                    const fs::path p = src / ("d" + std::to_string(a)) /
                                       u8path("层" + std::to_string(b)) /
                                       u8path((f % 3 ? "f" : "文件") + std::to_string(f));
                    writeFile(p);
                    setMtime(p, 1500000000 + a * 1000 + b * 50 + f, f * 7 * kTimeStep);
                }
        fs::create_directories(src / "empty");
        fs::create_directories(tree / "r" / "run");
        runDir = textOf(tree / "r" / "run");
        mount = tree / "mnt";
        fs::create_directories(mount);
#ifndef TOBRIK_SLOWFS
        GTEST_SKIP() << "tobrik_slowfs was not built (libfuse3-dev missing)";
#else
        // Mounting a FUSE file system needs the device and, here, root (no fusermount3 setuid
        // helper is relied on).
        if (::geteuid() != 0) GTEST_SKIP() << "mounting the FUSE file system needs root";
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
        const std::string srcArg = src.string(), mountArg = mount.string();
        const char* argv[] = {TOBRIK_SLOWFS, srcArg.c_str(), mountArg.c_str(), "300", nullptr};
        ASSERT_EQ(::posix_spawn(&server, TOBRIK_SLOWFS, nullptr, nullptr,
                                const_cast<char* const*>(argv), environ),
                  0);
        for (int tries = 0; tries < 100 && !mounted(); ++tries) {
            if (::waitpid(server, nullptr, WNOHANG) == server) {
                server = -1;
                GTEST_SKIP() << "the FUSE mount failed (see tobrik_slowfs's output above)";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!mounted()) GTEST_SKIP() << "the FUSE mount did not come up within 5 s";
        root = textOf(mount);
#endif
    }
    void TearDown() override {
        if (mounted()) ::umount2(mount.c_str(), MNT_DETACH);
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        SnapshotStreamTest::TearDown();
    }
    bool mounted() const {
        struct statfs st {};
        constexpr long kFuseMagic = 0x65735546;
        return ::statfs(mount.c_str(), &st) == 0 && st.f_type == kFuseMagic;
    }

    fs::path mount;
    pid_t server = -1;
};

TEST_F(SlowFileSystemStreamTest, PassGivesTheItemByItemFiles) {
    for (const Pass& p : kPasses) {
        if (!p.deep) continue;
        SCOPED_TRACE(p.name);
        const Outcome plain = itemByItem(p);
        ASSERT_TRUE(plain.ok);
        // Every file of the tree, read through the mount.
        ASSERT_EQ(plain.list1.size(), 480u);
        EXPECT_TRUE(listed(plain, gb("层9")));
        EXPECT_TRUE(listed(plain, gb("文件6")));
        expectSame(streamed(p, Way{4, true}), plain);
    }
}
#endif

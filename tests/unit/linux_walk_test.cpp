// Walks over what a whole Linux drive holds: folders that go away while they are read (a
// process's folder in /proc), errors the kernel gives part way through a listing, and mounts
// of the kernel's own file systems, which a walk below its root does not enter.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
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

// ---- errors fed into a listing ----

std::string gFaultFolder;  // UTF-8, as opened: ends in "/"
int gFaultRead = 0;
int gFaultError = 0;

int feedError(const std::string& folder, int read) {
    return folder == gFaultFolder && read == gFaultRead ? gFaultError : 0;
}

struct FaultFed {
    FaultFed() { runtime::setListingFault(feedError); }
    ~FaultFed() { runtime::setListingFault(nullptr); }
};

std::vector<std::string> filesOf(runtime::Finder& f, const Text& dir) {
    std::vector<std::string> out;
    for (Text n = f.first(dir + "*.*", runtime::kFileAttribute); !n.empty();
         n = f.next(runtime::kFileAttribute))
        out.push_back(n);
    return out;
}

}  // namespace

// What each error tells of a folder. Gone (it went away, it is no folder now): what was read
// is kept. Unread (it may not be read, a stale handle, a disk error): no names, and the finder
// names it among the unread folders. Failed (the machine's or the network's failure): no names,
// and the pass fails, naming the folder and why. Whether at the open or part way. The root of
// a bounded walk fails on any error: a snapshot of it would hold nothing true.
TEST(LinuxListing, ErrorsThatEndAFolderLeaveItUnreadOrFailIt) {
    TempDir dir;
    // Long names, so that the entries take several reads of the system's buffer.
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "%05d-a-name-long-enough-to-fill-the-entries-buffer", i);
        writeFile(dir / "big" / name);
    }
    const Text folder = dir.text() + "/big/";
    gFaultFolder = folder;  // ASCII: the same bytes in UTF-8
    enum class Outcome { Gone, Unread, Failed };
    using runtime::FolderError;
    struct Row {
        int error;
        Outcome outcome;
        FolderError reason;  // also what the root fails with
    } rows[] = {
        {ENOENT, Outcome::Gone, FolderError::Missing},
        {EINVAL, Outcome::Gone, FolderError::Missing},
        {ENOTDIR, Outcome::Gone, FolderError::NotFolder},
        {ELOOP, Outcome::Gone, FolderError::NotFolder},
        {EACCES, Outcome::Unread, FolderError::Denied},
        {EPERM, Outcome::Unread, FolderError::Denied},
        {ESTALE, Outcome::Unread, FolderError::Device},
        {EIO, Outcome::Unread, FolderError::Device},
        {ENAMETOOLONG, Outcome::Failed, FolderError::PathTooLong},
        {EMFILE, Outcome::Failed, FolderError::TooManyOpen},
        {ENFILE, Outcome::Failed, FolderError::TooManyOpen},
        {ENOMEM, Outcome::Failed, FolderError::NoMemory},
        {ENOTCONN, Outcome::Failed, FolderError::Network},
    };
    FaultFed fed;
    for (const Row& r : rows) {
        for (const bool root : {false, true}) {
            for (int read : {0, 1, 2}) {
                SCOPED_TRACE(std::string(std::strerror(r.error)) + " at read " +
                             std::to_string(read) + (root ? " of the root" : ""));
                gFaultError = r.error;
                gFaultRead = read;
                runtime::Finder f;
                if (root) f.setBounds(folder, dir.text(), {});
                const std::vector<std::string> names = filesOf(f, folder);
                const bool fails = root || r.outcome == Outcome::Failed;
                EXPECT_EQ(f.failed(), fails);
                EXPECT_EQ(f.failure().folder, fails ? folder : Text());
                EXPECT_EQ(f.failure().reason, fails ? r.reason : FolderError::None);
                const bool unread = !root && r.outcome == Outcome::Unread;
                EXPECT_EQ(f.unread(), unread ? std::vector<Text>{folder} : std::vector<Text>{});
                if (read < 2 || r.outcome != Outcome::Gone || root) {
                    EXPECT_TRUE(names.empty());
                } else {
                    // What the first read gave is kept, in order, and nothing else.
                    EXPECT_GT(names.size(), 100u);
                    EXPECT_LT(names.size(), static_cast<std::size_t>(count));
                }
            }
        }
    }
    gFaultError = 0;
    runtime::Finder f;
    EXPECT_EQ(filesOf(f, folder).size(), static_cast<std::size_t>(count));
    EXPECT_FALSE(f.failed());
    EXPECT_TRUE(f.unread().empty());
}

namespace {

// A process that waits for its end. Once ended it stays a zombie until reaped: its folder in
// /proc is still there, but much of it no longer lists (net gives EINVAL each time).
struct Child {
    Child() {
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            char c;
            ::close(fds[1]);
            (void)!::read(fds[0], &c, 1);
            ::_exit(0);
        }
        ::close(fds[0]);
    }
    ~Child() { reap(); }
    void end() {
        if (pid <= 0 || ended) return;
        ::kill(pid, SIGKILL);
        siginfo_t info;
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        ended = true;
    }
    void reap() {
        if (pid <= 0) return;
        end();
        ::waitpid(pid, nullptr, 0);
        ::close(fds[1]);
        pid = -1;
    }
    int fds[2] = {-1, -1};
    pid_t pid = -1;
    bool ended = false;
};

Child* gChild = nullptr;
std::string gEndAt;  // the folder whose first read finds the process gone

int endChildAt(const std::string& folder, int read) {
    if (gChild && read == 1 && folder == gEndAt) gChild->end();
    return 0;
}

Text gRoot;
Text rootText() {
    return gRoot;
}

class LinuxWalk : public ::testing::Test {
protected:
    void SetUp() override {
        workState = WorkState{};
        workState.runDir = runDir.text();
        workState.snapshotFile = snapshot1Path();
        列表框1.clear();
        列表框2.clear();
    }
    // A deep walk of full paths as a snapshot pass makes it, bounded as the passes bound it,
    // on this thread; read ahead on threads when `streamed`.
    bool deepWalk(const Text& root, bool streamed) {
        gRoot = root;
        formRootPrefix(root);
        列表框1.clear();
        列表框2.clear();
        runtime::Finder finder;
        if (streamed) finder.setReadAhead(true, true);
        boundWalk(finder);
        SnapshotStream stream(finder, EntryForm::FullPath, true);
        walkDirectories(finder, rootText, &stream);
        collectFilesDeep(stream);
        const bool failed = finder.failed() || stream.failed();
        stream.abandon();
        return !failed;
    }
    static std::vector<std::string> list(const runtime::ListControl& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.count(); ++i)
            out.push_back(l.item(i));
        return out;
    }
    TempDir runDir;
};

}  // namespace

// A process that ends while its folder is walked, or before: the folders that went away give
// what was read of them, and the walk is whole (not failed). A root that is gone before the
// walk fails it: there is nothing to take a snapshot of.
TEST_F(LinuxWalk, ProcessFolderThatGoesAwayDuringTheWalk) {
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "read ahead" : "no read-ahead");
        Child child;
        ASSERT_GT(child.pid, 0);
        const std::string proc = "/proc/" + std::to_string(child.pid);
        gChild = &child;
        gEndAt = proc + "/net/";
        runtime::setListingFault(endChildAt);
        const bool whole = deepWalk(proc, streamed);
        runtime::setListingFault(nullptr);
        gChild = nullptr;
        EXPECT_TRUE(child.ended) << "the walk never listed " << gEndAt;
        EXPECT_TRUE(whole);
        EXPECT_GT(列表框1.count(), 0) << "what was read before stays";
    }
    for (bool reaped : {false, true}) {
        SCOPED_TRACE(reaped ? "gone before the walk" : "ended before the walk");
        Child child;
        const std::string proc = "/proc/" + std::to_string(child.pid);
        if (reaped)
            child.reap();
        else
            child.end();
        EXPECT_EQ(deepWalk(proc, true), !reaped);
        if (reaped) {
            EXPECT_EQ(列表框1.count(), 0);
            EXPECT_EQ(list(列表框2), std::vector<std::string>{proc});
        }
    }
}

namespace {

// Runs `body` on a thread of its own in a private mount namespace, where the test may mount
// what it likes; the threads that the walk starts from there share it. False when this
// machine does not let us (not root, or no namespaces).
bool inPrivateMounts(const std::function<void()>& body, std::string& why) {
    bool ran = false;
    std::thread t([&] {
        if (::unshare(CLONE_NEWNS) != 0) {
            why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("making the mounts private: ") + std::strerror(errno);
            return;
        }
        ran = true;
        body();
    });
    t.join();
    return ran;
}

bool mountHere(const char* type, const fs::path& at, std::string& why) {
    fs::create_directories(at);
    if (::mount(type, at.c_str(), type, 0, nullptr) == 0) return true;
    why = std::string("mount -t ") + type + ": " + std::strerror(errno);
    return false;
}

}  // namespace

// Below its root a walk does not enter a mount of a kernel file system (proc, devtmpfs, sysfs
// ...), told by the mount's type and not by its name: a tmpfs, though devtmpfs looks like one
// to statfs, is walked like any real file system. Chosen as the root, a kernel file system is
// walked, its own folders included, but not the kernel file systems mounted below it.
TEST_F(LinuxWalk, KernelFileSystemsBelowTheRootAreNotEntered) {
    TempDir tree;
    const fs::path r = tree / "r";
    writeFile(r / "a/file");
    writeFile(r / "zz/last");
    std::string why;
    bool mounted = false;
    std::vector<std::string> plain, streamed, plainFolders, streamedFolders, procRoot;
    bool plainWhole = false, streamedWhole = false, procWhole = false;
    const bool ran = inPrivateMounts(
        [&] {
            // A tmpfs mounted in the tree, with files; proc and devtmpfs beside it.
            mounted = mountHere("tmpfs", r / "m/tmp", why) && mountHere("proc", r / "proc", why) &&
                      mountHere("devtmpfs", r / "m/dev", why);
            if (!mounted) return;
            writeFile(r / "m/tmp/t1");
            writeFile(r / "m/tmp/sub/t2");
            plainWhole = deepWalk(textOf(r), false);
            plain = list(列表框1);
            plainFolders = list(列表框2);
            streamedWhole = deepWalk(textOf(r), true);
            streamed = list(列表框1);
            streamedFolders = list(列表框2);
            // The proc mount as the root; sysfs mounted inside it is not entered.
            const fs::path fsDir = r / "proc/sys/fs";
            if (!mountHere("sysfs", fsDir / "binfmt_misc", why)) {
                mounted = false;
                return;
            }
            procWhole = deepWalk(textOf(fsDir), true);
            procRoot = list(列表框1);
        },
        why);
    if (!ran || !mounted) GTEST_SKIP() << "mounting is not permitted here: " << why;

    const std::string p = textOf(r);
    const std::vector<std::string> files{p + "/a/file", p + "/zz/last", p + "/m/tmp/t1",
                                         p + "/m/tmp/sub/t2"};
    EXPECT_TRUE(plainWhole);
    EXPECT_TRUE(streamedWhole);
    EXPECT_EQ(plain, files);
    EXPECT_EQ(streamed, files);
    // The mounts themselves are folders of the walk, with nothing in them.
    const std::vector<std::string> folders{p + "/a",     p + "/m",     p + "/proc",      p + "/zz",
                                           p + "/m/dev", p + "/m/tmp", p + "/m/tmp/sub", p};
    EXPECT_EQ(plainFolders, folders);
    EXPECT_EQ(streamedFolders, folders);

    EXPECT_TRUE(procWhole);
    const std::string fsRoot = p + "/proc/sys/fs/";
    auto has = [&](const std::string& rel) {
        return std::find(procRoot.begin(), procRoot.end(), fsRoot + rel) != procRoot.end();
    };
    EXPECT_TRUE(has("file-max"));                  // the root's own files
    EXPECT_TRUE(has("inotify/max_user_watches"));  // and its folders on the same file system
    for (const std::string& e : procRoot)
        EXPECT_NE(e.rfind(fsRoot + "binfmt_misc/", 0), 0u) << e;
}

// Files the program owns (the snapshot files through the profile layer, the skin through
// writeBytes) in a folder where others can plant things: written whole through a temporary
// file and a rename, never through a link, never blocking, and read the same careful way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "runtime/files.h"
#include "runtime/profile/profile.h"
#include "runtime/profile/profile_cache.h"
#include "runtime/skin.h"
#include "runtime/snapshot_folder.h"
#include "runtime/system/file_io.h"
#include "runtime/system/file_steps.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

constexpr int kChildMs = 5000;  // a guard against a hang, never a measurement

// The two ways the program writes a file it owns.
struct Writer {
    const char* name;
    std::function<bool(const runtime::Text& path, const std::string& bytes)> write;
    // What the file holds afterwards.
    std::function<std::string(const std::string& bytes)> onDisk;
    // A failed write takes the old file away too (the profile layer: what is held in memory no
    // longer matches it), else the old file stays as it was.
    bool failureRemovesTheFile;
};

const Writer kWriters[] = {
    {"writeBytes",
     [](const runtime::Text& path, const std::string& bytes) {
         return runtime::writeBytes(path, bytes.data(), bytes.size());
     },
     [](const std::string& bytes) { return bytes; }, false},
    {"profileFlush",
     [](const runtime::Text& path, const std::string& bytes) {
         runtime::profileWrite(path, "s", "k", bytes);
         const bool ok = runtime::profileFlush(path);
         runtime::profileForget(path);
         return ok;
     },
     [](const std::string& bytes) { return "[s]\r\nk=" + bytes + "\r\n"; }, true},
};

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool isFifo(const fs::path& p) {
    return fs::is_fifo(fs::symlink_status(p));
}

class OwnedFiles : public ::testing::Test {
protected:
    void SetUp() override { runtime::profileForgetAll(); }
    void TearDown() override { runtime::profileForgetAll(); }
};

}  // namespace

// Whatever a link at the name points to stays as it was; the name becomes the new file.
TEST_F(OwnedFiles, LinkOrHardLinkAtTheNameIsReplacedNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& name, const fs::path& victim)> plant;
        bool victimExists;  // the victim is a file before and after
    };
    const Case cases[] = {
        {"link to a file", [](const fs::path& n, const fs::path& v) { fs::create_symlink(v, n); },
         true},
        {"link to a file not yet there",
         [](const fs::path& n, const fs::path& v) { fs::create_symlink(v, n); }, false},
        {"relative link",
         [](const fs::path& n, const fs::path& v) {
             fs::create_symlink(fs::path("..") / v.parent_path().filename() / v.filename(), n);
         },
         true},
        {"hard link", [](const fs::path& n, const fs::path& v) { fs::create_hard_link(v, n); },
         true},
        {"link to a folder",
         [](const fs::path& n, const fs::path& v) {
             fs::create_directory_symlink(v.parent_path(), n);
         },
         true},
    };
    for (const Writer& w : kWriters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            TempDir run, elsewhere;
            const fs::path name = run / "quorvel1.ini", victim = elsewhere / "precious.txt";
            if (c.victimExists) writeFile(victim, "precious");
            c.plant(name, victim);

            ASSERT_TRUE(w.write(gb(name.string()), "new"));

            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
            EXPECT_EQ(readFile(name), w.onDisk("new"));
            if (c.victimExists)
                EXPECT_EQ(readFile(victim), "precious");
            else
                EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
            EXPECT_EQ(namesIn(elsewhere.path()).size(), c.victimExists ? 1u : 0u);
            EXPECT_EQ(namesIn(run.path()), std::vector<std::string>{"quorvel1.ini"})
                << "a temporary file was left";
        }
    }
}

// What the program could not have made is never replaced, and a FIFO never stops the write.
TEST_F(OwnedFiles, FolderFifoOrDeviceAtTheNameFailsTheWriteAndStays) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& run)> plant;  // the name to write
        std::function<bool(const fs::path&)> unchanged;
    };
    const Case cases[] = {
        {"folder",
         [](const fs::path& run) {
             fs::create_directory(run / "quorvel1.ini");
             return run / "quorvel1.ini";
         },
         [](const fs::path& p) { return fs::is_directory(fs::symlink_status(p)); }},
        {"FIFO",
         [](const fs::path& run) {
             mkfifo((run / "quorvel1.ini").c_str(), 0644);
             return run / "quorvel1.ini";
         },
         isFifo},
        // /dev is writable for root: a rename there would swap the device for a plain file.
        {"device", [](const fs::path&) { return fs::path("/dev/full"); },
         [](const fs::path& p) { return fs::is_character_file(fs::symlink_status(p)); }},
    };
    for (const Writer& w : kWriters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            TempDir run;
            const fs::path name = c.plant(run.path());
            const auto before = namesIn(name.parent_path());
            const int rc =
                runInChild(kChildMs, [&] { return w.write(gb(name.string()), "new") ? 1 : 0; });
            EXPECT_EQ(rc, 0) << (rc == kHung ? "the write blocked" : "the write succeeded");
            EXPECT_TRUE(c.unchanged(name));
            EXPECT_EQ(namesIn(name.parent_path()), before) << "a temporary file was left";
        }
    }
}

// What stands at the name is looked at again just before the rename: something planted there
// after the temporary file was made is treated as if it had stood there from the start.
TEST_F(OwnedFiles, ThingPlantedAtTheNameWhileTheFileIsWrittenIsNeverReplaced) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& name, const fs::path& victim)> plant;
        bool written;  // the write succeeds, the name then holds the new file
        std::function<bool(const fs::path&)> standsThere;
    };
    const auto plainFile = [](const fs::path& p) {
        return fs::is_regular_file(fs::symlink_status(p));
    };
    const Case cases[] = {
        {"FIFO", [](const fs::path& n, const fs::path&) { mkfifo(n.c_str(), 0644); }, false,
         isFifo},
        {"folder", [](const fs::path& n, const fs::path&) { fs::create_directory(n); }, false,
         [](const fs::path& p) { return fs::is_directory(fs::symlink_status(p)); }},
        // A link is replaced, as at the start of the write; what it points to stays as it was.
        {"link to a file", [](const fs::path& n, const fs::path& v) { fs::create_symlink(v, n); },
         true, plainFile},
        {"plain file", [](const fs::path& n, const fs::path&) { writeFile(n, "planted"); }, true,
         plainFile},
    };
    for (const Writer& w : kWriters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            TempDir run, elsewhere;
            const fs::path name = run / "quorvel1.ini", victim = elsewhere / "precious.txt";
            writeFile(victim, "precious");
            const runtime::Text file = gb(name.string());
            const runtime::FileStepWatcher plantOnCreate = [&](runtime::FileStep step,
                                                               const runtime::Text& path) {
                if (step == runtime::FileStep::Created && path == file) c.plant(name, victim);
                return true;
            };
            runtime::setFileStepWatcher(&plantOnCreate);
            const int rc = runInChild(kChildMs, [&] { return w.write(file, "new") ? 1 : 0; });
            runtime::setFileStepWatcher(nullptr);

            EXPECT_EQ(rc, c.written ? 1 : 0) << (rc == kHung ? "the write blocked" : "");
            EXPECT_TRUE(c.standsThere(name));
            if (c.written) {
                EXPECT_EQ(readFile(name), w.onDisk("new"));
            }
            EXPECT_EQ(readFile(victim), "precious");
            EXPECT_EQ(namesIn(run.path()), std::vector<std::string>{"quorvel1.ini"})
                << "a temporary file was left";
        }
    }
}

// A run killed in the middle of a write (here by the file-size signal, as deterministic as a
// kill can be) leaves the file under the final name as it was: the next start finds it whole.
TEST_F(OwnedFiles, WriteKilledHalfWayLeavesTheOldFileWhole) {
    const std::string big(1 << 20, 'n');
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        TempDir run;
        const fs::path name = run / "quorvel1.ini";
        writeFile(name, "old and whole");
        const int rc = runInChild(kChildMs, [&] {
            FileSizeLimit limit(64 * 1024, true);
            w.write(gb(name.string()), big);
            return 0;  // not reached: the write past the limit ends the process
        });
        EXPECT_EQ(rc, 128 + SIGXFSZ);
        EXPECT_EQ(readFile(name), "old and whole");
    }
}

// A write that fails on a full disk, at its first write or only at its last one, leaves no
// temporary file, and no new file under the name.
TEST_F(OwnedFiles, FailedWriteLeavesNothingBehind) {
    for (const Writer& w : kWriters) {
        for (std::size_t size : {std::size_t{1}, std::size_t{3} << 20}) {
            SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(size) + " bytes");
            TempDir run;
            const fs::path name = run / "pf.skn";
            writeFile(name, "old");
            bool ok;
            {
                FileSizeLimit full(0);
                ok = w.write(gb(name.string()), std::string(size, 'v'));
            }
            EXPECT_FALSE(ok);
            if (w.failureRemovesTheFile) {
                EXPECT_TRUE(namesIn(run.path()).empty()) << "a file was left";
            } else {
                EXPECT_EQ(namesIn(run.path()), std::vector<std::string>{"pf.skn"})
                    << "a temporary file was left";
                EXPECT_EQ(readFile(name), "old");
            }
        }
    }
}

// What is read as the program's own file is a plain file at the name itself: not a link's
// target, and never a FIFO, whose open would wait for a writer.
TEST_F(OwnedFiles, ReadNeverFollowsALinkNorBlocks) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& name, const fs::path& real)> plant;
    };
    const Case cases[] = {
        {"link", [](const fs::path& n, const fs::path& r) { fs::create_symlink(r, n); }},
        {"FIFO", [](const fs::path& n, const fs::path&) { mkfifo(n.c_str(), 0644); }},
        {"link to a device",
         [](const fs::path& n, const fs::path&) { fs::create_symlink("/dev/zero", n); }},
        {"folder", [](const fs::path& n, const fs::path&) { fs::create_directory(n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir run, elsewhere;
        const fs::path real = elsewhere / "real.ini", name = run / "quorvel1.ini";
        writeFile(real, "[s]\r\nTobrik=quorvel1314\r\n/* @skin-colour: #123456; */\r\n");
        c.plant(name, real);
        const runtime::Text file = gb(name.string());
        const int rc = runInChild(kChildMs, [&] {
            int seen = 0;
            if (runtime::profileRead(file, "s", "Tobrik") != "") seen |= 1;
            if (runtime::profileSectionCount(file) != 0) seen |= 2;
            if (runtime::ownFileExists(file)) seen |= 4;
            if (runtime::loadSkin(file)) seen |= 8;
            return seen;
        });
        EXPECT_EQ(rc, 0) << (rc == kHung ? "a read blocked" : "read through the planted name");
    }
}

// The close deletes the snapshot files while a worker may be writing one of them under the
// profile lock: the deletion never waits for it, and still takes effect.
TEST_F(OwnedFiles, DeletingNeverWaitsForTheProfileLock) {
    TempDir run;
    const runtime::Text file = gb((run / "quorvel1.ini").string());
    runtime::profileWrite(file, "s", "k", "v");
    ASSERT_TRUE(runtime::profileFlush(file));
    const int rc = runInChild(kChildMs, [&] {
        std::atomic<bool> held{false}, release{false};
        std::thread worker([&] {
            auto lock = runtime::lockProfiles();  // as a flush holds it across its writes
            held = true;
            while (!release)
                std::this_thread::yield();
        });
        while (!held)
            std::this_thread::yield();
        const bool deleted = runtime::profileDelete(file);
        const bool gone = !runtime::ownFileExists(file);
        release = true;
        worker.join();
        // Once the lock is free, the held copy is gone too.
        const bool forgotten = runtime::profileRead(file, "s", "k").empty();
        return deleted && gone && forgotten ? 0 : 1;
    });
    EXPECT_EQ(rc, 0) << (rc == kHung ? "the deletion waited for the lock" : "not deleted");
}

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// The program's own folder is checked once and held: renamed away after the start and a link
// to somebody else's folder put in its place, every owned file still goes to, is read from and
// is removed from the folder that was checked; the other folder gets nothing. The files are
// the user's alone.
TEST_F(OwnedFiles, HeldFolderIsUsedAsItWasCheckedWhateverIsPutInItsPlace) {
    TempDir base;
    const fs::path own = base / "tobrik-compare", moved = base / "moved", theirs = base / "theirs";
    fs::create_directory(own);
    fs::create_directory(theirs);
    ASSERT_TRUE(runtime::holdOwnFolder(textOf(own)));
    const runtime::Text q1 = textOf(own / "quorvel1.ini");
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        fs::rename(own, moved);
        fs::create_directory_symlink(theirs, own);
        ASSERT_TRUE(w.write(q1, "list"));
        EXPECT_TRUE(fs::is_empty(theirs));
        EXPECT_EQ(readFile(moved / "quorvel1.ini"), w.onDisk("list"));
        EXPECT_EQ(modeOf(moved / "quorvel1.ini"), 0600u);
        EXPECT_TRUE(runtime::ownFileExists(q1));
        std::string read;
        EXPECT_TRUE(runtime::readFileChunks(q1, [&](std::string_view c) { read.append(c); }));
        EXPECT_EQ(read, w.onDisk("list"));
        runtime::profileForget(q1);
        EXPECT_TRUE(runtime::profileDelete(q1));
        EXPECT_FALSE(fs::exists(moved / "quorvel1.ini"));
        // What a copy that died left is swept from the held folder too, not from the other.
        writeFile(moved / "quorvel2.ini");
        writeFile(theirs / "quorvel2.ini");
        runtime::removeLeftovers({textOf(own), {"quorvel2.ini"}, {}});
        EXPECT_FALSE(fs::exists(moved / "quorvel2.ini"));
        EXPECT_TRUE(fs::exists(theirs / "quorvel2.ini"));
        fs::remove(theirs / "quorvel2.ini");
        fs::remove(own);
        fs::rename(moved, own);
    }
    // A file of another folder is reached by its path, as before.
    const runtime::Text elsewhere = textOf(theirs / "x.ini");
    EXPECT_TRUE(runtime::writeBytes(elsewhere, "x", 1));
    EXPECT_EQ(readFile(theirs / "x.ini"), "x");
    runtime::holdOwnFolder(textOf(base / "missing"));  // nothing held from here on
}

// A folder that is not the user's is not held, whoever runs: root is refused too.
TEST_F(OwnedFiles, FolderOfAnotherUserIsNotHeld) {
    TempDir base;
    const fs::path f = base / "f";
    fs::create_directory(f);
    EXPECT_TRUE(runtime::holdOwnFolder(textOf(f)));
    EXPECT_FALSE(runtime::holdOwnFolder(textOf(base / "missing")));
    EXPECT_FALSE(runtime::holdOwnFolder(textOf(f / "../f/nofile.txt")));
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(runtime::holdOwnFolder(textOf(f)));
    // Nothing stays held: its files are reached by their paths.
    EXPECT_TRUE(runtime::writeBytes(textOf(f / "x"), "x", 1));
    EXPECT_EQ(readFile(f / "x"), "x");
}

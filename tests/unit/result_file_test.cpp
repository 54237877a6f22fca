// The result file: written where the user said, through a link if there is one, but never a
// FIFO, a device or one of the program's own snapshot files, and never left half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "runtime/files.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

constexpr int kChildMs = 5000;  // a guard against a hang, never a measurement

int openResult(const runtime::Text& path, std::span<const runtime::Text> keepOff = {}) {
    return runtime::openForWriting(path, runtime::kOpenForOutput, runtime::kShareDenyWrite,
                                   keepOff);
}

}  // namespace

TEST(ResultFile, OpenNeverBlocksAndTakesOnlyAPlainFile) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> plant;
    };
    int reader = -1;
    const Case cases[] = {
        {"FIFO",
         [](const fs::path& d) {
             mkfifo((d / "r.txt").c_str(), 0644);
             return d / "r.txt";
         }},
        // With a reader the open does not block, but the lines would go to another program.
        {"FIFO with a reader",
         [&reader](const fs::path& d) {
             mkfifo((d / "r.txt").c_str(), 0644);
             reader = ::open((d / "r.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             return d / "r.txt";
         }},
        {"link to a FIFO",
         [](const fs::path& d) {
             mkfifo((d / "fifo").c_str(), 0644);
             fs::create_symlink(d / "fifo", d / "r.txt");
             return d / "r.txt";
         }},
        {"device", [](const fs::path&) { return fs::path("/dev/null"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path p = c.plant(dir.path());
        const int rc = runInChild(kChildMs, [&] { return openResult(gb(p.string())) > 0 ? 1 : 0; });
        EXPECT_EQ(rc, 0) << (rc == kHung ? "the open blocked" : "the open took it");
        EXPECT_FALSE(fs::is_regular_file(p));
        if (reader >= 0) ::close(reader), reader = -1;
    }
}

// Written over a snapshot file, the result would be read by the comparison that writes it and
// compared against by the next one.
TEST(ResultFile, NeverOneOfTheProgramsOwnFiles) {
    TempDir run, elsewhere;
    const runtime::Text own[] = {gb((run / "quorvel1.ini").string()),
                                 gb((run / "quorvel2.ini").string()),
                                 gb((run / "quorvel3.ini").string())};
    writeFile(run / "quorvel1.ini", "snapshot 1");
    writeFile(run / "quorvel2.ini", "snapshot 2");
    fs::create_symlink(run / "quorvel1.ini", elsewhere / "link-to-1");
    fs::create_hard_link(run / "quorvel2.ini", elsewhere / "hard-link-to-2");
    struct Case {
        const char* name;
        fs::path result;
    };
    const Case cases[] = {
        {"the same text", run / "quorvel1.ini"},
        {"another spelling", run.path() / "." / "quorvel2.ini"},
        {"doubled separator", fs::path(run.path().string() + "//quorvel1.ini")},
        {"a link to it", elsewhere / "link-to-1"},
        {"a hard link to it", elsewhere / "hard-link-to-2"},
        // No quorvel3.ini yet: the name is still the program's.
        {"one that does not exist yet", run.path() / "." / "quorvel3.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openResult(gb(c.result.string()), own), 0);
        EXPECT_EQ(readFile(run / "quorvel1.ini"), "snapshot 1");
        EXPECT_EQ(readFile(run / "quorvel2.ini"), "snapshot 2");
        EXPECT_FALSE(fs::exists(run / "quorvel3.ini")) << "the refused open left a file";
    }
    const int no = openResult(gb((elsewhere / "result.txt").string()), own);
    ASSERT_GT(no, 0) << "any other file is written";
    EXPECT_TRUE(runtime::writeLine(no, "line"));
    EXPECT_TRUE(runtime::closeFile(no));
    EXPECT_EQ(readFile(elsewhere / "result.txt"), "line\r\n");
}

// The user named the path, so a link there leads to the file that is written; when the result
// fails, what goes is that written file, and the user's link stays.
TEST(ResultFile, FailedResultRemovesTheWrittenFileAndKeepsTheLinks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
    };
    const Case cases[] = {
        {"a plain path", {}},
        {"a link", {{"r.txt", "target/written.txt"}}},
        {"a link to a link", {{"r.txt", "hop"}, {"hop", "target/written.txt"}}},
        {"a link to a file not yet there", {{"r.txt", "target/written.txt"}}},
    };
    struct Ending {
        const char* name;
        bool fullDisk;
        bool keep;
    };
    const Ending endings[] = {{"full disk", true, true}, {"stopped job", false, false}};
    for (const Case& c : cases) {
        for (const Ending& e : endings) {
            SCOPED_TRACE(std::string(c.name) + ", " + e.name);
            TempDir dir;
            fs::create_directory(dir / "target");
            for (const auto& [name, to] : c.links)
                fs::create_symlink(to, dir / name);
            const fs::path written = c.links.empty() ? dir / "r.txt" : dir / "target/written.txt";
            if (c.name != std::string("a link to a file not yet there"))
                writeFile(written, "an older result");

            const int no = openResult(gb((dir / "r.txt").string()));
            ASSERT_GT(no, 0);
            bool whole;
            {
                FileSizeLimit full(e.fullDisk ? 8192 : 1 << 30);
                for (int i = 0; i < 1000; ++i)
                    runtime::writeLine(no, std::string(100, 'x'));
                whole = runtime::closeOrDiscard(no, e.keep);
            }
            EXPECT_FALSE(whole);
            EXPECT_FALSE(fs::exists(fs::symlink_status(written))) << "half-written file left";
            for (const auto& link : c.links)
                EXPECT_TRUE(fs::is_symlink(dir / link.first)) << link.first << " was removed";
        }
    }
}

TEST(ResultFile, WholeResultThroughALinkIsKept) {
    TempDir dir;
    fs::create_symlink("written.txt", dir / "r.txt");
    const int no = openResult(gb((dir / "r.txt").string()));
    ASSERT_GT(no, 0);
    EXPECT_TRUE(runtime::writeLine(no, "a"));
    EXPECT_TRUE(runtime::closeOrDiscard(no, true));
    EXPECT_TRUE(fs::is_symlink(dir / "r.txt"));
    EXPECT_EQ(readFile(dir / "written.txt"), "a\r\n");
}

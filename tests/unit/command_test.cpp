// The viewer command line on Linux: the desktop's opener gets one argument, the result path from
// the root, whatever the name looks like. A stand-in opener on PATH records what it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/command.h"
#include "runtime/posix/command_posix.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::gb;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

class ViewerCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = fs::current_path();
        const char* path = std::getenv("PATH");
        previousPath_ = path ? path : "";
        // Prints its arguments, one per line, into a file named after the call.
        writeFile(bin / "xdg-open",
                  "#!/bin/sh\nout=\"$OPENER_LOG.tmp\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; "
                  "done >\"$out\"\nmv \"$out\" \"$OPENER_LOG\"\n");
        fs::permissions(bin / "xdg-open", fs::perms(0755));
        setenv("PATH", (bin.string() + ":" + previousPath_).c_str(), 1);
        fs::current_path(work.path());
    }
    void TearDown() override {
        fs::current_path(previousDir_);
        setenv("PATH", previousPath_.c_str(), 1);
        unsetenv("OPENER_LOG");
    }
    // What the opener was given for the command line, or "(none)" when it did not run.
    std::string openerArguments(const runtime::Text& line) {
        const fs::path log = logs.path() / std::to_string(++calls_);
        setenv("OPENER_LOG", log.c_str(), 1);
        runtime::runCommandLine(line);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(log)) {
            if (std::chrono::steady_clock::now() > deadline) return "(none)";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return readFile(log);
    }

    TempDir binDir, work, logs;
    fs::path bin = binDir.path();

private:
    fs::path previousDir_;
    std::string previousPath_;
    int calls_ = 0;
};

TEST_F(ViewerCommandTest, OpenerGetsTheResultPathFromTheRoot) {
    const std::string here = work.path().string() + "/";
    const struct {
        std::string typed;  // UTF-8, after "NOTEPAD "
        std::string given;  // what the opener must get
    } cases[] = {
        {"mailto:x", here + "mailto:x"},      {"https:x", here + "https:x"},
        {"file:x.txt", here + "file:x.txt"},  {"-x.txt", here + "-x.txt"},
        {"a b.txt", here + "a b.txt"},        {"sub/../中文.txt", here + "sub/../中文.txt"},
        {"/tmp/abs:x.txt", "/tmp/abs:x.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openerArguments(runtime::kViewerPrefix + gb(c.typed)), c.given + "\n") << c.typed;
}

// How the desktop's opener ended, asked without waiting: its exit code read as xdg-open means
// it, and no xdg-open at all told apart from one that failed.
TEST_F(ViewerCommandTest, DesktopOpenTellsHowTheOpenerEnded) {
    using runtime::OpenerState;
    const struct {
        std::string script;  // "" for no xdg-open on PATH
        OpenerState state;
        int exitCode;
    } cases[] = {
        {"exit 0", OpenerState::opened, 0},  {"exit 3", OpenerState::noMethod, 3},
        {"exit 4", OpenerState::failed, 4},  {"kill -9 $$", OpenerState::failed, -1},
        {"", OpenerState::notInstalled, -1},
    };
    for (const auto& c : cases) {
        fs::remove(bin / "xdg-open");
        if (!c.script.empty()) {
            writeFile(bin / "xdg-open", "#!/bin/sh\n" + c.script + "\n");
            fs::permissions(bin / "xdg-open", fs::perms(0755));
        }
        setenv("PATH", bin.c_str(), 1);
        runtime::DesktopOpen open(gb("/tmp/文件夹"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        runtime::OpenerStatus s = open.status();
        while (s.state == OpenerState::running && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            s = open.status();
        }
        EXPECT_EQ(s.state, c.state) << c.script;
        EXPECT_EQ(s.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(open.status().state, c.state) << c.script;  // it stays
    }
}

// Closing the viewer must not end a file manager its opener still waits for.
TEST_F(ViewerCommandTest, DroppingADesktopOpenLeavesTheOpenerRunning) {
    writeFile(bin / "xdg-open",
              "#!/bin/sh\nsleep 0.2\nprintf '%s' \"$1\" >\"$OPENER_LOG.tmp\"\n"
              "mv \"$OPENER_LOG.tmp\" \"$OPENER_LOG\"\n");
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    const fs::path log = logs.path() / "dropped";
    setenv("OPENER_LOG", log.c_str(), 1);
    {
        runtime::DesktopOpen open(gb("/tmp/文件夹"));
        EXPECT_EQ(open.status().state, runtime::OpenerState::running);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(readFile(log), "/tmp/文件夹");
}

}  // namespace

namespace {

// Which program shows the result: our viewer when an executable file of its name stands beside
// the executable, else the desktop's opener; the path is always the one argument after it.
TEST(ViewerChoice, OurViewerBesideTheExecutableElseTheOpener) {
    TempDir dirs;
    const fs::path with = dirs.path() / "with", plain = dirs.path() / "plain",
                   folder = dirs.path() / "folder", linked = dirs.path() / "linked",
                   dangling = dirs.path() / "dangling", none = dirs.path() / "none";
    writeFile(with / "tobrik_viewer", "#!/bin/sh\n");
    fs::permissions(with / "tobrik_viewer", fs::perms(0755));
    writeFile(plain / "tobrik_viewer", "#!/bin/sh\n");  // not executable
    fs::permissions(plain / "tobrik_viewer", fs::perms(0644));
    fs::create_directories(folder / "tobrik_viewer");  // a folder may be "executable" too
    fs::create_directories(linked);
    fs::create_symlink(with / "tobrik_viewer", linked / "tobrik_viewer");
    fs::create_directories(dangling);
    fs::create_symlink(dirs.path() / "nowhere", dangling / "tobrik_viewer");
    fs::create_directories(none);
    writeFile(none / "tobrik_compare", "x");

    const std::string path = "/tmp/结果 a.txt";
    const struct {
        std::string ownFolder;
        std::vector<std::string> argv;
    } cases[] = {
        {with.string(), {with.string() + "/tobrik_viewer", path}},
        {with.string() + "/", {with.string() + "/tobrik_viewer", path}},
        {linked.string(), {linked.string() + "/tobrik_viewer", path}},
        {plain.string(), {"xdg-open", path}},
        {folder.string(), {"xdg-open", path}},
        {dangling.string(), {"xdg-open", path}},
        {none.string(), {"xdg-open", path}},
        {(dirs.path() / "missing").string(), {"xdg-open", path}},
        {"", {"xdg-open", path}},  // the executable's folder could not be told
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtime::viewerArguments(c.ownFolder, path), c.argv) << c.ownFolder;
}

}  // namespace

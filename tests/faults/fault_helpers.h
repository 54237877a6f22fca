// Shared pieces of the fault tests: trees deeper than the kernel's path limit, the snapshot
// files as they stand on disk, and a window job that can be watched phase by phase.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/snapshot_files.h"
#include "runtime/text/text.h"
#include "tests/window/window_helpers.h"

namespace faults {

using runtime::Text;
using testing_support::crlf;
using testing_support::gb;
using testing_support::nat;
using testing_support::readFile;
using testing_support::setMtime;
using testing_support::TempDir;
using testing_support::textOf;
using testing_support::u8path;
using testing_support::writeFile;
using window_tests::hex;
using window_tests::only;
using window_tests::snapshotResult;
using window_tests::twoFolderResult;
namespace fs = std::filesystem;

constexpr long long kT0 = 1600000000;  // 2020-09-13 12:26:40 UTC

// Runs body in a forked child and gives its exit code (99 for an exception); 128 + signal when
// it was killed, -1 when it did not end within `seconds` (it is then killed).
int inChild(const std::function<int()>& body, int seconds = 60);

// One pass as a worker runs it, on this thread, into the snapshot file that snapshotFile
// names: of root, deep or flat, with times and full paths (snapshot mode) or without them
// (two-folder mode: relative paths, or bare names when flat). Its end as recordPass gives it.
engine::PassOutcome passHere(const Text& root, bool deep, bool withTime);

// Makes this process the unprivileged user (nobody) when it runs as root; false when that
// failed. For a child that must meet what a normal user meets.
bool becomeNobody();

// ---- paths of any length: every step goes through an open folder ----

// Creates base/names[0]/names[1]/... one level at a time; returns the full path.
fs::path makeDeepFolders(const fs::path& base, const std::vector<std::string>& names);
// Creates or replaces the file at a path of any length with the content.
void writeLongFile(const fs::path& p, const std::string& content = "x");
// Sets a modification time at a path of any length (not following links).
void setLongMtime(const fs::path& p, long long seconds, long nanoseconds = 0);
bool longExists(const fs::path& p);
// Removes a tree of any depth (the standard library's walk stops at the path limit).
void removeTree(const fs::path& p);

// Creates `count` empty files named prefix + 6 digits in one folder, quickly.
void makeManyFiles(const fs::path& dir, int count, const std::string& prefix);

// ---- trees with awkward names ----

// Names that a profile file or a result line could get wrong, as raw bytes below the root,
// "/" between levels, at most one level of folders.
const std::vector<std::string>& awkwardFiles();
// Creates the files below root with the times t0, t0 + 1, ... in list order.
void makeFiles(const fs::path& root, const std::vector<std::string>& rels, long long t0);
// The order of a deep walk over such a tree: the first-level folders' files, folders in byte
// order of their texts, then the root's own; within a folder in byte order of the texts.
std::vector<std::string> deepOrder(const std::vector<std::string>& rels);
// Entries of a snapshot-mode pass: the root's text, "/", then each path.
std::vector<Text> fullEntries(const fs::path& root, const std::vector<std::string>& rels);
std::vector<Text> textsOf(const std::vector<std::string>& rels);

// ---- snapshot files as they stand on disk ----

// The section names of a profile file, parsed afresh from the disk.
std::vector<std::string> sectionsOnDisk(const Text& file);
// "修改时间" of a section, parsed afresh from the disk.
Text timeOnDisk(const Text& file, const std::string& section);
// The same for many sections, with one parse.
std::vector<Text> timesOnDisk(const Text& file, const std::vector<Text>& sections);
// Names of the regular files in a folder, sorted.
std::vector<std::string> regularFilesIn(const fs::path& dir);

// The time text of a time set with setMtime.
std::string timeText(long long seconds, long nanoseconds = 0);

// Tells when a folder is first opened (a walk has begun listing it), without touching it.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& folder);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool opened();

private:
    int fd_;
    bool seen_ = false;
};

// Delivers the window's events until `done` holds or the guard runs out; true when it held.
bool pumpUntil(const std::function<bool()>& done, int guardMs = 20000);

}  // namespace faults

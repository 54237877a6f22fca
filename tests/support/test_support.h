// Helpers for tests on real temporary folders, for the tests of every layer.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/text/path_rules.h"
#include "runtime/text/text.h"

namespace testing_support {

namespace fs = std::filesystem;

// Program text from a UTF-8 literal.
inline runtime::Text gb(std::string_view utf8) {
    return runtime::fromUtf8(utf8);
}

// A path written with "/" as the platform's program text: "/" becomes the platform's
// separator ("\\" on Windows), so expected paths read the same in every test.
inline runtime::Text nat(std::string_view path) {
    runtime::Text t(path);
    for (char& c : t)
        if (c == '/') c = runtime::nativeRules().separator;
    return t;
}

// A path from UTF-8 on every platform (a narrow std::string is not UTF-8 to the Windows
// standard library).
inline fs::path u8path(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as the program's text, with the platform's separators (a path joined with "/" in a
// test reads "\\" on Windows).
inline runtime::Text textOf(const fs::path& p) {
    const std::u8string u = fs::path(p).make_preferred().u8string();
    return gb(std::string_view(reinterpret_cast<const char*>(u.data()), u.size()));
}

// The file system's time step: nanoseconds on Linux, 100 ns on NTFS (and under Wine).
#ifdef _WIN32
inline constexpr long kTimeStep = 100;
#else
inline constexpr long kTimeStep = 1;
#endif

// The platform's file-system root as the walk takes it: "/" on Linux, a drive root on Windows.
#ifdef _WIN32
inline constexpr const char* kFileSystemRoot = "C:\\";
#else
inline constexpr const char* kFileSystemRoot = "/";
#endif

// Tests of what only POSIX file systems allow (links made by the test, names that are not
// UTF-8, devices such as /dev/full); the Windows suite covers its own cases in
// tests/windows/.
#ifdef _WIN32
#define POSIX_ONLY() GTEST_SKIP() << "POSIX file-system case; Windows has its own in tests/windows"
#else
#define POSIX_ONLY() (void)0
#endif

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    // The folder as a program text (UTF-8 on disk -> code page).
    runtime::Text text() const;
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

// Creates the file (and its folders) with the content.
void writeFile(const fs::path& p, const std::string& content = "x");
std::string readFile(const fs::path& p);
// Sets the modification time of the file (not following links).
void setMtime(const fs::path& p, long long seconds, long nanoseconds = 0);
// Joins lines with CR LF after each, as the program writes text files.
std::string crlf(const std::vector<std::string>& lines);

// ---- children that may hang or die ----

// What became of a child that was still running at its deadline (it is then killed).
inline constexpr int kHung = -1;
#ifndef _WIN32  // forked children and file-size limits: POSIX only
// Runs body in a forked child and waits at most timeoutMs for it. The result is the child's
// exit code (body's result), 128 + the signal that ended it, or kHung. The child ends with
// _exit, so nothing of the parent is flushed or destroyed twice.
int runInChild(int timeoutMs, const std::function<int()>& body);
// Waits at most timeoutMs for a child already started; the same results as runInChild.
int waitForChild(int pid, int timeoutMs);

// While it lives, no file of this process may grow past `bytes`: a write past it fails as on a
// full disk. SIGXFSZ is ignored meanwhile, so the write returns an error instead of ending the
// process (dieOnLimit keeps the signal's default: the process ends there, as if killed).
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes, bool dieOnLimit = false);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long oldCur_, oldMax_;
    void (*oldHandler_)(int);
};
#endif

}  // namespace testing_support

/*
 * Helpers shared by the fault tests: they build, date, inspect and remove trees with extreme names
 * and depths, run a body in a forked child, run one snapshot pass in the calling thread, and work
 * out the entries a pass should write. The long-path helpers reach a file through openParentOf,
 * which opens one folder at a time and leaves the last component to an at-call, so a path beyond
 * the system's length limit still works. The on-disk readers go through the profile module and
 * make it forget the file before and after. pumpUntil and OpenWatch let a test wait for a point in
 * a running job.
 */
#include "tests/faults/fault_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "engine/folder_walk.h"
#include "engine/snapshot_format.h"
#include "engine/snapshot_stream.h"
#include "runtime/files.h"
#include "runtime/profile/profile.h"

namespace faults {

// Gives the child's exit code, 128 plus the signal number when a signal ended it (SIGSEGV, 11,
// gives 139), or -1 when the fork failed or the time ran out. An exit status keeps just the low
// eight bits, so body should return 0 to 255.
int inChild(const std::function<int()>& body, int seconds) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = 99;  // an exception: the child must never go on with the tests
        try {
            code = body();
        } catch (...) {
        }
        // _exit skips the exit handlers, static destructors and stdio buffers the child copied
        // from the test process; running them here would repeat the parent's cleanup and output.
        _exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child still has to be waited for, or it would remain as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using namespace engine;
using namespace ui;

namespace {

// passRootText takes no argument, so the root reaches walkDirectories through this variable;
// passHere must set it before the walk starts.
Text gPassRoot;
Text passRootText() {
    return gPassRoot;
}

}  // namespace

// Runs walk, collection and recording in the calling thread, starting from emptied list boxes so
// that names from an earlier pass don't mix in.
PassOutcome passHere(const Text& root, bool deep, bool withTime) {
    gPassRoot = root;
    formRootPrefix(root);
    列表框1.clear();
    列表框2.clear();
    runtime::Finder finder;
    // As the workers set it: the snapshot workers and the deep two-folder one read ahead.
    if (deep || withTime) finder.setReadAhead(true, withTime);
    boundWalk(finder);
    // withTime outranks deep: a timed pass writes full paths whether deep or flat, and deep
    // decides between relative paths and bare names just for untimed passes.
    const EntryForm form = withTime ? EntryForm::FullPath
                           : deep   ? EntryForm::RelativePath
                                    : EntryForm::BareName;
    PassOutcome outcome;
    {
        // The stream is built on the finder, so the inner block ends its life before
        // finder.close(); outcome is declared outside to survive it.
        SnapshotStream stream(finder, form, withTime);
        if (deep) {
            walkDirectories(finder, passRootText, &stream);
            collectFilesDeep(stream);
        } else {
            collectFilesFlat(finder, stream);
        }
        outcome = recordPass(finder, stream);
    }
    finder.close();
    return outcome;
}

// The order matters: once setuid has given up root, the group calls would be refused. Root can't
// be regained afterwards, so a test that still needs it should call this inside a child process. A
// process that isn't root already counts as success.
bool becomeNobody() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && geteuid() != 0;
}

namespace {

// Empty parts are dropped, so "/a//b/" gives "a" and "b"; the caller has to check for itself
// whether the path was absolute.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        if (slash > pos) out.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    return out;
}

// The folder holding the last component, opened step by step; -1 when a step fails.
int openParentOf(const fs::path& p, std::string& leaf) {
    // For "/a/b/c" this opens "/", then "a", then "b", and sets leaf to "c". Each descriptor is
    // closed once the next is open, and the caller must close the one returned.
    std::vector<std::string> parts = components(p.string());
    if (parts.empty()) return -1;
    leaf = parts.back();
    parts.pop_back();
    int fd = ::open(p.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& part : parts) {
        if (fd < 0) return -1;
        int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Symbolic links are removed themselves and never followed, so nothing outside the tree is
// touched. A missing name is no error.
void removeAt(int parent, const std::string& name) {
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    // The mode is reset before the open because a folder a test has locked could otherwise be
    // neither listed nor emptied.
    if (S_ISDIR(st.st_mode)) {
        ::fchmodat(parent, name.c_str(), 0700, 0);
        int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            std::vector<std::string> names;
            // closedir closes the descriptor it was given, so the listing gets a duplicate and fd
            // stays open for the removals below.
            if (DIR* d = ::fdopendir(::dup(fd))) {
                while (dirent* e = ::readdir(d)) {
                    std::string n = e->d_name;
                    if (n != "." && n != "..") names.push_back(n);
                }
                ::closedir(d);
            }
            // Removal waits until the listing is complete, since deleting entries during readdir
            // may change what it returns.
            for (const std::string& n : names)
                removeAt(fd, n);
            ::close(fd);
        }
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    } else {
        ::unlinkat(parent, name.c_str(), 0);
    }
}

}  // namespace

fs::path makeDeepFolders(const fs::path& base, const std::vector<std::string>& names) {
    std::string leaf;
    // "x" is a dummy last component that is never created; it makes openParentOf open base itself,
    // which must already exist.
    int fd = openParentOf(base / "x", leaf);
    if (fd < 0) throw std::runtime_error("cannot open " + base.string());
    std::string full = base.string();
    for (const std::string& n : names) {
        ::mkdirat(fd, n.c_str(), 0755);
        // A folder that already exists is fine: the result of mkdirat is ignored and this open
        // decides.
        int next = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (next < 0) throw std::runtime_error("cannot create " + n);
        fd = next;
        full += "/" + n;
    }
    ::close(fd);
    return full;
}

void writeLongFile(const fs::path& p, const std::string& content) {
    std::string leaf;
    int dir = openParentOf(p, leaf);
    if (dir < 0) throw std::runtime_error("no folder for " + leaf);
    int fd = ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir);
    if (fd < 0) throw std::runtime_error("cannot write " + leaf);
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("short write");
    ::close(fd);
}

void setLongMtime(const fs::path& p, long long seconds, long nanoseconds) {
    std::string leaf;
    int dir = openParentOf(p, leaf);
    if (dir < 0) return;
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = nanoseconds;
    // Access and modification time get the same value; with the no-follow flag a link's own times
    // are set, not its target's.
    times[1] = times[0];
    ::utimensat(dir, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    ::close(dir);
}

bool longExists(const fs::path& p) {
    std::string leaf;
    int dir = openParentOf(p, leaf);
    if (dir < 0) return false;
    struct stat st;
    // A link counts as existing even if its target doesn't.
    bool ok = ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    return ok;
}

void removeTree(const fs::path& p) {
    std::string leaf;
    int dir = openParentOf(p, leaf);
    if (dir < 0) return;
    removeAt(dir, leaf);
    ::close(dir);
}

// Makes empty files named by prefix and six digits, so prefix "f" and count 3 give f000000 to
// f000002. A file already there keeps its content.
void makeManyFiles(const fs::path& dir, int count, const std::string& prefix) {
    fs::create_directories(dir);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + dir.string());
    char digits[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%06d", i);
        const std::string name = prefix + digits;
        int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (f >= 0) ::close(f);
    }
    ::close(fd);
}

// Names that strain the profile syntax, blank trimming, line ends and text conversion. None lies
// deeper than one folder, as deepOrder requires, and the long name is 251 + 4 = 255 bytes, the
// usual Linux limit. The literal before "escape-range" is split because its "e" would otherwise be
// read as part of the hex escape.
const std::vector<std::string>& awkwardFiles() {
    static const std::vector<std::string> files = {
        "a]b.txt",
        "]",
        "[lead.txt",
        "[x]",
        "k=v.txt",
        "=start",
        "semi;colon.txt",
        ";start",
        "#hash",
        "100%.txt",
        "%0A%25",
        " lead blank",
        "trail blank ",
        "   ",
        "line\nbreak",
        "cr\rname",
        "endcr\r",
        "tab\tname",
        "\xff\xfe raw.bin",
        "bad\xc3(utf8",
        "\xed\xa0\x80surrogate",
        "\xf4\x8f\xbc\x80"
        "escape-range",
        std::string(251, 'L') + ".txt",
        "Case",
        "Tobrik",
        "中文 名.txt",
        "😀.txt",
        "𠀀.txt",
        // Private-use code points the C library's converter refused, and the characters that
        // trade forms with them: five names, five entries.
        "pua\uE78D",
        "pua\uE78E",
        "pua\uFE10",
        "pua\uE816",
        "pua\U00020087",
        "case/f.txt",
        "dir]x=;%/in=side;]%.txt",
        "dir]x=;%/\n",
        " sp/f",
    };
    return files;
}

// Times rise by one second per file in list order, and each is set after the write, which would
// otherwise replace it.
void makeFiles(const fs::path& root, const std::vector<std::string>& rels, long long t0) {
    long long t = t0;
    for (const std::string& rel : rels) {
        writeFile(root / rel, rel);
        setMtime(root / rel, t++);
    }
}

// The order expected of a deep pass: folders sorted by their gb form, files sorted within each,
// the root's own files last. For example r, b/2, a/1, b/1 becomes a/1, b/1, b/2, r.
std::vector<std::string> deepOrder(const std::vector<std::string>& rels) {
    std::vector<std::pair<Text, std::vector<std::string>>> folders;  // "" is the root
    // The returned reference lasts just until the next new folder is added, so each use appends to
    // it at once.
    auto folderOf = [&](const std::string& name) -> std::vector<std::string>& {
        for (auto& f : folders)
            if (f.first == gb(name)) return f.second;
        folders.emplace_back(gb(name), std::vector<std::string>{});
        return folders.back().second;
    };
    for (const std::string& rel : rels) {
        std::size_t slash = rel.find('/');
        if (slash == std::string::npos) {
            folderOf("").push_back(rel);
        } else {
            if (rel.find('/', slash + 1) != std::string::npos)
                throw std::logic_error("one level of folders only");
            folderOf(rel.substr(0, slash)).push_back(rel);
        }
    }
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        if (a.first.empty() != b.first.empty()) return b.first.empty();
        return a.first < b.first;
    });
    std::vector<std::string> out;
    for (auto& f : folders) {
        std::sort(f.second.begin(), f.second.end(),
                  [](const std::string& a, const std::string& b) { return gb(a) < gb(b); });
        out.insert(out.end(), f.second.begin(), f.second.end());
    }
    return out;
}

std::vector<Text> fullEntries(const fs::path& root, const std::vector<std::string>& rels) {
    std::vector<Text> out;
    for (const std::string& rel : rels)
        out.push_back(gb(root.string() + "/" + rel));
    return out;
}

std::vector<Text> textsOf(const std::vector<std::string>& rels) {
    std::vector<Text> out;
    for (const std::string& rel : rels)
        out.push_back(gb(rel));
    return out;
}

std::vector<std::string> sectionsOnDisk(const Text& file) {
    runtime::profileForget(file);
    const runtime::TextArray names = runtime::profileSections(file);
    runtime::profileForget(file);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out.push_back(names.at(i));
    return out;
}

Text timeOnDisk(const Text& file, const std::string& section) {
    runtime::profileForget(file);
    Text t = runtime::profileRead(file, section, timeKey());
    runtime::profileForget(file);
    return t;
}

// Result i belongs to sections[i]; the file is forgotten once around the whole batch, not once per
// section.
std::vector<Text> timesOnDisk(const Text& file, const std::vector<Text>& sections) {
    runtime::profileForget(file);
    std::vector<Text> out;
    for (const Text& s : sections)
        out.push_back(runtime::profileRead(file, s, timeKey()));
    runtime::profileForget(file);
    return out;
}

// A missing folder gives an empty list, not an exception. Sorting is needed because directory
// order is unspecified.
std::vector<std::string> regularFilesIn(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string timeText(long long seconds, long nanoseconds) {
    runtime::DateTime t;
    t.seconds = seconds;
    t.nanoseconds = static_cast<std::int32_t>(nanoseconds);
    t.valid = true;
    return runtime::dateTimeText(t);
}

// Opens made before this point aren't reported, so the watch must exist before the job starts; the
// folder must exist too, or this throws.
OpenWatch::OpenWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch " + folder.string());
}
OpenWatch::~OpenWatch() {
    ::close(fd_);
}
// Drains the waiting events without blocking and remembers the answer, so once true it stays true.
bool OpenWatch::opened() {
    alignas(struct inotify_event) char buf[4096];
    while (::read(fd_, buf, sizeof buf) > 0)
        seen_ = true;
    return seen_;
}

// Call it on the UI thread, whose events it delivers while waiting. The condition is tested before
// the time, so one that already holds succeeds even with a guard of 0.
bool pumpUntil(const std::function<bool()>& done, int guardMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > guardMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace faults

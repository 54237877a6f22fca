#include "runtime/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/posix/native_fs.h"
#include "runtime/queued_times.h"

namespace runtime {

bool fileExists(const Text& path) {
    struct stat st;
    if (!nativeStat(path, st, true)) return false;
    return !S_ISDIR(st.st_mode);
}

bool ownFileExists(const Text& path) {
    struct stat st;
    return nativeStat(path, st, false) && S_ISREG(st.st_mode);
}

DateTime modificationTime(const Text& path) {
    DateTime t;
    if (takeQueuedTime(path, t)) return t;
    struct stat st;
    if (!nativeStat(path, st, false)) return t;
    t.seconds = st.st_mtim.tv_sec;
    t.nanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    t.valid = true;
    return t;
}

namespace {

struct TextFile {
    int fd = -1;
    std::string buffer;
    bool failed = false;
    // What was opened, so that a clean-up removes that file and nothing else.
    dev_t dev = 0;
    ino_t ino = 0;
    Text path;  // as the user named it
    bool viaLink = false;
    std::string target;  // the link's target (UTF-8, links resolved) when the path was a link

    void flush() {
        if (!buffer.empty() && !writeAll(fd, buffer.data(), buffer.size())) failed = true;
        buffer.clear();
    }
    bool isWritten(const struct stat& st) const {
        return S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
    }
    // Removes the written file if it still stands where it was opened. Through a link that is
    // the link's target: the user named the link, the link stays.
    bool removeWritten() const {
        struct stat st;
        if (viaLink)
            return !target.empty() && statUtf8(target, st, false) && isWritten(st) &&
                   unlinkUtf8(target);
        return nativeStat(path, st, false) && isWritten(st) && nativeUnlink(path);
    }
    // A file that cannot be removed is at least emptied: a result with lines missing would pass
    // for a whole one, an empty file does not.
    void discard() const {
        if (!removeWritten() && fd >= 0 && ::ftruncate(fd, 0) != 0) {
            // Nothing more can be done with it.
        }
    }
};

std::mutex gFilesMutex;
std::map<int, std::unique_ptr<TextFile>> gFiles;
int gNextFileNo = 1;

std::unique_ptr<TextFile> takeFile(int fileNo) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(fileNo);
    if (it == gFiles.end()) return nullptr;
    std::unique_ptr<TextFile> f = std::move(it->second);
    gFiles.erase(it);
    return f;
}

}  // namespace

// Linux has one way to open for output and no mandatory locks: the mode and share values
// change nothing here (see files.h).
int openForWriting(const Text& path, int /*mode*/, int /*share*/, std::span<const Text> keepOff) {
    struct stat st;
    const bool existed = nativeStat(path, st, true);
    // Opened without emptying it: nothing is changed before the checks below have passed.
    // O_NONBLOCK: a FIFO fails or opens at once instead of waiting for a reader, and is then
    // turned away with every other file that is not plain.
    const int fd = nativeOpen(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    auto file = std::make_unique<TextFile>();
    file->fd = fd;
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    file->path = path;
    struct stat own;
    file->viaLink = nativeStat(path, own, false) && S_ISLNK(own.st_mode);
    if (file->viaLink) {
        if (char* real = ::realpath(toUtf8(path).c_str(), nullptr)) {
            file->target = real;
            std::free(real);
        }
    }
    // After the open, so that a name that did not exist yet is compared too: it now names the
    // file just made, and an own file of that name is this very file.
    bool refused = false;
    for (const Text& p : keepOff)
        refused = refused || (nativeStat(p, own, true) && file->isWritten(own));
    const int flags = ::fcntl(fd, F_GETFL);
    if (refused || ::ftruncate(fd, 0) != 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (!existed) file->removeWritten();  // made by this open
        ::close(fd);
        return 0;
    }
    std::lock_guard lock(gFilesMutex);
    int no = gNextFileNo++;
    gFiles.emplace(no, std::move(file));
    return no;
}

bool writeLine(int fileNo, std::string_view text) {
    return writeLines(fileNo, std::span<const std::string_view>(&text, 1));
}

bool writeLines(int fileNo, std::span<const std::string_view> lines) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(fileNo);
    if (it == gFiles.end()) return false;
    TextFile& f = *it->second;
    for (const std::string_view text : lines) {
        f.buffer.append(text);
        f.buffer.append("\r\n");
        if (f.buffer.size() >= (1u << 16)) f.flush();
        if (f.failed) return false;
    }
    return !f.failed;
}

bool closeFile(int fileNo) {
    std::unique_ptr<TextFile> f = takeFile(fileNo);
    if (!f) return false;
    f->flush();
    bool ok = !f->failed;
    if (::close(f->fd) != 0) ok = false;
    return ok;
}

bool closeOrDiscard(int fileNo, bool keep) {
    std::unique_ptr<TextFile> f = takeFile(fileNo);
    if (!f) return false;
    bool whole = keep && !f->failed;
    if (whole) {
        f->flush();
        whole = !f->failed;
    }
    if (whole) {
        whole = ::close(f->fd) == 0;
        f->fd = -1;
    }
    if (!whole) {
        f->discard();
        if (f->fd >= 0) ::close(f->fd);
    }
    return whole;
}

bool claimFolder(const Text& folder) {
    int fd = nativeOpen(folder.empty() ? Text("/") : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;                               // nothing to share it with
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // held open for the process's life
    ::close(fd);
    return errno != EWOULDBLOCK;
}

Text runDirectory() {
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) return Text();
    exe.resize(static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return Text();
    return fromUtf8(exe.substr(0, slash));
}

}  // namespace runtime

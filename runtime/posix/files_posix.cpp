#include "runtime/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

    void flush() {
        if (!buffer.empty() && !writeAll(fd, buffer.data(), buffer.size())) failed = true;
        buffer.clear();
    }
};

std::mutex gFilesMutex;
std::map<int, std::unique_ptr<TextFile>> gFiles;
int gNextFileNo = 1;

}  // namespace

// Linux has one way to open for output and no mandatory locks: the mode and share values
// change nothing here (see files.h).
int openForWriting(const Text& path, int /*mode*/, int /*share*/) {
    int fd = nativeOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    auto file = std::make_unique<TextFile>();
    file->fd = fd;
    std::lock_guard lock(gFilesMutex);
    int no = gNextFileNo++;
    gFiles.emplace(no, std::move(file));
    return no;
}

bool writeLine(int fileNo, std::string_view text) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(fileNo);
    if (it == gFiles.end()) return false;
    TextFile& f = *it->second;
    f.buffer.append(text);
    f.buffer.append("\r\n");
    if (f.buffer.size() >= (1u << 16)) f.flush();
    return !f.failed;
}

bool closeFile(int fileNo) {
    std::unique_ptr<TextFile> f;
    {
        std::lock_guard lock(gFilesMutex);
        auto it = gFiles.find(fileNo);
        if (it == gFiles.end()) return false;
        f = std::move(it->second);
        gFiles.erase(it);
    }
    f->flush();
    bool ok = !f->failed;
    if (::close(f->fd) != 0) ok = false;
    return ok;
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

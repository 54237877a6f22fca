#include "runtime/system/posix/native_fs.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace runtime {
namespace {

constexpr std::size_t kChunk = PATH_MAX / 2;

// Opens the folder that holds the last component of a long path by walking it in chunks of
// whole components, and returns that folder's descriptor with `leaf` set to the last name.
// Returns -1 (errno set) on failure; AT_FDCWD never comes back, the caller closes the result.
int openParent(const std::string& path, std::string& leaf) {
    std::size_t end = path.find_last_of('/');
    if (end == std::string::npos) {
        leaf = path;
        return ::openat(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    leaf = path.substr(end + 1);
    std::string dir = path.substr(0, end + 1);
    int fd = ::openat(AT_FDCWD, dir[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t pos = dir[0] == '/' ? 1 : 0;
    while (fd >= 0 && pos < dir.size()) {
        std::size_t cut = dir.size();
        if (cut - pos > kChunk) {
            cut = dir.rfind('/', pos + kChunk);
            if (cut == std::string::npos || cut < pos) {
                ::close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
            ++cut;
        }
        std::string part = dir.substr(pos, cut - pos);
        int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
        pos = cut;
    }
    return fd;
}

bool isLong(const std::string& p) {
    return p.size() >= PATH_MAX - 1;
}

// A NUL would end the path early for the system: the text names no file at all.
bool namesNoFile(const std::string& p) {
    if (p.find('\0') == std::string::npos) return false;
    errno = EINVAL;
    return true;
}

}  // namespace

bool statUtf8(const std::string& p, struct stat& st, bool followLinks) {
    if (namesNoFile(p)) return false;
    int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (!isLong(p)) return ::fstatat(AT_FDCWD, p.c_str(), &st, flags) == 0;
    std::string leaf;
    int dir = openParent(p, leaf);
    if (dir < 0) return false;
    bool ok = ::fstatat(dir, leaf.empty() ? "." : leaf.c_str(), &st, flags) == 0;
    ::close(dir);
    return ok;
}

int openUtf8(const std::string& p, int flags, mode_t mode) {
    if (namesNoFile(p)) return -1;
    if (!isLong(p)) return ::open(p.c_str(), flags, mode);
    std::string leaf;
    int dir = openParent(p, leaf);
    if (dir < 0) return -1;
    int fd = ::openat(dir, leaf.empty() ? "." : leaf.c_str(), flags, mode);
    int saved = errno;
    ::close(dir);
    errno = saved;
    return fd;
}

bool nativeStat(const Text& path, struct stat& st, bool followLinks) {
    return statUtf8(toUtf8(path), st, followLinks);
}

int nativeOpen(const Text& path, int flags, mode_t mode) {
    return openUtf8(toUtf8(path), flags, mode);
}

bool nativeUnlink(const Text& path) {
    return unlinkUtf8(toUtf8(path));
}

bool unlinkUtf8(const std::string& p) {
    if (namesNoFile(p)) return false;
    if (!isLong(p)) return ::unlink(p.c_str()) == 0;
    std::string leaf;
    int dir = openParent(p, leaf);
    if (dir < 0) return false;
    bool ok = ::unlinkat(dir, leaf.c_str(), 0) == 0;
    int saved = errno;
    ::close(dir);
    errno = saved;
    return ok;
}

int openParentFolder(const Text& path, std::string& leaf) {
    const std::string p = toUtf8(path);
    if (namesNoFile(p)) return -1;
    const std::size_t slash = p.find_last_of('/');
    const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        errno = EINVAL;
        return -1;
    }
    return openParent(p, leaf);
}

bool removePlainFile(const Text& path) {
    struct stat st;
    // Nothing there, or nothing that could be there; not a name that names no file.
    if (!nativeStat(path, st, false)) return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
    return nativeUnlink(path) || errno == ENOENT;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace runtime

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>

#include "runtime/system/posix/native_fs.h"
#include "runtime/viewer_files.h"

namespace runtime {
namespace {

ReadFailure failureOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ReadFailure::missing;
        case EACCES:
        case EPERM:
            return ReadFailure::denied;
        default:
            return ReadFailure::ioError;
    }
}

}  // namespace

ReadFailure readDocument(const Text& path, std::string& bytes) {
    bytes.clear();
    // O_NONBLOCK: a FIFO at the path would hold the open until someone writes to it.
    const int fd = nativeOpen(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failureOf(errno);
    struct stat st;
    // Checked on the open descriptor rather than the path, so the file tested is the one read; a
    // directory opened read-only ends here too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadFailure::notAFile;
    }
    try {
        // The size only saves regrowth: the loop reads until read() returns 0, so a file that
        // grows or shrinks meanwhile is still taken to its end.
        if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ::close(fd);
                bytes.clear();
                return ReadFailure::ioError;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        bytes.clear();
        // clear() keeps the capacity; this asks for it back while memory is short.
        bytes.shrink_to_fit();
        return ReadFailure::ioError;
    }
    ::close(fd);
    return ReadFailure::none;
}

namespace {

SaveFailure saveFailureOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return SaveFailure::noFolder;
        case EACCES:
        case EPERM:
            return SaveFailure::denied;
        case EROFS:
            return SaveFailure::readOnly;
        case ENOSPC:
        case EDQUOT:
            return SaveFailure::noSpace;
        case EISDIR:
            return SaveFailure::notAFile;
        default:
            return SaveFailure::ioError;
    }
}

// The name a path's links lead to, the last one followed (at most 40, as the kernel follows
// them): the name where the file is, or will be when none is there yet.
bool finalName(Text path, Text& name, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (!nativeStat(path, st, false)) {
            if (errno != ENOENT) {
                error = errno;
                return false;
            }
            name = path;  // a new file; whether its folder is there is the create's to tell
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            name = path;
            return true;
        }
        std::string leaf;
        const int dir = openParentFolder(path, leaf);
        if (dir < 0) {
            error = errno;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlinkat(dir, leaf.c_str(), target, sizeof target);
        error = errno;
        ::close(dir);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) {
            if (n >= 0) error = ENAMETOOLONG;
            return false;
        }
        Text next = fromUtf8(std::string_view(target, static_cast<std::size_t>(n)));
        if (next[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != Text::npos) next.insert(0, path, 0, slash + 1);
        }
        path = std::move(next);
    }
    error = ELOOP;
    return false;
}

std::uint64_t randomBits() {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
    // No entropy yet: O_EXCL catches any clash, and the next try takes another name.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
}

// ".name.0123456789abcdef.tmp", as the program's own files are made: hidden, beside the name.
std::string tempName(const std::string& leaf) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                  static_cast<unsigned long long>(randomBits()));
    std::string name = ".";
    name.append(leaf, 0, 200).append(suffix);
    return name;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What may stand at the name to be replaced: nothing, or a plain file other than the one shown.
SaveFailure mayReplace(int dir, const std::string& leaf, const Text& shown, struct stat& st,
                       bool& existed) {
    existed = ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existed) return errno == ENOENT ? SaveFailure::none : saveFailureOf(errno);
    if (!S_ISREG(st.st_mode)) return SaveFailure::notAFile;
    struct stat own;
    if (nativeStat(shown, own, true) && sameFile(own, st)) return SaveFailure::shownFile;
    return SaveFailure::none;
}

class PosixSavedFile final : public SavedFile {
public:
    PosixSavedFile(int dir, std::string leaf, std::string temp, int fd, Text shown)
        : dir_(dir),
          leaf_(std::move(leaf)),
          temp_(std::move(temp)),
          fd_(fd),
          shown_(std::move(shown)) {}
    ~PosixSavedFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlinkat(dir_, temp_.c_str(), 0);
        ::close(dir_);
    }
    bool write(std::string_view bytes) override {
        if (failure_ == SaveFailure::none && !writeAll(fd_, bytes.data(), bytes.size()))
            failure_ = saveFailureOf(errno);
        return failure_ == SaveFailure::none;
    }
    SaveFailure commit() override {
        if (fd_ < 0 || committed_) return SaveFailure::ioError;
        // On the disk before the rename, so that the name never holds a file with its data
        // missing; a file system that cannot sync at all has lost nothing by it.
        if (failure_ == SaveFailure::none && ::fsync(fd_) != 0 && errno != EINVAL &&
            errno != ENOTSUP)
            failure_ = saveFailureOf(errno);
        if (::close(fd_) != 0 && failure_ == SaveFailure::none) failure_ = saveFailureOf(errno);
        fd_ = -1;
        if (failure_ != SaveFailure::none) return failure_;
        // Looked at again: something else may have taken the name while the lines were written.
        struct stat st;
        bool existed = false;
        if (const SaveFailure f = mayReplace(dir_, leaf_, shown_, st, existed);
            f != SaveFailure::none)
            return f;
        if (::renameat(dir_, temp_.c_str(), dir_, leaf_.c_str()) != 0) return saveFailureOf(errno);
        committed_ = true;
        return SaveFailure::none;
    }

private:
    int dir_;
    std::string leaf_, temp_;
    int fd_;
    Text shown_;
    SaveFailure failure_ = SaveFailure::none;
    bool committed_ = false;
};

}  // namespace

std::unique_ptr<SavedFile> createSavedFile(const Text& path, const Text& shown, SaveFailure& why) {
    Text name;
    int error = 0;
    if (!finalName(path, name, error)) {
        why = saveFailureOf(error);
        return nullptr;
    }
    std::string leaf;
    const int dir = openParentFolder(name, leaf);
    if (dir < 0) {
        why = errno == EINVAL ? SaveFailure::notAFile : saveFailureOf(errno);
        return nullptr;
    }
    struct stat st;
    bool existed = false;
    why = mayReplace(dir, leaf, shown, st, existed);
    // A file the user may not write is not replaced behind its back by a rename either.
    if (why == SaveFailure::none && existed &&
        ::faccessat(dir, leaf.c_str(), W_OK, AT_EACCESS) != 0)
        why = saveFailureOf(errno);
    if (why != SaveFailure::none) {
        ::close(dir);
        return nullptr;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = tempName(leaf);
        // A new file takes the umask as any the user makes; one that replaces a file keeps
        // that file's permissions (and, for root, its owner).
        const int fd =
            ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (existed) {
                if (::fchmod(fd, st.st_mode & 0777) != 0) {
                    // The new file stays as the umask made it.
                }
                if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
                    // Kept as root's: the content is what counts.
                }
            }
            return std::make_unique<PosixSavedFile>(dir, std::move(leaf), std::move(temp), fd,
                                                    shown);
        }
        if (errno != EEXIST) break;
    }
    // The folder is there (it was opened): a file system that takes no new files (/proc)
    // answers ENOENT, which to the user means no right to write there.
    why = errno == ENOENT ? SaveFailure::denied : saveFailureOf(errno);
    ::close(dir);
    return nullptr;
}

}  // namespace runtime

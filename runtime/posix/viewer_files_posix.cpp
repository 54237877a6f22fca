/*
 * Loads a whole regular file into the caller's string and sorts open errors into missing, denied
 * or other, leaving the string empty on every failure.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace runtime

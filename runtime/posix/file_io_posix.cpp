/*
 * Reads a plain file in pieces through a callback, and writes one through an object that owns the
 * descriptor. A writer remembers its first failure, so the caller may check only commit. Dropping
 * it without commit closes the file but leaves what was written.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/file_io.h"
#include "runtime/posix/native_fs.h"

namespace runtime {

bool readFileChunks(const Text& path, const std::function<void(std::string_view)>& chunk) {
    int fd = nativeOpen(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Only plain files: a device such as /dev/full or /dev/zero reads without end.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // One 256 KiB buffer serves all reads, so a view handed to chunk holds only during that call;
    // an empty file makes no call.
    std::vector<char> block(1 << 18);
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        chunk(std::string_view(block.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return true;
}

namespace {

class PosixFileWriter final : public FileWriter {
public:
    explicit PosixFileWriter(int fd) : fd_(fd) {}
    ~PosixFileWriter() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(const void* data, std::size_t size) override {
        if (!writeAll(fd_, data, size)) ok_ = false;
        return ok_;
    }
    bool commit() override {
        if (fd_ < 0) return false;
        if (::close(fd_) != 0) ok_ = false;
        // Keeps the destructor from closing the number again, when it may already belong to
        // another file; a second commit returns false.
        fd_ = -1;
        return ok_;
    }

private:
    int fd_;
    bool ok_ = true;
};

}  // namespace

std::unique_ptr<FileWriter> createFile(const Text& path) {
    int fd = nativeOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFileWriter>(fd);
}

bool removeOwnedFile(const Text& path) {
    return removePlainFile(path);
}

}  // namespace runtime

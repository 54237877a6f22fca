// The result file on POSIX: opened without blocking and without emptying it until the checks
// have passed, written with write(2), and on a failure removed by what was opened (its device
// and inode), never by a name that may now stand for another file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/output_file.h"
#include "runtime/system/file_steps.h"
#include "runtime/system/posix/native_fs.h"
#include "runtime/walk/posix/kernel_fs.h"

namespace runtime {
namespace {

class PosixOutputFile : public OutputFile {
public:
    PosixOutputFile(int fd, const struct stat& st, const Text& path)
        : fd_(fd), dev_(st.st_dev), ino_(st.st_ino), path_(path) {
        struct stat own;
        viaLink_ = nativeStat(path, own, false) && S_ISLNK(own.st_mode);
        if (viaLink_) {
            if (char* real = ::realpath(toUtf8(path).c_str(), nullptr)) {
                target_ = real;
                std::free(real);
            }
        }
    }
    ~PosixOutputFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool write(const char* data, std::size_t size) override {
        if (!writeAll(fd_, data, size)) return false;
        // The disk starts on each piece as it goes, so the fsync at the close has little left.
        ::sync_file_range(fd_, written_, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
        written_ += static_cast<off_t>(size);
        return true;
    }
    // A result is whole only once it is on the disk: a full disk or a failing device may show
    // only at the fsync or the close (a network file system, delayed allocation).
    bool close() override {
        const int fd = fd_;
        fd_ = -1;
        // A file system that cannot sync at all (EINVAL, ENOTSUP) has lost nothing by it.
        bool ok = fileStep(FileStep::Sync, path_) &&
                  (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP);
        if (!fileStep(FileStep::Close, path_)) ok = false;
        return ::close(fd) == 0 && ok;
    }
    // A file that cannot be removed is at least emptied: a result with lines missing would pass
    // for a whole one, an empty file does not.
    void discard() override {
        fileStep(FileStep::Discard, path_);
        if (!removeWritten() && fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
            // Nothing more can be done with it.
        }
        if (fd_ >= 0) close();
    }

    bool isWritten(const struct stat& st) const {
        return S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_;
    }
    // Removes the written file if it still stands where it was opened. Through a link that is
    // the link's target: the user named the link, the link stays.
    bool removeWritten() const {
        struct stat st;
        if (viaLink_)
            return !target_.empty() && statUtf8(target_, st, false) && isWritten(st) &&
                   unlinkUtf8(target_);
        return nativeStat(path_, st, false) && isWritten(st) && nativeUnlink(path_);
    }

private:
    int fd_;
    // What was opened, so that a clean-up removes that file and nothing else.
    dev_t dev_;
    ino_t ino_;
    Text path_;  // as the user named it
    off_t written_ = 0;
    bool viaLink_ = false;
    std::string target_;  // the link's target (UTF-8, links resolved) when the path was a link
};

}  // namespace

// Linux has one way to open for output and no mandatory locks: the mode and share values
// change nothing here (see files.h).
std::unique_ptr<OutputFile> openOutputFile(const Text& path, int /*mode*/, int /*share*/,
                                           std::span<const Text> keepOff) {
    struct stat st;
    const bool existed = nativeStat(path, st, true);
    // A file of the kernel's (/proc/self/comm, a setting under /proc/sys or /sys) is no place
    // for a result: writing it would change the running system, not make a file to read.
    const std::vector<dev_t> kernel = kernelFileSystemDevices();  // read once for both checks
    const auto onKernel = [&kernel](dev_t d) {
        return std::binary_search(kernel.begin(), kernel.end(), d);
    };
    if (existed && onKernel(st.st_dev)) return nullptr;
    // Opened without emptying it: nothing is changed before the checks below have passed.
    // O_NONBLOCK: a FIFO fails or opens at once instead of waiting for a reader, and is then
    // turned away with every other file that is not plain.
    const int fd = nativeOpen(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || onKernel(st.st_dev)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<PosixOutputFile>(fd, st, path);
    // After the open, so that a name that did not exist yet is compared too: it now names the
    // file just made, and an own file of that name is this very file.
    bool refused = false;
    struct stat own;
    for (const Text& p : keepOff)
        refused = refused || (nativeStat(p, own, true) && file->isWritten(own));
    const int flags = ::fcntl(fd, F_GETFL);
    if (refused || ::ftruncate(fd, 0) != 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (!existed) file->removeWritten();  // made by this open
        return nullptr;                       // closed with the file
    }
    return file;
}

}  // namespace runtime

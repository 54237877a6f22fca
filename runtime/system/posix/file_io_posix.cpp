// The owned-file rules of file_io.h on POSIX. The folder of the path is opened once and every
// step (create, check, rename, clean-up) is made relative to it, so the folder cannot be
// swapped for another between the steps; the program's own folder is opened once for the
// process, so it cannot be swapped between the start and a pass either.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "runtime/system/file_io.h"
#include "runtime/system/file_steps.h"
#include "runtime/system/posix/native_fs.h"
#include "runtime/system/threads.h"

namespace runtime {

namespace {

// The program's own folder, as holdOwnFolder opened it; never closed while another thread may
// use it, only replaced at start-up.
struct HeldFolder {
    std::mutex mutex;
    int fd = -1;
    std::string path;  // UTF-8, no separator at its end ("" for the root)
};
HeldFolder& held() {
    static auto* h = new HeldFolder;  // never destroyed: a worker may write while the program ends
    return *h;
}

std::string withoutEndSeparator(std::string p) {
    while (!p.empty() && p.back() == '/')
        p.pop_back();
    return p;
}

}  // namespace

bool holdOwnFolder(const Text& folder) {
    const std::string path = withoutEndSeparator(toUtf8(folder));
    // The folder itself may be reached through a link (the user put the program there): what
    // it is now is what is held and checked.
    const int fd =
        openUtf8(path.empty() ? std::string("/") : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    const bool own =
        fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    HeldFolder& h = held();
    std::lock_guard lock(h.mutex);
    if (h.fd >= 0) ::close(h.fd);
    h.fd = -1;
    h.path.clear();
    if (!own) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    h.fd = fd;
    h.path = path;
    return true;
}

int openHeldParent(const Text& path, std::string& leaf) {
    HeldFolder& h = held();
    std::lock_guard lock(h.mutex);
    if (h.fd < 0) return -1;
    const std::string p = toUtf8(path);
    const std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == p.size() ||
        std::string_view(p).substr(0, slash) != h.path)
        return -1;
    const std::string_view name = std::string_view(p).substr(slash + 1);
    if (name == "." || name == ".." || name.find('\0') != std::string_view::npos) return -1;
    const int fd = ::fcntl(h.fd, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) leaf.assign(name);
    return fd;
}

int openHeldFolder(const std::string& folder) {
    HeldFolder& h = held();
    std::lock_guard lock(h.mutex);
    if (h.fd < 0 || withoutEndSeparator(folder) != h.path) return -1;
    // A descriptor of its own for reading: the held one is O_RDONLY already, but its position
    // must not be shared.
    return ::openat(h.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

namespace {

// The plain file at the path, opened for reading (st: what it is), or -1.
int openPlainFile(const Text& path, struct stat& st) {
    // O_NOFOLLOW: a link at the path is not our file. O_NONBLOCK: a FIFO opens at once instead
    // of waiting for a writer, and is then turned away like every other non-plain file.
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    std::string leaf;
    int fd = -1;
    if (const int dir = openHeldParent(path, leaf); dir >= 0) {
        fd = ::openat(dir, leaf.c_str(), kFlags);
        ::close(dir);
    } else {
        fd = nativeOpen(path, kFlags);
    }
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class PosixFileReader final : public FileReader {
public:
    PosixFileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~PosixFileReader() override { ::close(fd_); }
    PosixFileReader(const PosixFileReader&) = delete;
    PosixFileReader& operator=(const PosixFileReader&) = delete;
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, char* to, std::size_t n) const override {
        if (offset >= size_) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got =
                ::pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace

bool readFileChunks(const Text& path, const std::function<void(std::string_view)>& chunk) {
    struct stat st;
    const int fd = openPlainFile(path, st);
    if (fd < 0) return false;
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

std::unique_ptr<FileReader> openFileReader(const Text& path) {
    struct stat st;
    const int fd = openPlainFile(path, st);
    if (fd < 0) return nullptr;
    try {
        return std::make_unique<PosixFileReader>(fd, static_cast<std::uint64_t>(st.st_size));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

namespace {

// Only what the program could have made itself may be replaced: nothing, a plain file, or a
// link (replaced, not followed).
bool mayReplace(int dir, const std::string& leaf) {
    struct stat st;
    if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

std::uint64_t randomBits() {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
    // No entropy yet (early boot): a unique enough name, and O_EXCL catches any clash.
    static std::atomic<std::uint64_t> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
           counter.fetch_add(0x9E3779B97F4A7C15ull);
}

// ".name.0123456789abcdef.tmp": hidden, beside the final name, and never a name that the
// program reads. The final name is cut so that the whole stays within a name's 255 bytes.
constexpr std::size_t kTempLeafMax = 200;
constexpr std::size_t kTempHexDigits = 16;

std::string tempName(const std::string& leaf) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                  static_cast<unsigned long long>(randomBits()));
    std::string name = ".";
    name.append(leaf, 0, kTempLeafMax).append(suffix);
    return name;
}

class PosixFileWriter final : public FileWriter {
public:
    PosixFileWriter(const Text& path, int dir, std::string leaf, std::string temp, int fd)
        : path_(path), dir_(dir), leaf_(std::move(leaf)), temp_(std::move(temp)), fd_(fd) {}
    ~PosixFileWriter() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlinkat(dir_, temp_.c_str(), 0);
        ::close(dir_);
    }
    bool write(const void* data, std::size_t size) override {
        if (ok_ && !writeAll(fd_, data, size)) ok_ = false;
        if (ok_ && size > 0) {
            // The disk starts on each piece as it is written, so the fsync at the commit, which
            // ends a pass, has little left to wait for. Only a hint: the fsync decides.
            ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(size),
                              SYNC_FILE_RANGE_WRITE);
            written_ += size;
        }
        return ok_;
    }
    bool commit() override {
        if (fd_ < 0 || committed_) return false;
        // On the disk before the rename: after a power loss the name holds the old file or
        // the new one, never a new one with its data missing.
        if (ok_ && !(fileStep(FileStep::Sync, path_) && ::fsync(fd_) == 0)) ok_ = false;
        if (::close(fd_) != 0) ok_ = false;
        fd_ = -1;
        if (!ok_) return false;
        fileStep(FileStep::Rename, path_);
        {
            // A closing program deletes its files once it has passed this guard: none may
            // appear after that. What stands at the name is looked at again, as it may have
            // been swapped since the create; only the moment between this look and the rename
            // remains open to a swap, which no call of the system closes.
            const StopGuard guard;
            if (!guard.allowed() || !mayReplace(dir_, leaf_)) return false;
            if (::renameat(dir_, temp_.c_str(), dir_, leaf_.c_str()) != 0) return false;
            committed_ = true;
        }
        fileStep(FileStep::Renamed, path_);
        return true;
    }

private:
    Text path_;
    int dir_;
    std::string leaf_, temp_;
    int fd_;
    bool ok_ = true;
    bool committed_ = false;
    std::size_t written_ = 0;
};

}  // namespace

std::unique_ptr<FileWriter> createFile(const Text& path) {
    std::string leaf;
    int dir = openHeldParent(path, leaf);
    if (dir < 0) dir = openParentFolder(path, leaf);
    if (dir < 0) return nullptr;
    if (!mayReplace(dir, leaf)) {
        ::close(dir);
        return nullptr;
    }
    // O_EXCL with O_CREAT never opens an existing name, a link included; a name planted in
    // the way only costs another try.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = tempName(leaf);
        int fd = -1;
        {
            // Guarded as the rename is: a closing program's clean-up finds every temporary file.
            const StopGuard guard;
            if (!guard.allowed()) break;
            // The user's alone: a snapshot lists every file of a drive with its time.
            fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
        }
        if (fd >= 0) {
            auto out =
                std::make_unique<PosixFileWriter>(path, dir, std::move(leaf), std::move(temp), fd);
            fileStep(FileStep::Created, path);
            return out;
        }
        if (errno != EEXIST) break;
    }
    ::close(dir);
    return nullptr;
}

bool removeOwnedFile(const Text& path) {
    std::string leaf;
    const int dir = openHeldParent(path, leaf);
    if (dir < 0) return removePlainFile(path);
    struct stat st;
    bool gone = false;
    if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        gone = errno == ENOENT;
    else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        gone = ::unlinkat(dir, leaf.c_str(), 0) == 0 || errno == ENOENT;
    ::close(dir);
    return gone;
}

bool isTempNameOf(std::string_view name, std::string_view leaf) {
    const std::string_view head = leaf.substr(0, kTempLeafMax);
    constexpr std::string_view tail = ".tmp";
    if (name.size() != 1 + head.size() + 1 + kTempHexDigits + tail.size()) return false;
    if (name[0] != '.' || name.substr(1, head.size()) != head) return false;
    std::string_view rest = name.substr(1 + head.size());
    if (rest[0] != '.' || rest.substr(1 + kTempHexDigits) != tail) return false;
    for (char c : rest.substr(1, kTempHexDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace runtime

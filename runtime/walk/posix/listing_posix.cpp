// Folder listings on POSIX: names from getdents64, kinds and (with times) the entries' own
// modification times from fstatat relative to the open folder, never through a link. Below the
// root of a bounded walk a folder is opened through no link at all, so a folder swapped for a
// link after its parent was read is not followed.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "runtime/system/file_io.h"
#include "runtime/system/posix/native_fs.h"
#include "runtime/system/threads.h"
#include "runtime/walk/listing.h"
#include "runtime/walk/posix/kernel_fs.h"
#include "runtime/walk/posix/listing_fault.h"

namespace runtime {

namespace {

// The errors of a listing, as the portable rules take them: a process's folder in /proc that
// went away gives EINVAL, a link where a folder was ELOOP; EIO and ESTALE leave the folder
// unknown, not gone.
ListingVerdict verdictOf(int error) {
    switch (error) {
        case ENOENT:
        case EINVAL:
            return {ListingOutcome::Gone, FolderError::Missing};
        case ENOTDIR:
        case ELOOP:
            return {ListingOutcome::Gone, FolderError::NotFolder};
        case EACCES:
        case EPERM:
            return {ListingOutcome::Unread, FolderError::Denied};
        case EMFILE:
        case ENFILE:
            return {ListingOutcome::Failed, FolderError::TooManyOpen};
        case ENOMEM:
        case ENOBUFS:
            return {ListingOutcome::Failed, FolderError::NoMemory};
        case ENAMETOOLONG:
            return {ListingOutcome::Failed, FolderError::PathTooLong};
        case ENOTCONN:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ECONNRESET:
        case ECONNABORTED:
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
            return {ListingOutcome::Failed, FolderError::Network};
        default:  // EIO, ESTALE, ENXIO ...
            return {ListingOutcome::Unread, FolderError::Device};
    }
}

std::atomic<ListingFault> gFault{nullptr};
std::atomic<bool> gKindsUnknown{false};

// openat2 with RESOLVE_NO_SYMLINKS: the path fails with ELOOP if any part of it is a link.
int openNoLinks(int dir, const char* path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(::syscall(SYS_openat2, dir, path, &how, sizeof how));
}

// The same for a path of any length, in pieces of whole names as native_fs walks long paths.
int openBelow(int root, std::string_view rest, int flags) {
    if (rest.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    constexpr std::size_t kPiece = PATH_MAX / 2;
    int at = root;
    std::string piece;
    while (rest.size() >= kPiece) {
        const std::size_t cut = rest.rfind('/', kPiece);
        if (cut == std::string_view::npos || cut == 0) {
            if (at != root) ::close(at);
            errno = ENAMETOOLONG;
            return -1;
        }
        piece.assign(rest.substr(0, cut));
        const int next = openNoLinks(at, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        if (at != root) ::close(at);
        errno = saved;
        if (next < 0) return -1;
        at = next;
        rest.remove_prefix(cut + 1);
    }
    piece.assign(rest.empty() ? std::string_view(".") : rest);
    const int fd = openNoLinks(at, piece.c_str(), flags);
    const int saved = errno;
    if (at != root) ::close(at);
    errno = saved;
    return fd;
}

ssize_t readEntries(const std::string& native, int read, int fd, std::vector<char>& into) {
    if (const ListingFault fault = gFault.load(std::memory_order_relaxed))
        if (const int error = fault(native, read)) {
            errno = error;
            return -1;
        }
    return ::getdents64(fd, into.data(), into.size());
}

// An entry's own stat, relative to its open folder, never through a link.
int statEntry(const std::string& native, int fd, const char* name, struct stat& st) {
    if (const ListingFault fault = gFault.load(std::memory_order_relaxed))
        if (const int error = fault(native + name, kEntryStat)) {
            errno = error;
            return -1;
        }
    return ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW);
}

// The first eight bytes of a name (fewer padded with zeros) as a number whose order is theirs.
std::uint64_t headOf(std::string_view name) {
    std::uint64_t head = 0;
    const std::size_t n = std::min<std::size_t>(name.size(), 8);
    for (std::size_t i = 0; i < n; ++i)
        head |= std::uint64_t{static_cast<unsigned char>(name[i])} << (56 - 8 * i);
    return head;
}

// What one thread reads before sorting; kept between listings, so a walk allocates nothing
// per entry and little per folder.
constexpr std::size_t kScratchKept = 1 << 20;
constexpr std::size_t kEntriesBuffer = 64 * 1024;

struct Scratch {
    Text bytes;  // the names, converted, one after the other
    std::vector<std::uint32_t> ends;
    std::vector<std::uint8_t> folder;
    std::vector<DateTime> times;
    // Each name's place, with its first eight bytes as a number that sorts as they do: most
    // names differ there, so few comparisons read the names themselves.
    struct Sorted {
        std::uint64_t head;
        std::uint32_t index;
    };
    std::vector<Sorted> order;
    std::vector<char> entries;  // what the system hands over, before it is sorted out

    std::string_view name(std::uint32_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
    void clear() {
        bytes.clear();
        ends.clear();
        folder.clear();
        times.clear();
        order.clear();
    }
};

// The scratch of the listings under way, and a few kept for the next ones. Not thread_local: one
// with a destructor registers it at a thread's first listing, and glibc ends the process when
// that registration finds no memory.
constexpr std::size_t kScratchesKept = 32;
std::mutex gScratchMutex;
// Never destroyed: a worker may still list while the program ends.
auto& gScratches = *new std::vector<std::unique_ptr<Scratch>>();

struct ScratchLease {
    ScratchLease() {
        {
            std::lock_guard lock(gScratchMutex);
            gScratches.reserve(kScratchesKept);  // so that giving one back never allocates
            if (!gScratches.empty()) {
                scratch = std::move(gScratches.back());
                gScratches.pop_back();
            }
        }
        if (!scratch) scratch = std::make_unique<Scratch>();
    }
    ~ScratchLease() {
        // One that grew for a huge folder goes.
        if (scratch->bytes.capacity() > kScratchKept) return;
        std::lock_guard lock(gScratchMutex);
        if (gScratches.size() < kScratchesKept) gScratches.push_back(std::move(scratch));
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    std::unique_ptr<Scratch> scratch;
};

}  // namespace

struct ListingBounds {
    ListingBounds() = default;
    ListingBounds(const ListingBounds&) = delete;
    ListingBounds& operator=(const ListingBounds&) = delete;
    ~ListingBounds() {
        if (rootFd >= 0) ::close(rootFd);
    }

    // The root folder as the walk began with it, and its prefix (UTF-8): the folders below it
    // are opened from here through no link. Without openat2 (an old kernel, a sandbox that
    // refuses it) only the last name of a folder's path is kept from being a link.
    int rootFd = -1;
    bool noLinksBelow = false;
    std::string rootNative;
    bool rootKnown = false;
    dev_t rootDevice = 0;
    std::vector<dev_t> kernelDevices;
    bool ownKnown = false;
    dev_t ownDevice = 0;
    ino_t ownInode = 0;
    std::vector<std::string> ownNames;  // UTF-8, as listed

    // A kernel file system's mount below the root: the root's own file system is walked.
    bool leavesOut(const struct stat& folder) const {
        return rootKnown && folder.st_dev != rootDevice &&
               std::binary_search(kernelDevices.begin(), kernelDevices.end(), folder.st_dev);
    }
    bool isOwnFolder(const struct stat& folder) const {
        return ownKnown && folder.st_dev == ownDevice && folder.st_ino == ownInode;
    }
    bool isOwnName(std::string_view name) const {
        for (const std::string& own : ownNames)
            if (name == own || isTempNameOf(name, own)) return true;
        return false;
    }
};

std::shared_ptr<const ListingBounds> makeListingBounds(const Text& rootPrefix,
                                                       const Text& ownFolder,
                                                       const std::vector<Text>& ownNames) {
    auto bounds = std::make_shared<ListingBounds>();
    bounds->rootNative = toUtf8(rootPrefix);
    // The root itself may be a link: the user named it.
    bounds->rootFd = openUtf8(bounds->rootNative.empty() ? std::string(".") : bounds->rootNative,
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (bounds->rootFd >= 0) {
        const int probe = openNoLinks(bounds->rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        bounds->noLinksBelow = probe >= 0;
        if (probe >= 0) ::close(probe);
    }
    struct stat st;
    // As the listing opens them: links followed.
    if (nativeStat(rootPrefix.empty() ? Text(".") : rootPrefix, st, true)) {
        bounds->rootKnown = true;
        bounds->rootDevice = st.st_dev;
        bounds->kernelDevices = kernelFileSystemDevices();
    }
    if (!ownNames.empty() && nativeStat(ownFolder.empty() ? Text("/") : ownFolder, st, true)) {
        bounds->ownKnown = true;
        bounds->ownDevice = st.st_dev;
        bounds->ownInode = st.st_ino;
        for (const Text& name : ownNames)
            bounds->ownNames.push_back(toUtf8(name));
    }
    return bounds;
}

void setListingFault(ListingFault fault) {
    gFault.store(fault);
}

void setListingKindsUnknown(bool on) {
    gKindsUnknown.store(on);
}

namespace {

int openFolder(const std::string& native, const ListingBounds* bounds) {
    if (const ListingFault fault = gFault.load(std::memory_order_relaxed))
        if (const int error = fault(native, 0)) {
            errno = error;
            return -1;
        }
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const std::string_view path = native == "." ? std::string_view() : std::string_view(native);
    const std::string& root = bounds ? bounds->rootNative : native;
    if (!bounds || !path.starts_with(root) || (root.empty() && path.starts_with('/')))
        return openUtf8(native, kFlags);
    if (bounds->noLinksBelow)
        return openBelow(bounds->rootFd, path.substr(bounds->rootNative.size()), kFlags);
    if (path.size() == bounds->rootNative.size()) return openUtf8(native, kFlags);
    // A trailing separator would have the last name followed even with O_NOFOLLOW.
    std::string leafLast = native;
    while (leafLast.size() > 1 && leafLast.back() == '/')
        leafLast.pop_back();
    return openUtf8(leafLast, kFlags | O_NOFOLLOW);
}

}  // namespace

void readListing(const Text& dir, bool withTimes, const ListingBounds* bounds, Listing& out) {
    std::string native = toUtf8(dir);
    const bool root = bounds && native == bounds->rootNative;
    if (native.empty()) native.push_back('.');  // the current folder
    int fd = openFolder(native, bounds);
    if (fd < 0) {
        endListingOn(out, verdictOf(errno), root);
        return;
    }
    bool ownFolder = false;
    if (bounds) {
        struct stat self;
        if (::fstat(fd, &self) == 0) {
            if (!root && bounds->leavesOut(self)) {
                ::close(fd);
                return;
            }
            ownFolder = bounds->isOwnFolder(self);
        }
    }
    const ScratchLease lease;
    Scratch& raw = *lease.scratch;
    raw.clear();
    // The entries straight from the system in large pieces: a directory stream would cost a
    // stat, two fcntl calls and a buffer per folder, and a walk lists tens of thousands.
    raw.entries.resize(kEntriesBuffer);
    const bool kindsUnknown = gKindsUnknown.load(std::memory_order_relaxed);
    int error = 0;  // the one that ended the listing
    bool stopped = false;
    for (int read = 1; !error && !stopped; ++read) {
        const ssize_t got = readEntries(native, read, fd, raw.entries);
        if (got <= 0) {
            if (got < 0) error = errno;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(raw.entries.data() + at);
            at += e->d_reclen;
            const std::string_view nativeName(e->d_name);
            const unsigned char type =
                kindsUnknown ? static_cast<unsigned char>(DT_UNKNOWN) : e->d_type;
            bool folder = type == DT_DIR;
            DateTime time{};
            const bool isDot = nativeName == "." || nativeName == "..";
            if (type == DT_UNKNOWN || (withTimes && !folder && !isDot)) {
                struct stat st;
                if (statEntry(native, fd, e->d_name, st) != 0) {
                    // A folder that may be listed but not searched (mode 444) gives no
                    // entry's time or kind: its contents are unknown.
                    if (verdictOf(errno).outcome != ListingOutcome::Gone) {
                        error = errno;
                        break;
                    }
                    // Vanished while listed: of a known kind it stays, its time unread.
                    if (type == DT_UNKNOWN) continue;
                } else {
                    folder = S_ISDIR(st.st_mode);
                    time = {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec), true};
                }
            }
            if (ownFolder && !folder && bounds->isOwnName(nativeName)) continue;
            appendFromUtf8(raw.bytes, nativeName);
            raw.ends.push_back(static_cast<std::uint32_t>(raw.bytes.size()));
            raw.folder.push_back(folder);
            raw.times.push_back(time);
        }
        // A folder of a million names takes seconds to read: a close must not wait for it.
        // The listing then counts as failed, so nothing takes it for the folder's contents.
        stopped = jobStopping();
    }
    ::close(fd);
    if (stopped) {
        failListing(out, FolderError::None);
        return;
    }
    if (error) {
        endListingOn(out, verdictOf(error), root);
        // Gone part way: what was read is what the folder had.
        if (out.failed || out.unread) return;
    }
    const auto n = static_cast<std::uint32_t>(raw.ends.size());
    raw.order.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
        raw.order[i] = {headOf(raw.name(i)), i};
    std::sort(raw.order.begin(), raw.order.end(),
              [&raw](const Scratch::Sorted& a, const Scratch::Sorted& b) {
                  if (a.head != b.head) return a.head < b.head;
                  return raw.name(a.index) < raw.name(b.index);
              });
    takeListingStorage(out);
    out.bytes.reserve(raw.bytes.size());
    out.ends.reserve(n);
    out.folder.reserve(n);
    if (withTimes) out.times.reserve(n);
    for (const Scratch::Sorted& sorted : raw.order) {
        const std::uint32_t i = sorted.index;
        out.bytes += raw.name(i);
        out.ends.push_back(static_cast<std::uint32_t>(out.bytes.size()));
        out.folder.push_back(raw.folder[i]);
        if (withTimes) out.times.push_back(raw.times[i]);
    }
    // A huge folder's scratch would stay with the thread for the rest of its life.
}

}  // namespace runtime

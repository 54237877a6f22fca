// Folder listings on POSIX: names from getdents64, kinds and (with times) the entries' own
// modification times from fstatat relative to the open folder, never through a link.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "runtime/listing.h"
#include "runtime/posix/native_fs.h"
#include "runtime/threads.h"

namespace runtime {

unsigned usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The errors after which a folder has no names and that is all: it is missing (or cannot
// exist: a name too long, a loop of links), it is not a folder, or it may not be read. Any
// other error (no descriptor or memory left, a disk error) fails the listing.
bool isFoldersOwn(int error) {
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM ||
           error == ELOOP || error == ENAMETOOLONG;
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
    std::vector<std::uint32_t> order;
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

}  // namespace

void readListing(const Text& dir, bool withTimes, Listing& out) {
    std::string native = toUtf8(dir);
    if (native.empty()) native.push_back('.');  // the current folder
    int fd = openUtf8(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        out.failed = !isFoldersOwn(errno);
        return;
    }
    thread_local Scratch raw;
    raw.clear();
    // The entries straight from the system in large pieces: a directory stream would cost a
    // stat, two fcntl calls and a buffer per folder, and a walk lists tens of thousands.
    raw.entries.resize(kEntriesBuffer);
    bool failed = false;
    for (;;) {
        const ssize_t got = ::getdents64(fd, raw.entries.data(), raw.entries.size());
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(raw.entries.data() + at);
            at += e->d_reclen;
            const std::string_view nativeName(e->d_name);
            bool folder = e->d_type == DT_DIR;
            DateTime time{};
            const bool isDot = nativeName == "." || nativeName == "..";
            if (e->d_type == DT_UNKNOWN || (withTimes && !folder && !isDot)) {
                struct stat st;
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (e->d_type != DT_UNKNOWN) {
                        // Its kind is known; its time stays unread, like any time that cannot be.
                    } else if (errno == ENOENT || errno == EACCES || errno == EPERM) {
                        continue;  // vanished while listed, or the folder may not be searched
                    } else {
                        failed = true;  // its kind is unknown: the entry cannot be placed
                        break;
                    }
                } else {
                    folder = S_ISDIR(st.st_mode);
                    time = {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec), true};
                }
            }
            appendFromUtf8(raw.bytes, nativeName);
            raw.ends.push_back(static_cast<std::uint32_t>(raw.bytes.size()));
            raw.folder.push_back(folder);
            raw.times.push_back(time);
        }
        // A folder of a million names takes seconds to read: a close must not wait for it.
        // The listing then counts as failed, so nothing takes it for the folder's contents.
        if (stopRequested()) failed = true;
        if (failed) break;
    }
    ::close(fd);
    if (failed) {
        out.failed = true;
        return;
    }
    const auto n = static_cast<std::uint32_t>(raw.ends.size());
    raw.order.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
        raw.order[i] = i;
    std::sort(raw.order.begin(), raw.order.end(),
              [](std::uint32_t a, std::uint32_t b) { return raw.name(a) < raw.name(b); });
    out.bytes.reserve(raw.bytes.size());
    out.ends.reserve(n);
    out.folder.reserve(n);
    if (withTimes) out.times.reserve(n);
    for (std::uint32_t i : raw.order) {
        out.bytes += raw.name(i);
        out.ends.push_back(static_cast<std::uint32_t>(out.bytes.size()));
        out.folder.push_back(raw.folder[i]);
        if (withTimes) out.times.push_back(raw.times[i]);
    }
    // A huge folder's scratch would stay with the thread for the rest of its life.
    if (raw.bytes.capacity() > kScratchKept) raw = Scratch{};
}

}  // namespace runtime

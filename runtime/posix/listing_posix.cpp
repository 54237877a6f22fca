// Folder listings on POSIX: names from readdir, kinds and (with times) the entries' own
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

}  // namespace

void readListing(const Text& dir, bool withTimes, Listing& out) {
    std::string native = toUtf8(dir);
    if (native.empty()) native = ".";
    int fd = openUtf8(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        out.failed = !isFoldersOwn(errno);
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        out.failed = true;
        return;
    }
    struct Raw {
        Text name;
        bool folder;
        DateTime time;
    };
    std::vector<Raw> raw;
    bool failed = false;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            failed = errno != 0;
            break;
        }
        Raw r{fromUtf8(e->d_name), e->d_type == DT_DIR, {}};
        const bool isDot = r.name == "." || r.name == "..";
        if (e->d_type == DT_UNKNOWN || (withTimes && !r.folder && !isDot)) {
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
                r.folder = S_ISDIR(st.st_mode);
                r.time = {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec), true};
            }
        }
        raw.push_back(std::move(r));
    }
    ::closedir(d);
    if (failed) {
        out.failed = true;
        return;
    }
    std::sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.name < b.name; });
    std::size_t bytes = 0;
    for (const Raw& r : raw)
        bytes += r.name.size();
    out.bytes.reserve(bytes);
    out.ends.reserve(raw.size());
    out.folder.reserve(raw.size());
    if (withTimes) out.times.reserve(raw.size());
    for (const Raw& r : raw) {
        out.bytes += r.name;
        out.ends.push_back(static_cast<std::uint32_t>(out.bytes.size()));
        out.folder.push_back(r.folder);
        if (withTimes) out.times.push_back(r.time);
    }
}

}  // namespace runtime

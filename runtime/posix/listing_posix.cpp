// Folder listings on POSIX: names from readdir, kinds and (with times) the entries' own
// modification times from fstatat relative to the open folder, never through a link.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

void readListing(const Text& dir, bool withTimes, Listing& out) {
    std::string native = toUtf8(dir);
    if (native.empty()) native = ".";
    int fd = openUtf8(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    struct Raw {
        Text name;
        bool folder;
        DateTime time;
    };
    std::vector<Raw> raw;
    while (dirent* e = ::readdir(d)) {
        Raw r{fromUtf8(e->d_name), e->d_type == DT_DIR, {}};
        const bool isDot = r.name == "." || r.name == "..";
        if (e->d_type == DT_UNKNOWN || (withTimes && !r.folder && !isDot)) {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (e->d_type == DT_UNKNOWN) continue;  // vanished while listed
            } else {
                r.folder = S_ISDIR(st.st_mode);
                r.time = {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec), true};
            }
        }
        raw.push_back(std::move(r));
    }
    ::closedir(d);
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

/*
 * Answers what stands at a path, reads a plain file's first bytes, claims a folder for this
 * process and finds the executable's folder. fileExists, fileStart and folderExists follow links;
 * ownFileExists judges the entry itself. The one thing that outlives a call here is the descriptor
 * claimFolder leaves open after a successful claim.
 */
#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "runtime/posix/other_copy.h"
#include "runtime/system/posix/native_fs.h"

namespace runtime {

// Anything but a folder counts, a device or a pipe too.
bool fileExists(const Text& path) {
    struct stat st;
    if (!nativeStat(path, st, true)) return false;
    return !S_ISDIR(st.st_mode);
}

// False means no plain file; one that cannot be opened still gives true, with head empty.
bool fileStart(const Text& path, std::size_t limit, Text& head) {
    head.clear();
    struct stat st;
    if (!nativeStat(path, st, true) || !S_ISREG(st.st_mode)) return false;
    // O_NONBLOCK keeps the open from waiting should a pipe have taken the file's place.
    const int fd = nativeOpen(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;
    // Swapped for something else since the look: only a plain file is read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(limit);
        std::size_t got = 0;
        // With limit 10 and a 6-byte file, got reaches 6, the next read gives 0 and head shrinks
        // to 6.
        while (got < limit) {
            const ssize_t n = ::read(fd, head.data() + got, limit - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        head.resize(got);
    }
    ::close(fd);
    return true;
}

bool folderExists(const Text& path) {
    struct stat st;
    return nativeStat(path, st, true) && S_ISDIR(st.st_mode);
}

bool ownFileExists(const Text& path) {
    struct stat st;
    std::string leaf;
    const int dir = openHeldParent(path, leaf);
    // Without a held parent the whole path is looked up, still not following a final link.
    if (dir < 0) return nativeStat(path, st, false) && S_ISREG(st.st_mode);
    const bool there = ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    return there && S_ISREG(st.st_mode);
}

bool claimFolder(const Text& folder) {
    const int fd =
        nativeOpen(folder.empty() ? Text("/") : folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {  // nothing to share it with
        if (fd >= 0) ::close(fd);
        return true;
    }
    const ClaimOutcome outcome = claimOwnName(st);
    // Held open while the lock is: its identity, which names the lock, then stays the folder's.
    if (outcome != ClaimOutcome::Claimed) ::close(fd);
    return outcome != ClaimOutcome::HeldByOwnCopy;
}

Text runDirectory() {
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) return Text();
    // readlink writes no terminator, so its count sets the length.
    exe.resize(static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return Text();
    return fromUtf8(exe.substr(0, slash));
}

}  // namespace runtime

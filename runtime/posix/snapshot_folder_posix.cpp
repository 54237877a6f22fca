#include "runtime/snapshot_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files.h"
#include "runtime/posix/toolkit_qt.h"
#include "runtime/system/file_io.h"
#include "runtime/system/posix/native_fs.h"
#include "runtime/system/threads.h"

namespace runtime {
namespace {

bool writable(const std::string& dir) {
    return !dir.empty() && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

FolderProblem problemOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return FolderProblem::NoRight;
        case EROFS:
            return FolderProblem::ReadOnly;
        case ENOTDIR:
        case EEXIST:
            return FolderProblem::NotFolder;
        case ENOSPC:
        case EDQUOT:
            return FolderProblem::Full;
        default:
            return FolderProblem::Other;
    }
}

// A folder of this user's alone: a real folder (not a link), owned by the user, and closed to
// everybody else.
FolderProblem privateFolder(const std::string& dir) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return problemOf(errno);
    if (S_ISLNK(st.st_mode)) return FolderProblem::Link;
    if (!S_ISDIR(st.st_mode)) return FolderProblem::NotFolder;
    if (st.st_uid != ::geteuid()) return FolderProblem::NotOwn;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return problemOf(errno);
    return writable(dir) ? FolderProblem::None : problemOf(errno);
}

// Creates the missing folders of an absolute path with mode 0700, as the XDG rules ask.
FolderProblem makeFolders(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return problemOf(errno);
        if (slash == std::string::npos) return FolderProblem::None;
    }
}

std::string absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string cacheFolder() {
    std::string cache = absoluteEnv("XDG_CACHE_HOME");
    if (!cache.empty()) return cache;
    std::string home = absoluteEnv("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            home = pw->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.cache";
}

// The per-user folder below base (in `dir`), made (with base) when missing; why it cannot be
// had, when it cannot.
FolderProblem userFolderIn(const std::string& base, std::string& dir) {
    dir.clear();
    if (base.empty()) return FolderProblem::NoCacheFolder;
    dir = base;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    dir += '/';
    dir += kUserFolderName;
    if (const FolderProblem p = makeFolders(base); p != FolderProblem::None) return p;
    struct stat st;
    if (::stat(base.c_str(), &st) != 0) return problemOf(errno);
    if (!S_ISDIR(st.st_mode)) return FolderProblem::NotFolder;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return problemOf(errno);
    return privateFolder(dir);
}

bool ownedByThisUser(const std::string& dir) {
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// An installed copy: the executable in a bin folder whose share folder holds our desktop
// entry, as the package and `cmake --install` lay it out. Root may write /usr/bin, but its
// snapshots of a drive belong in its own cache folder, not among the system's programs.
bool installedIn(const std::string& exeFolder) {
    constexpr std::string_view bin = "/bin";
    if (!std::string_view(exeFolder).ends_with(bin)) return false;
    const std::string entry = exeFolder.substr(0, exeFolder.size() - bin.size()) +
                              "/share/applications/org.tobrik.FolderCompare.desktop";
    struct stat st;
    return ::stat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// OwnFiles in the file system's own bytes, so that removing them needs no conversion.
struct NativeOwnFiles {
    std::string folder;
    std::vector<std::string> files, written;
};

NativeOwnFiles nativeOf(const OwnFiles& own) {
    NativeOwnFiles n;
    n.folder = own.folder.empty() ? std::string("/") : toUtf8(own.folder);
    for (const Text& f : own.files)
        n.files.push_back(toUtf8(f));
    n.written = n.files;
    for (const Text& f : own.written)
        n.written.push_back(toUtf8(f));
    return n;
}

bool isOwn(const NativeOwnFiles& own, std::string_view name) {
    for (const std::string& f : own.files)
        if (name == f) return true;
    for (const std::string& f : own.written)
        if (isTempNameOf(name, f)) return true;
    return false;
}

// The folder is opened once, not through a link, and every name is looked at and removed
// relative to it; only system calls and local memory, as it also runs while the process ends.
void sweep(const NativeOwnFiles& own) {
    // The snapshot folder as it was checked at start, whatever stands at its path now.
    int fd = openHeldFolder(own.folder);
    if (fd < 0) fd = ::open(own.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> doomed;
    while (const dirent* e = ::readdir(dir))
        if (isOwn(own, e->d_name)) doomed.emplace_back(e->d_name);
    for (const std::string& name : doomed) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir);
}

// Set once and never freed: it is read while the process ends, after other objects are gone.
NativeOwnFiles* gOnLostDisplay = nullptr;

// The display is gone and the toolkit ends the process: the job is stopped (the UI thread
// serves no more calls, so it is only waited for), then what it and this run wrote goes.
void lostDisplay() {
    if (!gOnLostDisplay) return;
    requestStop();
    for (int waited = 0; workerRunning() && waited < kCloseWaitMs; waited += 5)
        ::usleep(5000);
    sweep(*gOnLostDisplay);
    if (workerRunning()) {
        // Stuck in a call that never returns: the process must not unwind under it.
        std::fflush(nullptr);
        ::_exit(kNoDisplayExitCode);
    }
}

}  // namespace

Text userSnapshotFolder() {
    // On disk, not in the runtime folder: that is memory, too small for a drive's snapshots.
    std::string dir;
    return userFolderIn(cacheFolder(), dir) == FolderProblem::None ? fromUtf8(dir) : Text();
}

bool installedCopy() {
    return installedIn(toUtf8(runDirectory()));
}

Text snapshotFolder(FolderProblem* why) {
    Text exeFolder = runDirectory();
    const std::string exe = toUtf8(exeFolder);
    // A portable copy's own folder, when it is this user's to write (the files are held in
    // it, checked as the user's: holdOwnFolder).
    if (writable(exe) && !installedIn(exe) && ownedByThisUser(exe.empty() ? "/" : exe)) {
        if (why) *why = FolderProblem::None;
        return exeFolder;
    }
    std::string dir;
    const FolderProblem p = userFolderIn(cacheFolder(), dir);
    if (why) *why = p;
    return fromUtf8(dir);
}

void removeLeftovers(const OwnFiles& own) {
    sweep(nativeOf(own));
}

void removeOnLostDisplay(const OwnFiles& own) {
    if (gOnLostDisplay) {
        *gOnLostDisplay = nativeOf(own);
        return;
    }
    gOnLostDisplay = new NativeOwnFiles(nativeOf(own));
    onDisplayLost(lostDisplay);
}

}  // namespace runtime

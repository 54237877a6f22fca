#include "runtime/snapshot_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "runtime/files.h"

namespace runtime {
namespace {

bool writable(const std::string& dir) {
    return !dir.empty() && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A folder of this user's alone: a real folder (not a link), owned by the user, and closed to
// everybody else.
bool privateFolder(const std::string& dir) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return writable(dir);
}

// Creates the missing folders of an absolute path with mode 0700, as the XDG rules ask.
bool makeFolders(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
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

// The per-user folder below base, made when missing; empty when it cannot be had.
std::string userFolderIn(const std::string& base, bool mayCreateBase) {
    if (base.empty()) return std::string();
    if (mayCreateBase && !makeFolders(base)) return std::string();
    struct stat st;
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
    std::string dir = base;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    dir += '/';
    dir += kUserFolderName;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return privateFolder(dir) ? dir : std::string();
}

}  // namespace

Text snapshotFolder() {
    Text exeFolder = runDirectory();
    if (writable(toUtf8(exeFolder))) return exeFolder;
    // The runtime folder is the session's own and goes at logout; it is never made here.
    std::string dir = userFolderIn(absoluteEnv("XDG_RUNTIME_DIR"), false);
    if (dir.empty()) dir = userFolderIn(cacheFolder(), true);
    return dir.empty() ? exeFolder : fromUtf8(dir);
}

}  // namespace runtime

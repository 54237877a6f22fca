/*
 * Sets up what tests need on a real disk and, on POSIX, around processes that may hang or die.
 * TempDir makes its folder in the constructor and clears it in the destructor, so a test's files
 * last as long as the object. runInChild forks and hands the pid to waitForChild, which turns the
 * way the child ended into one int. FileSizeLimit changes a limit and a signal disposition of the
 * whole process and puts both back when it goes out of scope.
 */
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

TempDir::TempDir() {
#ifdef _WIN32
    // An existing folder makes create_directory return false without an error, so the next number
    // is tried; a real error ends the loop by throwing. Mixing in the process id keeps test
    // processes started at the same tick apart.
    for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n) {
        fs::path p = fs::temp_directory_path() / ("tobrik-test-" + std::to_string(n));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
        if (ec) throw std::runtime_error("cannot create a temporary folder");
    }
#else
    // mkdtemp overwrites the X's in place, so it needs a writable string, which then holds the
    // real name.
    std::string tmpl = (fs::temp_directory_path() / "tobrik-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
}

runtime::Text TempDir::text() const {
    const std::u8string u = path_.u8string();
    return gb(std::string_view(reinterpret_cast<const char*>(u.data()), u.size()));
}

TempDir::~TempDir() {
    std::error_code ec;
    // Give back rights a test may have taken away, so everything can go.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so links are left out: otherwise the rights of a folder
        // outside the tree could change. The rights must come back before the increment, which is
        // what opens the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void writeFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void setMtime(const fs::path& p, long long seconds, long nanoseconds) {
#ifdef _WIN32
    // Backup semantics let a folder be opened as well as a file, and the reparse-point flag opens
    // a link itself, not its target.
    HANDLE h =
        CreateFileW(p.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // FILETIME counts 100 ns steps from 1601, which is 11644473600 s before 1970. With seconds 0
    // and nanoseconds 250 this gives 116444736000000000 + 2; the remaining 50 ns are lost.
    const long long ticks = (seconds + 11644473600LL) * 10000000LL + nanoseconds / 100;
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(h, nullptr, &ft, &ft);
    CloseHandle(h);
#else
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
#endif
}

#ifndef _WIN32
// The body works on a copy of the parent's memory, so its exit code is what comes back here, cut
// to 8 bits: a body returning -1 reads as 255, not as kHung.
int runInChild(int timeoutMs, const std::function<int()>& body) {
    std::fflush(nullptr);  // else the child's _exit may still write what the parent buffered
    const pid_t pid = fork();
    if (pid < 0) return kHung;
    if (pid == 0) _exit(body());
    return waitForChild(pid, timeoutMs);
}

int waitForChild(int pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This wait blocks until the killed child is reaped, so it leaves no zombie behind.
            waitpid(pid, &status, 0);
            return kHung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137, the number a shell would show.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : kHung;
}

FileSizeLimit::FileSizeLimit(long bytes, bool dieOnLimit) {
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    oldCur_ = old.rlim_cur;
    oldMax_ = old.rlim_max;
    oldHandler_ = signal(SIGXFSZ, dieOnLimit ? SIG_DFL : SIG_IGN);
    struct rlimit small = old;
    // The hard limit stays as it was, so the destructor may raise the soft one again without
    // privileges.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit old;
    old.rlim_cur = static_cast<rlim_t>(oldCur_);
    old.rlim_max = static_cast<rlim_t>(oldMax_);
    // The limit goes back first, while the signal setting chosen for it is still in force.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler_);
}

#endif

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

}  // namespace testing_support

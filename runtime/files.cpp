#include "runtime/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/native_fs.h"
#include "runtime/profile.h"
#include "runtime/read_ahead.h"

namespace runtime {

bool fileExists(const Text& path) {
    struct stat st;
    if (!nativeStat(path, st, true)) return false;
    return !S_ISDIR(st.st_mode);
}

bool deleteFile(const Text& path) {
    profileForget(path);
    return removePlainFile(path);
}

DateTime modificationTime(const Text& path) {
    DateTime t;
    if (takeQueuedTime(path, t)) return t;
    struct stat st;
    if (!nativeStat(path, st, false)) return t;
    t.seconds = st.st_mtim.tv_sec;
    t.nanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    t.valid = true;
    return t;
}

namespace {

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

Text dateTimeText(const DateTime& t) {
    if (!t.valid) return "0000-00-00 00:00:00.000000000";
    std::int64_t days = t.seconds / 86400;
    std::int64_t secs = t.seconds % 86400;
    if (secs < 0) secs += 86400, --days;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    // Formatted by hand: a pass writes one of these per file.
    char buf[40];
    char* p = buf;
    auto put = [&p](long long v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10)
            p[i] = static_cast<char>('0' + v % 10);
        p += width;
    };
    if (y < 0 || y > 9999) {  // far from any real file time; the general form will do
        char wide[80];
        std::snprintf(wide, sizeof wide, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%09d",
                      static_cast<long long>(y), m, d, static_cast<long long>(secs / 3600),
                      static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60),
                      t.nanoseconds);
        return wide;
    }
    put(y, 4), *p++ = '-', put(m, 2), *p++ = '-', put(d, 2), *p++ = ' ';
    put(secs / 3600, 2), *p++ = ':', put(secs / 60 % 60, 2), *p++ = ':', put(secs % 60, 2);
    *p++ = '.', put(t.nanoseconds, 9);
    return Text(buf, p);
}

bool writeBytes(const Text& path, const void* data, std::size_t size) {
    int fd = nativeOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, size);
    if (::close(fd) != 0) ok = false;
    return ok;
}

namespace {

struct TextFile {
    int fd = -1;
    std::string buffer;
    bool failed = false;

    void flush() {
        if (!buffer.empty() && !writeAll(fd, buffer.data(), buffer.size())) failed = true;
        buffer.clear();
    }
};

std::mutex gFilesMutex;
std::map<int, std::unique_ptr<TextFile>> gFiles;
int gNextFileNo = 1;

}  // namespace

int openForWriting(const Text& path, int /*mode*/, int /*share*/) {
    int fd = nativeOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    auto file = std::make_unique<TextFile>();
    file->fd = fd;
    std::lock_guard lock(gFilesMutex);
    int no = gNextFileNo++;
    gFiles.emplace(no, std::move(file));
    return no;
}

bool writeLine(int fileNo, std::string_view text) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(fileNo);
    if (it == gFiles.end()) return false;
    TextFile& f = *it->second;
    f.buffer.append(text);
    f.buffer.append("\r\n");
    if (f.buffer.size() >= (1u << 16)) f.flush();
    return !f.failed;
}

bool closeFile(int fileNo) {
    std::unique_ptr<TextFile> f;
    {
        std::lock_guard lock(gFilesMutex);
        auto it = gFiles.find(fileNo);
        if (it == gFiles.end()) return false;
        f = std::move(it->second);
        gFiles.erase(it);
    }
    f->flush();
    bool ok = !f->failed;
    if (::close(f->fd) != 0) ok = false;
    return ok;
}

bool claimFolder(const Text& folder) {
    int fd = nativeOpen(folder.empty() ? Text("/") : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;                               // nothing to share it with
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // held open for the process's life
    ::close(fd);
    return errno != EWOULDBLOCK;
}

Text runDirectory() {
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) return Text();
    exe.resize(static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return Text();
    return fromUtf8(exe.substr(0, slash));
}

}  // namespace runtime

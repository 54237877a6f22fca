// What the machine can do at least for a pass, as bench/run.sh measures the pass against it:
// N threads take folders from one queue, read each with getdents64 and stat every entry that
// is not a folder with fstatat (as the pass does, for its time), and write nothing.
//
//   tobrik_floor THREADS ROOT
//
// Prints seconds, the entries seen, and the CPU seconds and page faults of the walk
// (getrusage of the process around it), in the bench program's form.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> folders;
    unsigned busy = 0;  // threads reading a folder, which may queue more
};

std::atomic<long> gEntries{0};

void readFolder(const std::string& path, std::vector<char>& buffer,
                std::vector<std::string>& found) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    long entries = 0;
    for (;;) {
        const long got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += e->d_reclen;
            const std::string_view name(e->d_name);
            if (name == "." || name == "..") continue;
            ++entries;
            bool folder = e->d_type == DT_DIR;
            if (!folder) {
                struct stat st;
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    folder = S_ISDIR(st.st_mode);
            }
            if (folder) found.push_back(path + '/' + e->d_name);
        }
    }
    ::close(fd);
    gEntries += entries;
}

void work(Queue& q) {
    std::vector<char> buffer(64 * 1024);
    std::vector<std::string> found;
    std::unique_lock lock(q.mutex);
    for (;;) {
        q.changed.wait(lock, [&] { return !q.folders.empty() || q.busy == 0; });
        if (q.folders.empty()) return;  // nothing queued and nobody to queue more
        std::string path = std::move(q.folders.front());
        q.folders.pop_front();
        ++q.busy;
        lock.unlock();
        found.clear();
        readFolder(path, buffer, found);
        lock.lock();
        --q.busy;
        for (std::string& f : found)
            q.folders.push_back(std::move(f));
        q.changed.notify_all();
    }
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: tobrik_floor THREADS ROOT\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    Queue q;
    q.folders.emplace_back(argv[2]);
    rusage r0{};
    ::getrusage(RUSAGE_SELF, &r0);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&q] { work(q); });
    for (std::thread& t : pool)
        t.join();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage r1{};
    ::getrusage(RUSAGE_SELF, &r1);
    const double cpu =
        seconds(r1.ru_utime) + seconds(r1.ru_stime) - seconds(r0.ru_utime) - seconds(r0.ru_stime);
    std::printf("seconds=%.6f entries=%ld cpu_s=%.6f faults=%ld\n", s, gEntries.load(), cpu,
                (r1.ru_minflt + r1.ru_majflt) - (r0.ru_minflt + r0.ru_majflt));
    return 0;
}

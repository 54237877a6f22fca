// Linux: a thread's CPU time and its time ready to run without a core, from its scheduler
// figures (/proc/thread-self/schedstat, read again through one open descriptor); without them,
// the thread's CPU clock alone.
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "runtime/walk/in_flight.h"

namespace runtime {
namespace {

// Descriptors the rest of a pass may hold at once: the window's, the snapshot files', the
// listers' own listings.
constexpr rlim_t kOtherDescriptors = 128;
// Past this many reads in flight a share's server, not the walk, sets the pace, and each
// thread still costs a stack and a listing's buffers.
constexpr unsigned kMostInFlight = 64;

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

ReadClock::ReadClock() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}

ReadClock::~ReadClock() {
    if (fd_ >= 0) ::close(fd_);
}

ReadSample ReadClock::now(bool withCpu) {
    ReadSample s;
    s.start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    if (!withCpu) return s;
    // "<ns on a core> <ns ready without one> <slices>".
    char text[96];
    const ssize_t got = fd_ >= 0 ? ::pread(fd_, text, sizeof text - 1, 0) : -1;
    if (got > 0) {
        text[got] = '\0';
        char* rest = nullptr;
        s.cpu = std::strtoll(text, &rest, 10);
        s.queued = std::strtoll(rest, nullptr, 10);
        return s;
    }
    timespec t{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) s.cpu = nanoseconds(t);
    return s;
}

std::int64_t processCpuNanoseconds() {
    timespec t{};
    return ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) == 0 ? nanoseconds(t) : -1;
}

unsigned readsInFlightBound() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kMostInFlight;
    // A reading thread holds its clock's descriptor and its listing's, two while a long path
    // is opened a piece at a time.
    const rlim_t room = r.rlim_cur > kOtherDescriptors ? (r.rlim_cur - kOtherDescriptors) / 3 : 0;
    return static_cast<unsigned>(std::min<rlim_t>(room, kMostInFlight));
}

}  // namespace runtime

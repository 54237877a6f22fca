// Windows: a thread's CPU time from GetThreadTimes. It moves in scheduler ticks (about 16 ms),
// so one short read may show none or a whole tick; the controller judges windows of many reads,
// where that averages out. Windows tells no time spent ready without a core.
#include <windows.h>

#include <chrono>

#include "runtime/walk/in_flight.h"

namespace runtime {
namespace {

// Handles are no practical limit; past this many reads in flight a share's server, not the
// walk, sets the pace, and each thread still costs a stack and a listing's buffers.
constexpr unsigned kMostInFlight = 64;

std::int64_t nanoseconds(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return static_cast<std::int64_t>(v.QuadPart) * 100;
}

}  // namespace

ReadClock::ReadClock() = default;
ReadClock::~ReadClock() = default;

ReadSample ReadClock::now(bool withCpu) {
    ReadSample s;
    s.start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    if (!withCpu) return s;
    FILETIME created, ended, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        s.cpu = nanoseconds(kernel) + nanoseconds(user);
    return s;
}

std::int64_t processCpuNanoseconds() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return -1;
    return nanoseconds(kernel) + nanoseconds(user);
}

unsigned readsInFlightBound() {
    return kMostInFlight;
}

}  // namespace runtime

// Inside the runtime: how many folder reads the read-ahead keeps in flight. On a local disk a
// read is work for a core, and a thread per core is right; behind a network share or a slow
// device a read mostly waits, and many reads in flight on the same cores finish sooner. The
// controller watches how the reads spend their time and sizes the read-ahead by it.
//
// Why threads and not batched asynchronous calls (io_uring's statx): there is no asynchronous
// folder listing, so listings need threads anyway; a blocking stat on a network file system is
// handed to a kernel worker thread under io_uring, so it waits just as ours do; and Windows
// has no batch of FindFirstFileExW either. One design serves both platforms, a listing at a
// time per thread, and the descriptors held stay one per thread.
#pragma once

#include <cstdint>
#include <mutex>

namespace runtime {

// One read as the thread that made it saw it, in nanoseconds: its start and end on the steady
// clock, the CPU time the thread spent in it, and the time it stood ready to run while the
// cores were taken (0 where the system does not tell).
struct ReadSample {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t cpu = 0;
    std::int64_t queued = 0;
};

class InFlight {
public:
    // base: the reads kept in flight while reading is the cores' work (a thread per core);
    // bound: the most, whatever the reads wait for. processCpu gives the CPU time of the whole
    // process so far, in nanoseconds; cores, the cores it may use.
    InFlight(unsigned base, unsigned bound, unsigned cores, std::int64_t (*processCpu)());

    // Takes one read's times; returns the reads to keep in flight from now on. Any thread.
    unsigned note(const ReadSample& read);
    unsigned target() const;

    // Reads gathered before the controller judges them: at least this many, spanning this much
    // time of the reads added up (so a coarse CPU clock, such as Windows' scheduler tick,
    // averages out).
    static constexpr unsigned kWindowReads = 8;
    static constexpr std::int64_t kWindowNs = 100'000'000;
    // Waiting for more than this part of their time, reads are worth more threads; below the
    // lower mark, fewer. Between the two the count stays, so it does not swing on noise.
    static constexpr double kGrowAbove = 0.5;
    static constexpr double kShrinkBelow = 0.25;
    // And only while a read waits this long on average: a disk's or a server's answer, not a
    // lock or a page fault of the process.
    static constexpr std::int64_t kLeastWaitNs = 100'000;
    // The process using this part of its cores or more: the reads wait for the cores, and
    // more threads would only queue for them.
    static constexpr double kCoresBusy = 0.85;

private:
    void judge();

    const unsigned base_;
    const unsigned bound_;
    const unsigned cores_;
    std::int64_t (*const processCpu_)();
    mutable std::mutex mutex_;
    unsigned target_;
    // The window under way.
    unsigned reads_ = 0;
    std::int64_t wall_ = 0;  // the reads' times added up
    std::int64_t busy_ = 0;  // of which on a core or waiting for one
    std::int64_t first_ = 0;
    std::int64_t last_ = 0;
    std::int64_t cpuAtFirst_ = -1;
};

// The clocks of one thread's reads: made on the thread that reads, used there. A read's wall
// time costs next to nothing to take, its CPU time a system call: fast reads are measured one
// in kMeasureEvery, slow ones (a share's) every time.
class ReadClock {
public:
    ReadClock();
    ~ReadClock();
    ReadClock(const ReadClock&) = delete;
    ReadClock& operator=(const ReadClock&) = delete;

    static constexpr unsigned kMeasureEvery = 8;
    static constexpr std::int64_t kSlowReadNs = 1'000'000;

    // Before a read.
    void begin();
    // After it: true, with the read's times, when this read was measured.
    bool end(ReadSample& read);

private:
    // Platform: the steady clock now and, withCpu, the thread's CPU and ready times so far.
    ReadSample now(bool withCpu);

    int fd_ = -1;  // Linux: this thread's scheduler figures, kept open
    unsigned reads_ = 0;
    bool slow_ = false;  // the read before took long
    bool measuring_ = false;
    ReadSample before_;
};

// The reads' figures, from the start of `before` to `after`.
ReadSample between(const ReadSample& before, const ReadSample& after);

// Platform: the CPU time of the whole process, in nanoseconds.
std::int64_t processCpuNanoseconds();
// Platform: the most reads in flight that the descriptors (handles) allow, beside the rest of
// the program's, a listing holding one at a time.
unsigned readsInFlightBound();

}  // namespace runtime

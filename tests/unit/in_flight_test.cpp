// The controller of the read-ahead's reads in flight, fed the times of reads as a walk would
// see them: on a local disk it keeps a thread per core, behind a share it grows to its bound
// within a few windows, and it comes back when the reads stop waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/walk/in_flight.h"

namespace {

using runtime::InFlight;
using runtime::ReadSample;

std::int64_t gProcessCpu = 0;
std::int64_t processCpu() {
    return gProcessCpu;
}

// A stretch of reads all alike.
struct Phase {
    int reads;
    std::int64_t wallUs;   // each read's time
    int cpuPercent;        // of it on a core
    int queuedPercent;     // of it ready to run without a core
    int coresBusyPercent;  // what the whole process uses of its cores meanwhile
    unsigned expect;       // the reads kept in flight after the stretch
    int coarseEvery = 0;   // a coarse clock: every n-th read gets all the stretch's CPU time
};

struct Case {
    const char* what;
    unsigned base, bound;
    std::vector<Phase> phases;
};

constexpr unsigned kCores = 5;

// Share: reads of 20 ms that wait for all but 3 % of it, the process's cores nearly idle.
const Phase kShareStep{8, 20'000, 3, 0, 5, 0};
Phase share(int reads, unsigned expect) {
    Phase p = kShareStep;
    p.reads = reads;
    p.expect = expect;
    return p;
}

const Case kCases[] = {
    {"a local disk: the reads are the cores' work",
     5,
     64,
     {{4000, 50, 100, 0, 100, 5}, {4000, 50, 95, 0, 100, 5}}},
    {"a share: four times as many per window up to the bound, held there",
     5,
     64,
     {share(8, 20), share(8, 64), share(80, 64)}},
    {"a share, then a local disk: back by halves to a thread per core",
     5,
     64,
     {share(16, 64), {2000, 50, 100, 0, 100, 32}, {6000, 50, 100, 0, 100, 5}}},
    {"reads that wait for a core, not for the disk", 5, 64, {{800, 1000, 30, 70, 50, 5}}},
    {"reads that wait half their time, a few microseconds each (the process's own locks)",
     5,
     64,
     {{8000, 60, 40, 0, 80, 5}}},
    {"reads that wait while the rest of the process holds the cores",
     5,
     64,
     {{800, 1000, 10, 0, 95, 5}}},
    {"half waiting: neither more nor fewer", 5, 64, {share(8, 20), {800, 1000, 60, 0, 30, 20}}},
    {"too few reads, or too short a time, to judge",
     5,
     64,
     {{7, 1'000'000, 1, 0, 5, 5}, {1, 1000, 1, 0, 5, 20}}},
    {"too little time of reads to judge, until there is",
     5,
     64,
     {{90, 1000, 1, 0, 5, 5}, {10, 1000, 1, 0, 5, 20}}},
    {"descriptors for fewer than a thread per core: the base all the same", 5, 3, {share(40, 5)}},
    {"a bound between: the bound", 2, 12, {share(8, 8), share(8, 12), share(40, 12)}},
    {"a coarse clock: whole ticks to a few reads, busy all the same",
     5,
     64,
     {{800, 2000, 100, 0, 60, 5, 8}}},
    {"a coarse clock behind a share: grows", 5, 64, {{64, 20'000, 3, 0, 5, 64, 8}}},
};

}  // namespace

TEST(InFlight, KeepsAsManyReadsInFlightAsTheirWaitsAreWorth) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        gProcessCpu = 0;
        InFlight flight(c.base, c.bound, kCores, processCpu);
        EXPECT_EQ(flight.target(), c.base);
        std::int64_t now = 1'000'000'000;
        int phase = 0;
        for (const Phase& p : c.phases) {
            SCOPED_TRACE(testing::Message() << "stretch " << ++phase);
            unsigned target = flight.target();
            const std::int64_t wall = p.wallUs * 1000;
            for (int i = 0; i < p.reads; ++i) {
                ReadSample r;
                r.start = now;
                r.end = now + wall;
                r.cpu = wall * p.cpuPercent / 100;
                if (p.coarseEvery > 0) r.cpu = i % p.coarseEvery == 0 ? r.cpu * p.coarseEvery : 0;
                r.queued = wall * p.queuedPercent / 100;
                // The reads in flight overlap: the next starts a share of this one's time on.
                const std::int64_t step = wall / target;
                now += step;
                gProcessCpu += step * kCores * p.coresBusyPercent / 100;
                target = flight.note(r);
                EXPECT_GE(target, c.base);
                EXPECT_LE(target, std::max(c.base, c.bound));
            }
            EXPECT_EQ(target, p.expect);
            EXPECT_EQ(flight.target(), p.expect);
        }
    }
}

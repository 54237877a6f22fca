#include "runtime/walk/in_flight.h"

#include <algorithm>

namespace runtime {

InFlight::InFlight(unsigned base, unsigned bound, unsigned cores, std::int64_t (*processCpu)())
    : base_(std::max(1u, base)),
      bound_(std::max(base_, bound)),
      cores_(std::max(1u, cores)),
      processCpu_(processCpu),
      target_(base_) {}

unsigned InFlight::target() const {
    std::lock_guard lock(mutex_);
    return target_;
}

unsigned InFlight::note(const ReadSample& read) {
    std::lock_guard lock(mutex_);
    const std::int64_t wall = std::max<std::int64_t>(0, read.end - read.start);
    if (reads_ == 0) {
        first_ = read.end;
        cpuAtFirst_ = processCpu_ ? processCpu_() : -1;
    }
    ++reads_;
    wall_ += wall;
    // A coarse clock gives one read a whole tick and the next none: only the window's sum
    // counts, so a read's figure is not cut to its own time.
    busy_ += std::max<std::int64_t>(0, read.cpu + read.queued);
    last_ = std::max(last_, read.end);
    if (reads_ >= kWindowReads && wall_ >= kWindowNs) judge();
    return target_;
}

void InFlight::judge() {
    const double waited =
        std::max(0.0, 1.0 - static_cast<double>(busy_) / static_cast<double>(wall_));
    // What the process used of its cores since the window's first read ended: busy cores make
    // the reads wait for them, whatever the file system does.
    bool coresBusy = false;
    const std::int64_t span = last_ - first_;
    if (processCpu_ && cpuAtFirst_ >= 0 && span > 0) {
        const auto used = static_cast<double>(processCpu_() - cpuAtFirst_);
        coresBusy = used >= kCoresBusy * static_cast<double>(span) * cores_;
    }
    // As many reads as keep the base's cores busy if each read works only for the part of its
    // time it does not wait.
    const double worth =
        static_cast<double>(base_) / std::max(1.0 - waited, 1.0 / static_cast<double>(bound_));
    const auto desired = static_cast<unsigned>(std::min(worth, static_cast<double>(bound_)));
    // Waits of a few microseconds a read are the process's own (locks, page faults), which
    // more threads only lengthen; a device or a server makes a read wait far longer.
    const bool deviceWaits = static_cast<double>(wall_ - busy_) >=
                             static_cast<double>(kLeastWaitNs) * static_cast<double>(reads_);
    if (!coresBusy && waited > kGrowAbove && deviceWaits) {
        // Up to four times as many at a step: a share is found within a few windows.
        target_ = std::clamp(desired, target_, std::min(bound_, 4 * target_));
    } else if (coresBusy || waited < kShrinkBelow) {
        // Back by halves: a local disk after a share, or the cores taken.
        target_ = std::min(target_, std::max({base_, coresBusy ? base_ : desired, target_ / 2}));
    }
    reads_ = 0;
    wall_ = 0;
    busy_ = 0;
    last_ = 0;
}

void ReadClock::begin() {
    measuring_ = slow_ || reads_++ % kMeasureEvery == 0;
    before_ = now(measuring_);
}

bool ReadClock::end(ReadSample& read) {
    const ReadSample after = now(measuring_);
    slow_ = after.start - before_.start >= kSlowReadNs;
    if (!measuring_) return false;
    read = between(before_, after);
    return true;
}

ReadSample between(const ReadSample& before, const ReadSample& after) {
    return {before.start, after.start, after.cpu - before.cpu, after.queued - before.queued};
}

}  // namespace runtime

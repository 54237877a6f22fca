#include "runtime/profile/profile_scan.h"

#include <algorithm>
#include <atomic>

#include "runtime/profile/profile_cache.h"
#include "runtime/profile/profile_reads.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/system/usable_cores.h"

namespace runtime {
namespace {

// More threads than this find the memory busy, not the cores.
constexpr unsigned kMostThreads = 8;
std::atomic<unsigned> gThreadLimit{kMostThreads};

}  // namespace

void ProfileScan::limitThreads(unsigned threads) {
    gThreadLimit.store(std::min(threads, kMostThreads));
}

std::unique_ptr<ProfileScan> ProfileScan::lacking(const Text& file, const TextArray& names,
                                                  std::string_view key, std::string_view value,
                                                  std::size_t chunk) {
    return std::unique_ptr<ProfileScan>(
        new ProfileScan(Kind::Lacking, file, Text(), &names, key, value, chunk));
}

std::unique_ptr<ProfileScan> ProfileScan::sectionsLacking(const Text& of, const Text& in,
                                                          std::string_view key,
                                                          std::string_view value,
                                                          std::size_t chunk) {
    return std::unique_ptr<ProfileScan>(
        new ProfileScan(Kind::SectionsLacking, of, in, nullptr, key, value, chunk));
}

std::unique_ptr<ProfileScan> ProfileScan::differing(const Text& a, const Text& b,
                                                    const TextArray& names, std::string_view key,
                                                    std::size_t chunk) {
    return std::unique_ptr<ProfileScan>(
        new ProfileScan(Kind::Differing, a, b, &names, key, std::string_view(), chunk));
}

ProfileScan::ProfileScan(Kind kind, const Text& a, const Text& b, const TextArray* names,
                         std::string_view key, std::string_view value, std::size_t chunk)
    : kind_(kind),
      profiles_(lockProfiles()),
      names_(names),
      key_(key),
      value_(value),
      chunk_(std::max<std::size_t>(chunk, 1)) {
    // Parsed here, on the taking thread: the reading threads only read. Docs are held by
    // pointer, so the first stays where it is when the second is parsed.
    a_ = &docOf(a);
    if (kind != Kind::Lacking) b_ = &docOf(b);
    count_ = kind == Kind::SectionsLacking ? a_->sectionCount() : names_->size();
    chunks_ = (count_ + chunk_ - 1) / chunk_;
    start();  // last: the threads see a whole scan
}

void ProfileScan::start() {
    // The taking thread reads too, when the chunk it wants is not yet started.
    const unsigned cores = std::min(usableCores(), gThreadLimit.load());
    const std::size_t helpers =
        chunks_ < 2 ? 0 : std::min<std::size_t>(cores > 0 ? cores - 1 : 0, chunks_ - 1);
    // Room for each thread's chunk and as many read ahead, so that none waits for the taker
    // while it writes out a chunk with many picks. A closing window ends the job at its next
    // step: the threads read no chunk more for it, the taker reads what it still asks for.
    window_ = 2 * (helpers + 1);
    work_ = std::make_unique<OrderedWork<std::size_t, Picked>>(
        static_cast<unsigned>(helpers), window_,
        [this](unsigned, std::size_t& c, Picked& out) { readChunk(c * chunk_, out); });
    putUpTo(window_);
}

void ProfileScan::putUpTo(std::size_t end) {
    end = std::min(end, chunks_);
    if (put_ >= end) return;
    for (; put_ < end; ++put_)
        work_->put(put_);
    // The threads end once they have started the last chunk, not when the scan goes.
    if (put_ == chunks_) work_->endPuts();
}

// The threads go before the profile lock is let go.
ProfileScan::~ProfileScan() = default;

const ProfileScan::Picked& ProfileScan::picked(std::size_t first) {
    const std::size_t c = first / chunk_;
    if (c != expected_ || first % chunk_ != 0 || c >= chunks_) {
        // Out of the order the threads read in: read here, apart from theirs.
        readChunk(first, spare_);
        return spare_;
    }
    ++expected_;
    // Taking chunk c lets the threads read on up to chunk c + window_ - 1.
    putUpTo(c + window_);
    // A chunk that ran out of memory on a thread fails the scan where its answer is taken.
    return work_->next();
}

void ProfileScan::readChunk(std::size_t first, Picked& out) const {
    out.clear();
    allocationPoint(AllocationSite::ScanChunk);
    const std::size_t end = first >= count_ ? first : std::min(count_, first + chunk_);
    std::uint32_t nearA = kNone, nearB = kNone;
    switch (kind_) {
        case Kind::Lacking: {
            const HasValue has(*a_, key_, value_);
            for (std::size_t i = first; i < end; ++i) {
                const std::string_view name = names_->view(i);
                if (!has(name, nearA)) out.push_back(name);
            }
            break;
        }
        case Kind::SectionsLacking: {
            const HasValue has(*b_, key_, value_);
            // Docs of one pool know a name by one id: no name is looked up.
            const bool onePool = a_->sharesNames(*b_);
            for (std::size_t i = first; i < end; ++i) {
                const std::string_view name = a_->sectionName(i);
                if (!(onePool ? has.byId(a_->sectionNameId(i)) : has(name, nearB)))
                    out.push_back(name);
            }
            break;
        }
        case Kind::Differing: {
            const ValuesDiffer differ(*a_, *b_, key_);
            for (std::size_t i = first; i < end; ++i) {
                const std::string_view name = names_->view(i);
                if (differ(name, nearA, nearB)) out.push_back(name);
            }
            break;
        }
    }
}

}  // namespace runtime

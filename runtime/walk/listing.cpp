#include "runtime/walk/listing.h"

#include <utility>

namespace runtime {
namespace {

struct Storage {
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::vector<std::uint8_t> folder;
    std::vector<DateTime> times;
};

// Enough for the listings that are read while others are let go; one that grew for a huge
// folder is not kept.
constexpr std::size_t kStoragesKept = 64;
constexpr std::size_t kStorageBytesKept = 64 * 1024;
constexpr std::size_t kStorageNamesKept = 4096;

std::mutex gStorageMutex;
// Never destroyed: a worker may still list while the program ends.
auto& gStorages = *new std::vector<Storage>();

}  // namespace

Listing::~Listing() {
    if (ends.capacity() == 0 || bytes.capacity() > kStorageBytesKept ||
        ends.capacity() > kStorageNamesKept)
        return;
    std::lock_guard lock(gStorageMutex);
    // Room was made by the taker, so keeping it never allocates here.
    if (gStorages.size() >= gStorages.capacity()) return;
    bytes.clear();
    ends.clear();
    folder.clear();
    times.clear();
    gStorages.push_back({std::move(bytes), std::move(ends), std::move(folder), std::move(times)});
}

void takeListingStorage(Listing& l) {
    if (l.ends.capacity() > 0) return;
    std::lock_guard lock(gStorageMutex);
    gStorages.reserve(kStoragesKept);
    if (gStorages.empty()) return;
    Storage& s = gStorages.back();
    l.bytes.swap(s.bytes);
    l.ends.swap(s.ends);
    l.folder.swap(s.folder);
    l.times.swap(s.times);
    gStorages.pop_back();
}

void clearListing(Listing& l) {
    l.bytes.clear();
    l.ends.clear();
    l.folder.clear();
    l.times.clear();
    l.failed = false;
    l.unread = false;
    l.error = FolderError::None;
}

void failListing(Listing& out, FolderError reason) {
    clearListing(out);
    out.failed = true;
    out.error = reason;
}

void endListingOn(Listing& out, const ListingVerdict& v, bool root) {
    if (root || v.outcome == ListingOutcome::Failed) {
        failListing(out, v.reason);
    } else if (v.outcome == ListingOutcome::Unread) {
        clearListing(out);
        out.unread = true;
        out.error = v.reason;
    }
}

}  // namespace runtime

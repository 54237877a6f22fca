// Inside the runtime: one folder's listing, as the finder and its read-ahead threads hold it.
// Reading a listing is the platform's part; the rest of the finder is portable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/date_time.h"
#include "runtime/walk/finder.h"

namespace runtime {

struct Listing {
    Listing() = default;
    // Its storage is kept for the listings read after it (see takeListingStorage).
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    enum class State { Queued, Reading, Ready };
    std::mutex mutex;
    std::condition_variable readyChanged;
    State state = State::Queued;
    bool subfoldersQueued = false;  // its subfolders are already queued for reading
    // Read failed for a reason that is not the folder's own (no descriptor or memory left, a
    // path too long, a network share gone), or the bounded walk's root could not be read at
    // all: it then has no names, and a walk must not take it for empty. A folder below the
    // root that is missing or is not a folder is gone: no failure, no names.
    bool failed = false;
    bool retried = false;  // read once more after it failed
    // The folder is there but could not be read (no permission, its entries' times
    // unreadable, a stale handle, an I/O error): no names, and neither empty nor gone.
    bool unread = false;
    FolderError error = FolderError::None;  // why it failed or is unread

    // The names in byte order of their texts, packed: name i ends at ends[i] in bytes. A walk
    // holds tens of thousands of these at once, so they stay lean.
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::vector<std::uint8_t> folder;
    std::vector<DateTime> times;  // with read-ahead times only; one per name

    std::size_t size() const { return ends.size(); }
    std::string_view name(std::size_t i) const {
        std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};

// What the listings of one pass leave out, made once per pass (platform): the program's own
// files in their folder, and, on Linux, the contents of a kernel file system's mount below
// the root folder.
struct ListingBounds;
std::shared_ptr<const ListingBounds> makeListingBounds(const Text& rootPrefix,
                                                       const Text& ownFolder,
                                                       const std::vector<Text>& ownNames);

// Platform: reads the folder named by its prefix (a text ending in the separator, or "" for
// the current folder) into an empty listing. withTimes also reads each file's own
// modification time. With bounds, what they leave out is not listed.
void readListing(const Text& dir, bool withTimes, const ListingBounds* bounds, Listing& out);

// Empties a listing for another read.
void clearListing(Listing& l);

// Gives an empty listing the storage of one let go before, if any is kept: a walk reads tens of
// thousands of listings on a few threads and lets them go on others, and fresh memory for each
// cost the allocator's locks and new pages. Called by the platform's readListing before it
// fills the listing.
void takeListingStorage(Listing& l);

// What an error of the platform's tells of a folder; each half maps its own codes. Gone: it is
// missing or went away while it was read, or it is no folder now; it has no more names and
// that is all. Unread: it is there but may not be read, or reading it failed in a way that
// leaves its contents unknown. Failed: the listing failed for a reason that is not the
// folder's own (no descriptor, handle or memory left, a path too long for the system, a
// network or drive that went away), which fails the pass rather than pass for anything the
// folder holds.
enum class ListingOutcome { Gone, Unread, Failed };
struct ListingVerdict {
    ListingOutcome outcome;
    FolderError reason;
};

// The listing has no names and fails with the reason.
void failListing(Listing& out, FolderError reason);
// Ends a listing on an error: gone keeps what was read, unread keeps nothing and says so. The
// root of a walk is the user's to name: whatever keeps it from being read fails the pass, with
// the reason, since a snapshot of it would hold nothing true.
void endListingOn(Listing& out, const ListingVerdict& v, bool root);

}  // namespace runtime

// The file finder: lists one folder at a time. A pattern is a folder prefix followed by
// kAllEntries (every entry of the folder). kFolderAttribute yields the folders, kFileAttribute
// everything that is not a folder. A link is what it is, never what it points to: it is listed as a
// file and never as a folder, so a walk cannot follow it into a cycle. Names come in byte order of
// their texts, so results are stable; "." and ".." may come too and are the caller's to skip.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/text/date_time.h"
#include "runtime/text/text.h"

namespace runtime {

// The finder's values are those of the Windows API, so the walk reads the same on both
// platforms: the folder and archive attribute bits, and the "every entry" wildcard. On Linux
// the runtime strips the wildcard and lists the folder; on Windows it passes the pattern on.
constexpr int kFolderAttribute = 16;  // FILE_ATTRIBUTE_DIRECTORY: folders only
constexpr int kFileAttribute = 32;    // FILE_ATTRIBUTE_ARCHIVE: everything that is not a folder
inline constexpr const char* kAllEntries = "*.*";

struct Listing;
struct ListingBounds;

// Why a folder could not be listed. The same on both platforms, so the messages are too.
enum class FolderError {
    None,
    Missing,      // it is not there (only the root is told so: a folder below it that went
                  // away is gone, not failed)
    NotFolder,    // a file or something else stands at the name
    Denied,       // no permission to read it or its entries
    TooManyOpen,  // no file descriptor or handle left
    NoMemory,     // the system had no memory for the listing
    PathTooLong,  // the path is longer than the system takes
    Network,      // a network share that went away or stopped answering
    Device,       // a disk or device error, a stale handle, or anything else
};

// A folder whose listing failed, and why; an empty folder when none did.
struct FolderFailure {
    Text folder;  // its prefix, as listed (ending in the separator)
    FolderError reason = FolderError::None;
};
class ReadAhead;

class Finder {
public:
    Finder();
    ~Finder();
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;

    // A walk that lists every folder it finds (level by level) may let the finder read the
    // folders ahead on a few threads; withTimes also reads each file's modification time
    // there, which time() then gives without a system call. Names, order and times are the
    // same either way.
    void setReadAhead(bool on, bool withTimes);
    // Lists through the read-ahead of `walk`, for a second thread that lists the files of the
    // folders that the walk lists for folders: each folder is still read once for both. The
    // times come with the names (time()).
    void shareReadAhead(const Finder& walk);

    // From here on (set before the pass's first listing, after setReadAhead) the listings
    // leave out the program's own files: ownNames and the temporary files written for them,
    // in the folder that ownFolder names, known by its identity rather than its spelling.
    // On Linux a folder below rootPrefix that is a mount of a kernel file system (proc,
    // sysfs, cgroup ...) lists as empty; the root folder itself is listed whatever it is.
    void setBounds(const Text& rootPrefix, const Text& ownFolder,
                   const std::vector<Text>& ownNames);

    // The modification time of the name returned last: read with its listing when the finder
    // reads ahead with times, else asked of the file system now.
    DateTime time() const;

    // Starts a listing (replacing one still open); the first matching name, or "" when there is
    // none or the folder cannot be listed.
    Text first(const Text& pattern, int attribute);
    // True when a folder could not be listed for a reason that is not the folder's own (no
    // descriptor or memory left, a path too long, a network share gone, even after a second
    // try), or when the root folder of a bounded walk could not be listed at all: what the
    // finder gave since setReadAhead or close is then not the whole of it. failure() names the
    // first such folder. A folder below the root that is missing or is no folder is gone: it
    // has no names.
    bool failed() const { return failed_; }
    const FolderFailure& failure() const { return failure_; }
    // The folders below the root that exist but could not be read (no permission, their
    // entries' times unreadable, a stale handle, an I/O error), as prefixes, in the order the
    // finder first listed them since setReadAhead or close. They have no names here, and must
    // not be taken for empty: a walk lists each folder once for its folders, so its finder's
    // list is the pass's, in walk order.
    const std::vector<Text>& unread() const { return unread_; }
    // The next matching name of the listing, or "" at its end.
    Text next(int attribute);
    // The same into `name`, reusing its storage: a walk asks this once per entry.
    void next(int attribute, Text& name);
    // first() and next() as views into the listing, valid until the next first() or close():
    // a pass takes a million names so and copies each once, where it keeps them.
    std::string_view firstView(const Text& pattern, int attribute);
    std::string_view nextView(int attribute);
    void close();

private:
    void noteListing();  // what the listing just taken tells of the pass
    void forget();       // nothing failed or unread yet

    std::shared_ptr<Listing> current_;
    Text dir_;  // of the current listing
    std::size_t pos_ = 0;
    std::size_t last_ = 0;  // of the name returned last, + 1; 0 for none
    std::shared_ptr<ReadAhead> ahead_;
    std::shared_ptr<const ListingBounds> bounds_;
    bool withTimes_ = false;
    bool failed_ = false;
    FolderFailure failure_;
    std::vector<Text> unread_;
};

// Tests: start the read-ahead threads however small the tree, so that path is exercised.
void forceReadAheadThreads(bool on);
bool readAheadThreadsForced();

}  // namespace runtime

// Inside the runtime: whole files that the program owns (snapshot files, the skin), read and
// written through the platform. The portable profile layer and writeBytes sit on these.
//
// The rules every platform keeps here, because the program's folder may be shared with others
// who can plant things in it:
// - Reading never follows a link at the path and never blocks: only a plain file is read (a
//   FIFO would block the open, a device such as /dev/zero would read without end).
// - Writing never goes into the file at the path, nor through a link standing there: the bytes
//   go to a new temporary file in the same folder, created exclusively (never an existing name,
//   never through a link), which replaces the name by a rename once it is whole. So a file
//   under the final name is always whole, even after a crash or a kill, and a link at the name
//   is replaced, its target untouched.
// - Only a plain file or a link is ever replaced: a folder, device, FIFO or socket at the name
//   is left alone and the write fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "runtime/text/text.h"

namespace runtime {

// The folder where the program keeps its own files, checked once and held from then on: it is
// opened as the folder it is now (on Linux a descriptor, on Windows a handle that keeps it from
// being renamed, replaced or deleted while held), and every owned file directly in it is made,
// read, renamed and removed relative to what was opened, never by a path that somebody else
// could change after the check. The folder must be the user's own: on Linux owned by the
// process's user (a folder of another user is refused, to root too); on Windows a plain folder,
// not a link, junction or mount point. Replaces a folder held before. False, with nothing held,
// when it cannot be opened or is not the user's.
bool holdOwnFolder(const Text& folder);

// Reads the plain file at the path in chunks, in order. False, with nothing read, when no
// plain file stands there (missing, a link, a folder, a FIFO, a device).
bool readFileChunks(const Text& path, const std::function<void(std::string_view)>& chunk);

// A plain file opened for reading, as readFileChunks opens it, read at any place: several
// threads may read parts of it at once.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Its size when it was opened; the reads go no further.
    virtual std::uint64_t size() const = 0;
    // Up to n bytes from `offset` into `to`: how many were read, fewer only at the end (0 on an
    // error, as if the file ended there).
    virtual std::size_t readAt(std::uint64_t offset, char* to, std::size_t n) const = 0;
};

// Null, with nothing read, where readFileChunks would read nothing.
std::unique_ptr<FileReader> openFileReader(const Text& path);

// A file written whole: write() as often as needed, then commit(). Until commit() succeeds
// nothing under the path has changed; a writer that is dropped without a successful commit
// removes its temporary file, so a failed write leaves nothing behind.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    // True when every byte reached the disk and the file now stands under the path.
    virtual bool commit() = 0;
};

// Null when the file cannot be created: no folder, no right to write there, or something that
// may not be replaced at the path. The new file may be read and written by this user alone.
std::unique_ptr<FileWriter> createFile(const Text& path);

// True when `name` is one that createFile gives the temporary file of a file named `leaf`
// (both bare names as the file system lists them: UTF-8 on Linux, letter case compared as
// Windows' file systems compare it there). Such a file is the program's own while it writes,
// and what a writer that died leaves behind.
bool isTempNameOf(std::string_view name, std::string_view leaf);

// Removes a plain file or a link at the path; never a folder, device or FIFO, which the
// program never makes. True when nothing stays there.
bool removeOwnedFile(const Text& path);

}  // namespace runtime

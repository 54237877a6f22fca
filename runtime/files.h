// File services: existence, deletion, modification times, whole-file writes and
// line-oriented text files. Paths are texts in the program's code page. A text that holds a
// NUL byte names no file: every operation here fails on it (the system would take only the
// part before the NUL, which is another path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/text/date_time.h"
#include "runtime/text/text.h"
#include "runtime/walk/modification_time.h"

namespace runtime {

// True when something that is not a folder stands at the path (links are followed).
bool fileExists(const Text& path);

// True when a plain file stands at the path itself, a link not followed: the test for the
// files the program owns (the snapshot files), which are read that same way (file_io.h), so
// what this calls present is what a read will find.
bool ownFileExists(const Text& path);

// What stands at a path the user named for a result, before it is replaced: true when it is a
// plain file (links are followed), with up to `limit` of its first bytes in `head` ("" when it
// may not be read); false for nothing, a folder, a FIFO or a device, which are not opened.
bool fileStart(const Text& path, std::size_t limit, Text& head);

// True when a folder stands at the path (links are followed).
bool folderExists(const Text& path);

// Removes the file if there is one; a missing file is fine. Only plain files and links are
// removed, never a folder or a device. False when something stayed at the path. A snapshot
// file goes through profileDelete (profile/profile.h), which also forgets the parsed copy.
bool deleteFile(const Text& path);

// Creates or replaces the file with exactly these bytes; true on success. For files the program
// owns (the skin): written to a temporary file and renamed over the path, never through a link
// standing there (file_io.h).
bool writeBytes(const Text& path, const void* data, std::size_t size);

// The open values of the Windows-born interface, which the callers pass as they stand.
// kOpenForOutput: the file is created or emptied and written from its start; it is the only
// mode there is. kShareDenyWrite: while the program holds the file, other programs may read
// it but not write it. On Windows that is the open's share mode; Linux has no mandatory
// locks, so there the value documents the intent and changes nothing.
inline constexpr int kOpenForOutput = 4;
inline constexpr int kShareDenyWrite = 3;

// Text files for writing: the user's result file, written at the path the user named, through a
// link if there is one (the link's target is the file). The file starts empty; every line ends
// in CR LF. A file number is positive, 0 when the open failed. The open never blocks and takes
// only a plain file (not a FIFO, a device or a folder). It also fails, changing nothing, when the
// path names one of `keepOff` (the program's own files): the same file (device and inode, so
// other spellings, links and hard links count), or a file it would create under the same name.
// Writes are buffered; a failure of any write, flush or the close makes writeLine or closeFile
// return false, so a full disk is never taken for success.
int openForWriting(const Text& path, int mode, int share, std::span<const Text> keepOff = {});
bool writeLine(int fileNo, std::string_view text);
// writeLine for each of the lines in turn, the file looked up once: false at the first line
// on which writeLine would have failed, and no line after it is written.
bool writeLines(int fileNo, std::span<const std::string_view> lines);
bool closeFile(int fileNo);
// Closes the file and keeps it only when `keep` holds and every write, the flush and the close
// succeeded; otherwise removes it, so that no half-written file passes for a whole one. What
// is removed is the file that was written: a link's target when the path was a link, and the
// link stays. True when the file was kept whole.
bool closeOrDiscard(int fileNo, bool keep);

// The folder of the executable, without a trailing separator.
Text runDirectory();

// Claims the folder for this process until it ends (a lock that the system drops when the
// process dies, however it dies). False when another copy of this user's holds it: only the
// user's own copies take part, so no other user can take the lock first or squat its name. The
// holder's main window comes to the front when another copy of the same user asks
// (raiseFolderHolder).
bool claimFolder(const Text& folder);
// What the copy that holds a folder said when asked to come forward.
enum class RaiseAnswer {
    Raised,     // its main window is in front, restored if it was minimised
    Attention,  // the system lets no program bring another's window forward unasked (Wayland,
                // started without the launcher's activation token): the window asks for
                // attention instead
    NoAnswer,   // none holds the folder, it has no window to show, or no answer came in time
};

// Asks the copy that holds the folder to bring its main window to the front, restored if it
// was minimised, with any box it shows above it, and waits two seconds at most for its answer
// (its window may be busy on a long step). On Wayland the activation token the launcher gave
// this copy (XDG_ACTIVATION_TOKEN) goes with the request, since only with it may the window
// come forward.
RaiseAnswer raiseFolderHolder(const Text& folder);

}  // namespace runtime

// What the result viewer (Linux) asks of the file system: the file it shows, read without ever
// writing it, and the copies of its lines the user saves elsewhere. Whether a folder is there to
// open is files.h's folderExists.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/text/text.h"

namespace runtime {

// Why a document could not be read.
enum class ReadFailure { none, missing, notAFile, denied, ioError };

// Reads the whole file at the path into `bytes`, opened read-only. A link is followed (a
// result file may be written through one); the open never blocks, and only a plain file is
// read, so a FIFO or a device at the path fails with notAFile.
ReadFailure readDocument(const Text& path, std::string& bytes);

// Why a file the user asked to save was not written.
enum class SaveFailure { none, shownFile, notAFile, denied, noFolder, readOnly, noSpace, ioError };

// A file the user named in a save dialog, written whole: the bytes go to a new file in the
// same folder, which takes the name by a rename once all of them are on the disk, so the name
// holds either what it held or the whole new file, never a part. A link at the name is followed
// to the file it names (the user named the link: the link stays and shows the new file); a file
// that was there keeps its permissions. Nothing is opened at the name itself, so nothing can
// block. Dropped without a successful commit, it removes its new file.
class SavedFile {
public:
    virtual ~SavedFile() = default;
    // False once a write has failed; commit then says why.
    virtual bool write(std::string_view bytes) = 0;
    virtual SaveFailure commit() = 0;
};

// Null, with the reason in `why`, when the file may not be saved there: the name holds the
// file `shown` (the same file by device and inode, so a link or another name of it counts too),
// a folder, FIFO, device or socket, or a file this user may not write; the folder is missing,
// may not be written or is read-only.
std::unique_ptr<SavedFile> createSavedFile(const Text& path, const Text& shown, SaveFailure& why);

}  // namespace runtime

// What the result viewer (Linux) asks of the file system: the file it shows, read without ever
// writing it. Whether a folder is there to open is files.h's folderExists.
#pragma once

#include <string>

#include "runtime/text/text.h"

namespace runtime {

// Why a document could not be read.
enum class ReadFailure { none, missing, notAFile, denied, ioError };

// Reads the whole file at the path into `bytes`, opened read-only. A link is followed (a
// result file may be written through one); the open never blocks, and only a plain file is
// read, so a FIFO or a device at the path fails with notAFile.
ReadFailure readDocument(const Text& path, std::string& bytes);

}  // namespace runtime

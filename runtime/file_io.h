// Inside the runtime: whole files that the program owns (snapshot files, the skin), read and
// written through the platform. The portable profile layer and writeBytes sit on these.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "runtime/text.h"

namespace runtime {

// Reads the plain file at the path in chunks, in order. False, with nothing read, when no
// plain file can be opened there (missing, a folder, a device).
bool readFileChunks(const Text& path, const std::function<void(std::string_view)>& chunk);

// A file written whole: write() as often as needed, then commit(). Until commit() succeeds the
// file is not to be trusted; a writer that is dropped without a successful commit removes what
// it wrote.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    // True when every byte reached the file and it was closed.
    virtual bool commit() = 0;
};

// Null when the file cannot be created.
std::unique_ptr<FileWriter> createFile(const Text& path);

// Removes a plain file or a link at the path; never a folder or a device (an unlinked
// /dev/full would come back as a plain file at the next write). True when nothing stays there.
bool removeOwnedFile(const Text& path);

}  // namespace runtime

// The portable file services: deletion and whole-file writes.
#include "runtime/files.h"

#include "runtime/system/file_io.h"

namespace runtime {

bool deleteFile(const Text& path) {
    return removeOwnedFile(path);
}

bool writeBytes(const Text& path, const void* data, std::size_t size) {
    std::unique_ptr<FileWriter> out = createFile(path);
    if (!out) return false;
    const bool wrote = out->write(data, size);
    return out->commit() && wrote;
}

}  // namespace runtime

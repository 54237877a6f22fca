// Inside the runtime: the platform's part of a text file open for writing (files.h), one open
// file each; the line buffer and the file numbers are the portable part's (text_files.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "runtime/text/text.h"

namespace runtime {

class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Writes all the bytes at the end of what was written; false when any of it failed.
    virtual bool write(const char* data, std::size_t size) = 0;
    // Closes the file; false when the close failed (what was written may not all be there).
    virtual bool close() = 0;
    // Closes the file if it is still open and removes what was written, if it still stands
    // where it was opened: a link's target when the path was a link, and the link stays. A file
    // that cannot be removed is emptied where that can be done.
    virtual void discard() = 0;
};

// Platform: opens the file as openForWriting says (files.h); null when the open failed or was
// refused, with nothing changed.
std::unique_ptr<OutputFile> openOutputFile(const Text& path, int mode, int share,
                                           std::span<const Text> keepOff);

}  // namespace runtime

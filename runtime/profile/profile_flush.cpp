#include <memory>
#include <string>
#include <system_error>

#include "runtime/profile/profile.h"
#include "runtime/profile/profile_cache.h"
#include "runtime/system/file_io.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"

namespace runtime {
namespace {

constexpr std::size_t kFlushBuffer = 1 << 18;

// Writes one held file to disk; call with the profile lock held. Only reads the doc and the pool,
// so several files can be written at once. The file goes to disk whole or not at all
// (createFile). A closing program wants no more files: the write stops at the next buffer and
// nothing reaches the final name.
bool writeDocText(const Text& file, const ProfileDoc& doc) {
    allocationPoint(AllocationSite::Flush);
    std::unique_ptr<FileWriter> out = createFile(file);
    if (!out) return false;
    bool ok = true;
    std::string buffer;
    buffer.reserve(kFlushBuffer);
    doc.serialize([&](const std::string& line) {
        if (!ok) return;
        buffer += line;
        if (buffer.size() >= kFlushBuffer) {
            if (jobStopping() || !out->write(buffer.data(), buffer.size())) ok = false;
            buffer.clear();
        }
    });
    if (ok && !buffer.empty() && !out->write(buffer.data(), buffer.size())) ok = false;
    return ok && !jobStopping() && out->commit();
}

// A file that cannot get the memory to be written is not written; its temporary file goes with
// the writer.
bool writeDoc(const Text& file, const ProfileDoc& doc) {
    bool ok = false;
    return withMemory([&] { ok = writeDocText(file, doc); }) && ok;
}

// A file that could not be written goes from disk and from memory.
void dropFailed(const Text& file) {
    removeOwnedFile(file);
    dropDoc(file);
}

}  // namespace

bool profileFlush(const Text& file) {
    return profileFlush(file, Text());
}

bool profileFlush(const Text& first, const Text& second) {
    auto lock = lockProfiles();
    const ProfileDoc* a = heldDoc(first);
    const ProfileDoc* b = second == first ? nullptr : heldDoc(second);
    bool okA = true, okB = true;
    if (a && b) {
        // Large snapshots: the second file is written on a thread of its own meanwhile, or
        // after the first when no thread can start.
        Thread other;
        try {
            other = Thread(kHelperStack, [&] { okB = writeDoc(second, *b); });
        } catch (const std::system_error&) {
        }
        okA = writeDoc(first, *a);
        if (other.joinable())
            other.join();
        else
            okB = writeDoc(second, *b);
    } else if (a) {
        okA = writeDoc(first, *a);
    } else if (b) {
        okB = writeDoc(second, *b);
    }
    if (!okA) dropFailed(first);
    if (!okB) dropFailed(second);
    return okA && okB;
}

}  // namespace runtime

// The one place that tunes the allocator for the program's memory pattern: a pass grows to
// hundreds of megabytes in blocks of ByteBlocks::kBlockSize, and a finished job must give
// them back rather than leave them in the heap as holes.
#pragma once

#include <cstddef>

#include "runtime/text/byte_blocks.h"

namespace runtime {

// Blocks of this size and larger come straight from the system, so freeing them returns the
// memory. Tied to the block size: a smaller block would stay in the heap.
inline constexpr std::size_t kDirectAllocationThreshold = ByteBlocks::kBlockSize;

// Heaps the allocator may keep for the threads (Linux).
inline constexpr int kMallocArenas = 4;

// Once, at program start, before the first large allocation. On Linux it sets glibc's mmap
// threshold and bounds its heaps; on Windows the system heap already returns large blocks and
// reserves per process, not per thread, so it does nothing.
void tuneAllocator();

// Zeroed memory for a large table read at random (the name pool's slots): on Linux mapped on
// its own, 2 MB aligned and marked for large pages, so that lookups do not each miss the TLB;
// on Windows from the system heap. Null when there is no memory. Freed with freeLargeTable and
// the same size.
void* allocateLargeTable(std::size_t bytes);
void freeLargeTable(void* table, std::size_t bytes);

// Gives freed heap memory back to the system (the read-ahead threads' listings, as the walk
// lets them go; what a finished job used). On Linux malloc_trim; on Windows nothing.
void releaseFreedMemory();

}  // namespace runtime

#include <malloc.h>

#include "runtime/memory_tuning.h"

namespace runtime {

void tuneAllocator() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kDirectAllocationThreshold));
    // The threads of a pass allocate and free listings and batches by the thousand: trimming a
    // heap on every free that leaves its top free makes a system call and a TLB flush of every
    // core each time. The program gives memory back itself, at releaseFreedMemory.
    //mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapKeptUntilRelease));
    // And a heap that grows takes this much more at once, rather than a page at a time.
    mallopt(M_TOP_PAD, static_cast<int>(kHeapGrowth));
}

void releaseFreedMemory() {
    malloc_trim(0);
}

}  // namespace runtime

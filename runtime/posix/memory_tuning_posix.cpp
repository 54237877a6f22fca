/*
 * Fixes glibc's threshold for mapping blocks directly, which ends its automatic adjustment, and
 * trims freed heap memory on request.
 */
#include <malloc.h>

#include "runtime/memory_tuning.h"

namespace runtime {

void tuneAllocator() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kDirectAllocationThreshold));
}

void releaseFreedMemory() {
    malloc_trim(0);
}

}  // namespace runtime

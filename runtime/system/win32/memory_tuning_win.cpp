#include "runtime/system/memory_tuning.h"

#include <cstdlib>

namespace runtime {

// The Windows heap serves blocks of this size from their own virtual allocations and gives
// them back when freed: there is nothing to tune or to trim.
void tuneAllocator() {}
void releaseFreedMemory() {}

// Large pages need a privilege users do not have; the heap's zeroed blocks will do.
void* allocateLargeTable(std::size_t bytes) {
    return std::calloc(1, bytes);
}
void freeLargeTable(void* table, std::size_t) {
    std::free(table);
}

}  // namespace runtime

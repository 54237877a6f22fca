#include "runtime/memory_tuning.h"

namespace runtime {

// The Windows heap serves blocks of this size from their own virtual allocations and gives
// them back when freed: there is nothing to tune or to trim.
void tuneAllocator() {}
void releaseFreedMemory() {}

}  // namespace runtime

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "runtime/system/memory_tuning.h"

namespace runtime {

void tuneAllocator() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kDirectAllocationThreshold));
    // Each heap glibc makes for a thread reserves 64 MB, and it makes up to eight per core: a
    // pass of thirty threads reserved a gigabyte for 80 MB used. Four are as fast.
    mallopt(M_ARENA_MAX, kMallocArenas);
}

namespace {

constexpr std::size_t kLargePage = 2u << 20;

// Tables smaller than a large page are left to the allocator.
bool mappedOnItsOwn(std::size_t bytes) {
    return bytes >= kLargePage;
}

std::size_t roundedUp(std::size_t bytes) {
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

}  // namespace

void* allocateLargeTable(std::size_t bytes) {
    if (!mappedOnItsOwn(bytes)) return std::calloc(1, bytes);
    // One large page more than needed, then the unaligned ends go back.
    const std::size_t size = roundedUp(bytes);
    void* raw = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    char* const start = static_cast<char*>(raw);
    const std::size_t skip =
        (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
    char* const table = start + skip;
    if (skip > 0) munmap(start, skip);
    if (kLargePage > skip) munmap(table + size, kLargePage - skip);
    madvise(table, size, MADV_HUGEPAGE);  // a hint: without large pages it works all the same
    return table;
}

void freeLargeTable(void* table, std::size_t bytes) {
    if (!table) return;
    if (!mappedOnItsOwn(bytes))
        std::free(table);
    else
        munmap(table, roundedUp(bytes));
}

void releaseFreedMemory() {
    malloc_trim(0);
}

}  // namespace runtime

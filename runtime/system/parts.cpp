/*
 * Threads claim part numbers from one shared counter, so a slow part delays only the thread that
 * took it.
 */
#include "runtime/system/parts.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <vector>

#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/system/usable_cores.h"

namespace runtime {

void runInParts(std::size_t parts, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto takeParts = [&] {
        // With 3 parts, claims 0, 1 and 2 run and a claim of 3 ends that thread's loop.
        for (std::size_t i; !failed.load() && (i = next.fetch_add(1)) < parts;)
            if (!withMemory([&] { work(i); })) failed.store(true);
    };
    constexpr unsigned kMostHelpers = 7;
    const unsigned cores = usableCores();
    // 10 parts on 4 cores give min(9, 3, 7) = 3 helpers; the tests against 0 keep the unsigned
    // subtractions from wrapping.
    const std::size_t helpers =
        std::min<std::size_t>({parts > 0 ? parts - 1 : 0, cores > 1 ? cores - 1 : 0, kMostHelpers});
    std::vector<Thread> threads;
    try {
        threads.reserve(helpers);
        for (std::size_t t = 0; t < helpers; ++t)
            threads.emplace_back(kHelperStack, takeParts);
    } catch (const std::system_error&) {
        // Fewer helpers, or none: the calling thread takes what they do not.
    } catch (const std::bad_alloc&) {
    }
    takeParts();
    // The helpers use next, failed and work by reference, so they must end before this call
    // returns or throws.
    for (Thread& t : threads)
        t.join();
    if (failed.load()) throw std::bad_alloc();
}

}  // namespace runtime

// Work cut into parts that need no order among them (the texts of a long list packed range by
// range), done on a few helper threads and the calling thread at once.
#pragma once

#include <cstddef>
#include <functional>

namespace runtime {

// work(i) for every i < parts, each once, taken in turn by the calling thread and up to one
// helper thread per other usable core (at most 7); returns when all are done. Where no thread
// can start, the calling thread does them all. Out of memory in a part on a helper comes back
// here as std::bad_alloc, once every part has ended; the parts not started then are skipped.
void runInParts(std::size_t parts, const std::function<void(std::size_t)>& work);

}  // namespace runtime

// Linux: the cores of the process's affinity mask (a container's or taskset's limit).
#include "runtime/system/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace runtime {

unsigned usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace runtime

/*
 * Makes the 32-bit hash that the pool's slots keep.
 */
#include "runtime/profile/name_pool.h"

#include <functional>

namespace runtime {

std::uint32_t hashOf(std::string_view s) {
    std::size_t h = std::hash<std::string_view>{}(s);
    // Folds in the high half; needs a 64-bit size_t.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace runtime

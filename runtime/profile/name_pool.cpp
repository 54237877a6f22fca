/*
 * Hashes a whole string in one go through TextHash.
 */
#include "runtime/profile/name_pool.h"

#include "runtime/profile/text_hash.h"

namespace runtime {

std::uint32_t hashOf(std::string_view s) {
    TextHash h;
    h.add(s);
    return h.value();
}

}  // namespace runtime

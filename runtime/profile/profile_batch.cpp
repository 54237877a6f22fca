// Reads of many items at once, for the comparisons' loops over a million names: the file is
// looked up and the lock taken once for the lot, and each item reads as profileRead would.
#include <algorithm>

#include "runtime/profile/profile.h"
#include "runtime/profile/profile_cache.h"
#include "runtime/profile/profile_reads.h"

namespace runtime {
namespace {

std::size_t clampCount(const TextArray& names, std::size_t first, std::size_t count) {
    return first >= names.size() ? 0 : std::min(count, names.size() - first);
}

}  // namespace

void profileHasEach(const Text& file, const TextArray& names, std::size_t first, std::size_t count,
                    std::string_view key, std::string_view value,
                    std::vector<std::uint8_t>& present) {
    count = clampCount(names, first, count);
    present.assign(count, 0);
    auto lock = lockProfiles();
    const HasValue has(docOf(file), key, value);
    std::uint32_t near = kNone;
    for (std::size_t k = 0; k < count; ++k)
        present[k] = has(names.view(first + k), near);
}

void profileDifferEach(const Text& a, const Text& b, const TextArray& names, std::size_t first,
                       std::size_t count, std::string_view key, std::vector<std::uint8_t>& differ) {
    count = clampCount(names, first, count);
    differ.assign(count, 0);
    auto lock = lockProfiles();
    const ProfileDoc& docA = docOf(a);
    const ProfileDoc& docB = docOf(b);  // docs are held by pointer: the first stays where it is
    const ValuesDiffer differs(docA, docB, key);
    std::uint32_t nearA = kNone, nearB = kNone;
    for (std::size_t k = 0; k < count; ++k)
        differ[k] = differs(names.view(first + k), nearA, nearB);
}

TextArray profileSectionRange(const Text& file, std::size_t first, std::size_t count) {
    auto lock = lockProfiles();
    ProfileDoc& doc = docOf(file);
    const std::shared_ptr<const ByteBlocks> bytes = doc.names().storage();
    TextArray names;
    for (std::size_t i = first; i < doc.sectionCount() && i - first < count; ++i)
        names.appendShared(doc.sectionName(i), bytes);
    return names;
}

}  // namespace runtime

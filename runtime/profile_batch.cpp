// Reads of many items at once, for the comparisons' loops over a million names: the file is
// looked up and the lock taken once for the lot, and each item reads as profileRead would.
#include <algorithm>

#include "runtime/profile.h"
#include "runtime/profile_cache.h"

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
    ProfileDoc& doc = docOf(file);
    ValueBuffer buffer;
    for (std::size_t k = 0; k < count; ++k) {
        std::string_view v;
        present[k] = doc.read(names.view(first + k), key, v, buffer) ? v == value : value.empty();
    }
}

void profileDifferEach(const Text& a, const Text& b, const TextArray& names, std::size_t first,
                       std::size_t count, std::string_view key, std::vector<std::uint8_t>& differ) {
    count = clampCount(names, first, count);
    differ.assign(count, 0);
    auto lock = lockProfiles();
    ProfileDoc& docA = docOf(a);
    ProfileDoc& docB = docOf(b);  // docs are held by pointer: the first stays where it is
    // Two packed times are compared as times: equal times have equal texts and no other.
    ValueBuffer bufferA, bufferB;
    bufferA.unpack = bufferB.unpack = false;
    auto text = [](std::string_view v, ValueBuffer& buffer) {
        return buffer.packed
                   ? std::string_view(buffer.text, formatDateTime(buffer.text, buffer.time))
                   : v;
    };
    for (std::size_t k = 0; k < count; ++k) {
        const std::string_view name = names.view(first + k);
        std::string_view va, vb;
        if (!docA.read(name, key, va, bufferA) || (!bufferA.packed && va.empty())) continue;
        if (!docB.read(name, key, vb, bufferB) || (!bufferB.packed && vb.empty())) continue;
        if (bufferA.packed && bufferB.packed)
            differ[k] = bufferA.time.seconds != bufferB.time.seconds ||
                        bufferA.time.nanoseconds != bufferB.time.nanoseconds;
        else
            differ[k] = text(va, bufferA) != text(vb, bufferB);
    }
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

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
    std::uint8_t keyId;
    if (!doc.keyId(key, keyId)) {  // no item has the key
        present.assign(count, value.empty());
        return;
    }
    // The presence marker is every entry's shared value: compared once, not once an entry.
    const bool sharedIsValue = doc.sharedValue(keyId) == value;
    ValueBuffer buffer;
    for (std::size_t k = 0; k < count; ++k) {
        std::string_view v;
        if (!doc.readKey(names.view(first + k), keyId, v, buffer))
            present[k] = value.empty();
        else
            present[k] = buffer.shared ? sharedIsValue : v == value;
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
    std::uint8_t keyA, keyB;
    if (!docA.keyId(key, keyA) || !docB.keyId(key, keyB)) return;  // no item has the key
    for (std::size_t k = 0; k < count; ++k) {
        const std::string_view name = names.view(first + k);
        std::string_view va, vb;
        if (!docA.readKey(name, keyA, va, bufferA) || (!bufferA.packed && va.empty())) continue;
        if (!docB.readKey(name, keyB, vb, bufferB) || (!bufferB.packed && vb.empty())) continue;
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

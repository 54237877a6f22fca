#include "runtime/text/text_list.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace runtime {

void TextList::pack(InParts inParts) {
    if (packed_ || items_.empty()) return;
    // Ranges of whole groups, so that the packs join as they lie.
    constexpr std::size_t kRange = 2048 * PackedTexts::kGroup;
    const std::size_t n = items_.size();
    std::vector<PackedTexts> packs((n + kRange - 1) / kRange);
    const auto packRange = [&](std::size_t part) {
        const std::size_t end = std::min(n, (part + 1) * kRange);
        for (std::size_t i = part * kRange; i < end; ++i)
            packs[part].append(items_.view(i));
    };
    if (inParts && packs.size() > 1)
        inParts(packs.size(), packRange);
    else
        for (std::size_t part = 0; part < packs.size(); ++part)
            packRange(part);
    PackedTexts texts = std::move(packs[0]);
    for (std::size_t part = 1; part < packs.size(); ++part)
        texts.append(std::move(packs[part]));
    packedTexts_ = std::move(texts);
    packed_ = true;
    // The bytes it shared with others (the held files' names) go with their last holder.
    items_.clear();
}

void TextList::unpack() {
    if (!packed_) return;
    TextArray texts;
    texts.reserve(packedTexts_.textBytes());
    packedTexts_.forEach([&texts](std::string_view t) { texts.append(t); });
    items_ = std::move(texts);
    packedTexts_.clear();
    packed_ = false;
}

}  // namespace runtime

/*
 * Moves a list between its two forms, a plain array and a pack, of which one at a time holds the
 * texts. Each new form is built whole before the old one is let go, so a failure midway loses
 * nothing.
 */
#include "runtime/text/text_list.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace runtime {

void TextList::pack(InParts inParts) {
    if (packed_ || items_.empty()) return;
    // Ranges of whole groups, so that the packs join as they lie.
    constexpr std::size_t kRange = 2048 * PackedTexts::kGroup;
    const std::size_t n = items_.size();
    // With ranges of 65536, 150000 texts make three packs, the last of 18928; only the last can
    // end in a partly filled group.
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
    auto texts = std::make_shared<PackedTexts>(std::move(packs[0]));
    for (std::size_t part = 1; part < packs.size(); ++part)
        texts->append(std::move(packs[part]));
    packed_ = std::move(texts);
    // The bytes it shared with others (the held files' names) go with their last holder.
    items_.clear();
}

void TextList::packTogether(TextList& a, TextList& b, InParts inParts) {
    // Compared before packing, which empties a's array.
    const bool same = !a.packed_ && !b.packed_ && a.items_.isCopyOf(b.items_);
    a.pack(inParts);
    // An empty array stays unpacked, so a may have no pack to share.
    if (!same || !a.packed_) {
        b.pack(inParts);
        return;
    }
    b.packed_ = a.packed_;
    b.items_.clear();
}

void TextList::unpack() {
    if (!packed_) return;
    TextArray texts;
    texts.reserve(packed_->textBytes());
    packed_->forEach([&texts](std::string_view t) { texts.append(t); });
    items_ = std::move(texts);
    // Drops this list's hold only; a list packed together with it keeps the pack.
    packed_.reset();
}

}  // namespace runtime

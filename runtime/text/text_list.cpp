#include "runtime/text/text_list.h"

#include <utility>

namespace runtime {

void TextList::pack() {
    if (packed_ || items_.empty()) return;
    PackedTexts texts;
    for (std::size_t i = 0; i < items_.size(); ++i)
        texts.append(items_.view(i));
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

// An ordered list of texts that a job reads and changes, and that waits packed between jobs:
// pack() keeps the texts as PackedTexts (a path costs about what it adds to the one before),
// so an idle window does not hold a million full paths. Reads answer either way; the next
// change, or a look at the texts as an array, unpacks them first.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "runtime/text/packed_texts.h"
#include "runtime/text/text.h"
#include "runtime/text/text_array.h"

namespace runtime {

class TextList {
public:
    std::size_t size() const { return packed_ ? packed_->size() : items_.size(); }
    bool empty() const { return size() == 0; }
    bool packed() const { return packed_ != nullptr; }
    // The i-th text, i < size().
    Text at(std::size_t i) const { return packed_ ? packed_->at(i) : items_.at(i); }

    void append(std::string_view t) {
        unpack();
        items_.append(t);
    }
    void removeAt(std::size_t i) {
        unpack();
        items_.removeAt(i);
    }
    void clear() {
        items_.clear();
        packed_.reset();
    }
    // The texts as an array (unpacked first).
    const TextArray& items() {
        unpack();
        return items_;
    }
    // Replaces the texts with these, in their order, without copying them.
    void assign(TextArray&& texts) {
        packed_.reset();
        items_ = std::move(texts);
    }
    // Runs work(i) for every i < parts, perhaps on several threads, and returns when all are
    // done (runtime/system/parts.h gives one).
    using InParts = void (*)(std::size_t parts, const std::function<void(std::size_t)>& work);
    // Packs the texts, a range of them per part. Out of memory (std::bad_alloc) the list stays
    // as it was.
    void pack(InParts inParts = nullptr);
    // Packs both; lists that hold one array (one assigned a copy of the other's) share one pack.
    static void packTogether(TextList& a, TextList& b, InParts inParts = nullptr);

private:
    void unpack();

    TextArray items_;
    std::shared_ptr<const PackedTexts> packed_;  // null while unpacked
};

}  // namespace runtime

/*
 * Packs appended texts into blocks and records each one as a pointer and a length in spans_.
 * append copies into own_, while appendShared and copying only point into blocks that kept_ holds
 * alive. Front removals are counted in removed_, which tells own_ how far its items are finished.
 */
#include "runtime/text_array.h"

#include <algorithm>
#include <cstring>

namespace runtime {

TextArray& TextArray::operator=(const TextArray& other) {
    if (this == &other) return *this;
    std::deque<Span> spans = other.spans_;
    std::vector<std::shared_ptr<const ByteBlocks>> kept = other.kept_;
    if (other.own_) kept.push_back(other.own_);
    spans_ = std::move(spans);
    kept_ = std::move(kept);
    // The other array may still append to its blocks, so this one starts fresh ones on its next
    // append.
    own_.reset();
    removed_ = 0;
    return *this;
}

void TextArray::append(std::string_view t) {
    if (!own_) own_ = std::make_shared<ByteBlocks>();
    char* p = own_->allocate(t.size());
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!t.empty()) std::memcpy(p, t.data(), t.size());
    spans_.push_back({p, t.size()});
    // Front removals do not lower the numbering: after two of three items are removed, the next
    // append marks 2 + 2 = 4.
    own_->markLast(removed_ + spans_.size());
}

void TextArray::appendShared(std::string_view t, const std::shared_ptr<const ByteBlocks>& bytes) {
    keep(bytes);
    spans_.push_back({t.data(), t.size()});
}

void TextArray::keep(const std::shared_ptr<const ByteBlocks>& bytes) {
    // Arrays share with one or two others, so the list stays short.
    if (!kept_.empty() && kept_.back() == bytes) return;
    if (std::find(kept_.begin(), kept_.end(), bytes) == kept_.end()) kept_.push_back(bytes);
}

void TextArray::reserve(std::size_t bytes) {
    if (!spans_.empty()) return;
    if (!own_) own_ = std::make_shared<ByteBlocks>();
    own_->reserve(bytes);
}

void TextArray::clear() {
    spans_.clear();
    spans_.shrink_to_fit();
    own_.reset();
    kept_.clear();
    kept_.shrink_to_fit();
    removed_ = 0;
}

void TextArray::removeFront() {
    if (spans_.empty()) return;
    spans_.pop_front();
    ++removed_;
    if (spans_.empty())
        clear();
    else if (own_ && own_.use_count() == 1)  // a copy may still read the front blocks
        own_->dropUpTo(removed_);
}

void TextArray::removeAt(std::size_t i) {
    if (i >= size()) return;
    if (i == 0) {
        removeFront();
        return;
    }
    // The bytes stay in their block until the block is dropped.
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace runtime

#include "runtime/text/text_array.h"

#include <algorithm>
#include <cstring>

namespace runtime {

TextArray& TextArray::operator=(const TextArray& other) noexcept {
    if (this == &other || body_ == other.body_) return *this;
    if (other.body_) other.body_->holders.fetch_add(1, std::memory_order_relaxed);
    release();
    body_ = other.body_;
    return *this;
}

TextArray& TextArray::operator=(TextArray&& other) noexcept {
    if (this == &other) return *this;
    release();
    body_ = std::exchange(other.body_, nullptr);
    return *this;
}

void TextArray::release() noexcept {
    Body* b = std::exchange(body_, nullptr);
    // The last holder's reads come before the delete, on whichever thread it runs.
    if (b && b->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b;
}

TextArray::Body& TextArray::mine() {
    if (!body_) {
        body_ = new Body;
    } else if (body_->holders.load(std::memory_order_acquire) != 1) {
        // Shared: this array takes its own list of places; the bytes stay shared, and what
        // the other appends to them lies after anything listed here.
        Body* copy = new Body;
        copy->spans = body_->spans;
        copy->kept = body_->kept;
        if (body_->own) copy->kept.push_back(body_->own);
        release();
        body_ = copy;
    }
    return *body_;
}

void TextArray::append(std::string_view t) {
    Body& b = mine();
    if (!b.own) b.own = std::make_shared<ByteBlocks>();
    char* p = b.own->allocate(t.size());
    if (!t.empty()) std::memcpy(p, t.data(), t.size());
    b.spans.push_back({p, t.size()});
    b.own->markLast(b.removed + b.spans.size());
}

void TextArray::appendShared(std::string_view t, const std::shared_ptr<const ByteBlocks>& bytes) {
    Body& b = mine();
    keep(b, bytes);
    b.spans.push_back({t.data(), t.size()});
}

void TextArray::keep(Body& b, const std::shared_ptr<const ByteBlocks>& bytes) {
    // Arrays share with one or two others, so the list stays short.
    if (!b.kept.empty() && b.kept.back() == bytes) return;
    if (std::find(b.kept.begin(), b.kept.end(), bytes) == b.kept.end()) b.kept.push_back(bytes);
}

void TextArray::reserve(std::size_t bytes) {
    if (!empty()) return;
    Body& b = mine();
    if (!b.own) b.own = std::make_shared<ByteBlocks>();
    b.own->reserve(bytes);
}

void TextArray::removeFront() {
    if (empty()) return;
    Body& b = mine();
    b.spans.pop_front();
    ++b.removed;
    if (b.spans.empty())
        clear();
    else if (b.own && b.own.use_count() == 1)  // a copy may still read the front blocks
        b.own->dropUpTo(b.removed);
}

void TextArray::removeAt(std::size_t i) {
    if (i >= size()) return;
    if (i == 0) {
        removeFront();
        return;
    }
    // The bytes stay in their block until the block is dropped.
    Body& b = mine();
    b.spans.erase(i);
}

}  // namespace runtime

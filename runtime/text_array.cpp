#include "runtime/text_array.h"

namespace runtime {

void TextArray::append(std::string_view t) {
    spans_.push_back({bytes_.size(), t.size()});
    bytes_.insert(bytes_.end(), t.begin(), t.end());
}

void TextArray::clear() {
    bytes_.clear();
    spans_.clear();
    head_ = 0;
}

void TextArray::reserve(std::size_t count, std::size_t bytes) {
    spans_.reserve(head_ + count);
    bytes_.reserve(bytes);
}

void TextArray::removeFront() {
    if (empty()) return;
    ++head_;
    if (head_ == spans_.size()) {
        clear();
    } else if (head_ >= 1024 && head_ * 2 >= spans_.size()) {
        compact();
    }
}

void TextArray::removeAt(std::size_t i) {
    if (i >= size()) return;
    if (i == 0) {
        removeFront();
        return;
    }
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(head_ + i));
}

void TextArray::compact() {
    std::vector<char> bytes;
    std::vector<Span> spans;
    spans.reserve(size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < size(); ++i)
        total += spans_[head_ + i].length;
    bytes.reserve(total);
    for (std::size_t i = 0; i < size(); ++i) {
        std::string_view v = view(i);
        spans.push_back({bytes.size(), v.size()});
        bytes.insert(bytes.end(), v.begin(), v.end());
    }
    bytes_.swap(bytes);
    spans_.swap(spans);
    head_ = 0;
}

}  // namespace runtime

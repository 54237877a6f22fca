#include "runtime/text_array.h"

#include <cstring>

namespace runtime {

TextArray& TextArray::operator=(const TextArray& other) {
    if (this == &other) return *this;
    clear();
    for (std::size_t i = 0; i < other.size(); ++i)
        append(other.view(i));
    return *this;
}

void TextArray::append(std::string_view t) {
    char* p = bytes_.allocate(t.size());
    if (!t.empty()) std::memcpy(p, t.data(), t.size());
    spans_.push_back({p, t.size()});
    bytes_.markLast(removed_ + spans_.size());
}

void TextArray::clear() {
    spans_.clear();
    spans_.shrink_to_fit();
    bytes_.clear();
    removed_ = 0;
}

void TextArray::removeFront() {
    if (spans_.empty()) return;
    spans_.pop_front();
    ++removed_;
    if (spans_.empty())
        clear();
    else
        bytes_.dropUpTo(removed_);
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

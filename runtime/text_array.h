// Ordered texts packed into one buffer: a million paths cost their bytes plus 16 bytes each,
// not a heap block each. Backs the work lists and the section-name arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/text.h"

namespace runtime {

class TextArray {
public:
    std::size_t size() const { return spans_.size() - head_; }
    bool empty() const { return size() == 0; }
    // The i-th text (0-based); valid until the array changes.
    std::string_view view(std::size_t i) const {
        const Span& s = spans_[head_ + i];
        return std::string_view(bytes_.data() + s.offset, s.length);
    }
    Text at(std::size_t i) const { return Text(view(i)); }

    void append(std::string_view t);
    void clear();
    void reserve(std::size_t count, std::size_t bytes);
    // Drops the first item in O(1); the space is reclaimed once half the array is dead.
    void removeFront();
    // Drops the i-th item, moving the rest up (O(n), but O(1) for the front).
    void removeAt(std::size_t i);

private:
    struct Span {
        std::uint64_t offset;
        std::uint64_t length;
    };
    void compact();

    std::vector<char> bytes_;
    std::vector<Span> spans_;
    std::size_t head_ = 0;
};

}  // namespace runtime

// Ordered texts packed into blocks: a million paths cost their bytes plus 16 bytes each, not
// a heap block each, and never twice their size while growing. Backs the work lists and the
// section-name arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "runtime/byte_blocks.h"
#include "runtime/text.h"

namespace runtime {

class TextArray {
public:
    TextArray() = default;
    TextArray(const TextArray& other) { *this = other; }
    TextArray(TextArray&&) noexcept = default;
    TextArray& operator=(const TextArray& other);
    TextArray& operator=(TextArray&&) noexcept = default;

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    // The i-th text (0-based); valid until the array changes.
    std::string_view view(std::size_t i) const {
        const Span& s = spans_[i];
        return std::string_view(s.data, s.length);
    }
    Text at(std::size_t i) const { return Text(view(i)); }

    void append(std::string_view t);
    // Room for texts of this many bytes in all, when the array is empty.
    void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    void clear();
    // Drops the first item in O(1), giving back blocks that hold nothing any more.
    void removeFront();
    // Drops the i-th item, moving the rest up (O(n), but O(1) for the front).
    void removeAt(std::size_t i);

private:
    struct Span {
        const char* data;
        std::size_t length;
    };
    std::deque<Span> spans_;
    ByteBlocks bytes_;
    std::size_t removed_ = 0;  // items dropped from the front so far
};

}  // namespace runtime

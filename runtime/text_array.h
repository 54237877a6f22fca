// Ordered texts packed into blocks: a million paths cost their bytes plus 16 bytes each, not
// a heap block each, and never twice their size while growing. Backs the work lists and the
// section-name arrays. An array may also point at bytes it shares with others (the names the
// profile files hold, or the array it was copied from): those stay as long as any holder does,
// so a second list of the same million names costs 16 bytes a name, not their bytes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/byte_blocks.h"
#include "runtime/text.h"

namespace runtime {

class TextArray {
public:
    TextArray() = default;
    // A copy shares the other's bytes; neither copies them.
    TextArray(const TextArray& other) { *this = other; }
    TextArray(TextArray&&) noexcept = default;
    TextArray& operator=(const TextArray& other);
    TextArray& operator=(TextArray&&) noexcept = default;

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    // The i-th text (0-based); valid while the array holds it.
    std::string_view view(std::size_t i) const {
        const Span& s = spans_[i];
        return std::string_view(s.data, s.length);
    }
    Text at(std::size_t i) const { return Text(view(i)); }

    void append(std::string_view t);
    // Appends a text that already lies in `bytes` without copying it; the array then keeps
    // those bytes alive.
    void appendShared(std::string_view t, const std::shared_ptr<const ByteBlocks>& bytes);
    // Room for texts of this many bytes in all, when the array is empty.
    void reserve(std::size_t bytes);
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
    void keep(const std::shared_ptr<const ByteBlocks>& bytes);

    std::deque<Span> spans_;
    std::shared_ptr<ByteBlocks> own_;                      // where append() copies to
    std::vector<std::shared_ptr<const ByteBlocks>> kept_;  // shared bytes that spans point into
    std::size_t removed_ = 0;                              // items dropped from the front so far
};

}  // namespace runtime

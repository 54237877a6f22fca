// Ordered texts packed into blocks: a million paths cost their bytes plus 16 bytes each, not
// a heap block each, and never twice their size while growing. Backs the work lists and the
// section-name arrays. An array may also point at bytes it shares with others (the names the
// profile files hold, or the array it was copied from): those stay as long as any holder does,
// so a second list of the same million names costs 16 bytes a name, not their bytes again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/text/byte_blocks.h"
#include "runtime/text/chunked_array.h"
#include "runtime/text/text.h"

namespace runtime {

class TextArray {
public:
    TextArray() = default;
    // A copy shares the other's texts and bytes, and costs nothing until one of the two is
    // changed: then the changed one takes its own list of where its texts lie (16 bytes each).
    TextArray(const TextArray& other) noexcept : body_(other.body_) {
        if (body_) body_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    TextArray(TextArray&& other) noexcept : body_(std::exchange(other.body_, nullptr)) {}
    TextArray& operator=(const TextArray& other) noexcept;
    TextArray& operator=(TextArray&& other) noexcept;
    ~TextArray() { release(); }

    std::size_t size() const { return body_ ? body_->spans.size() : 0; }
    // True when the two hold their texts together: one is an unchanged copy of the other.
    bool isCopyOf(const TextArray& other) const { return body_ && body_ == other.body_; }
    bool empty() const { return size() == 0; }
    // The i-th text (0-based); valid while the array holds it.
    std::string_view view(std::size_t i) const {
        const Span& s = body_->spans[i];
        return std::string_view(s.data, s.length);
    }
    Text at(std::size_t i) const { return Text(view(i)); }

    void append(std::string_view t);
    // Appends a text that already lies in `bytes` without copying it; the array then keeps
    // those bytes alive.
    void appendShared(std::string_view t, const std::shared_ptr<const ByteBlocks>& bytes);
    // The same for many texts: forEach(add) calls add(text) for each, in order, and the array
    // is made ready for them once, not once a text.
    template <typename ForEach>
    void appendSharedAll(const std::shared_ptr<const ByteBlocks>& bytes, ForEach&& forEach) {
        Body& b = mine();
        keep(b, bytes);
        forEach([&b](std::string_view t) { b.spans.push_back({t.data(), t.size()}); });
    }
    // Room for texts of this many bytes in all, when the array is empty.
    void reserve(std::size_t bytes);
    void clear() { release(); }
    // Drops the first item in O(1), giving back blocks that hold nothing any more.
    void removeFront();
    // Drops the i-th item, moving the rest up (O(n), but O(1) for the front).
    void removeAt(std::size_t i);

private:
    struct Span {
        const char* data;
        std::size_t length;
    };
    // What copies share: the texts' places and the bytes they lie in.
    struct Body {
        std::atomic<std::size_t> holders{1};
        ChunkedArray<Span> spans;
        std::shared_ptr<ByteBlocks> own;                      // where append() copies to
        std::vector<std::shared_ptr<const ByteBlocks>> kept;  // shared bytes that spans point into
        std::size_t removed = 0;                              // items dropped from the front so far
    };
    // The body, this array's alone, before a change.
    Body& mine();
    void release() noexcept;
    void keep(Body& b, const std::shared_ptr<const ByteBlocks>& bytes);

    Body* body_ = nullptr;
};

}  // namespace runtime

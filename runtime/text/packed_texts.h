// Texts in order, each kept as the part it does not share with the one before it: the paths of
// one folder's files share that folder's path, so a million full paths take a small part of
// their bytes. For lists that wait between jobs (the work lists of an idle window), read in
// order or now and then one by one: a text is made again from the last whole one of its group.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/text/byte_blocks.h"
#include "runtime/text/chunked_array.h"
#include "runtime/text/text.h"

namespace runtime {

class PackedTexts {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // All the texts' bytes, as they are when whole.
    std::size_t textBytes() const { return textBytes_; }

    void append(std::string_view text);
    // The other's texts after these, in their order; it is left empty. When these fill whole
    // groups, as packs of kGroup texts at a time do, its bytes are taken as they lie.
    void append(PackedTexts&& tail);
    // The i-th text (0-based), i < size().
    Text at(std::size_t i) const;
    // f(text) for each text, in order; the text lasts until the next call.
    template <typename F>
    void forEach(F&& f) const {
        std::string text;
        for (std::size_t g = 0; g * kGroup < count_; ++g) {
            const char* p = group(g);
            const std::size_t n = std::min(kGroup, count_ - g * kGroup);
            for (std::size_t k = 0; k < n; ++k) {
                p = next(p, text);
                f(std::string_view(text));
            }
        }
    }
    void clear();

    // A whole text starts every group: reading one text reads at most this many.
    static constexpr std::size_t kGroup = 32;

private:
    // Each text: the count of bytes it shares with the one before, the count of the rest, the
    // rest (the counts 7 bits a byte). A group's texts lie together, so they read in order.
    const char* group(std::size_t g) const {
        return g < groups_.size() ? groups_[g] : open_.data();
    }
    static const char* next(const char* p, std::string& text);

    ByteBlocks bytes_;
    ChunkedArray<const char*> groups_;  // where each whole group lies
    std::string open_;                  // the last group, until it is whole
    std::string last_;                  // the last text appended
    std::size_t count_ = 0;
    std::size_t textBytes_ = 0;
};

}  // namespace runtime

/*
 * Keeps each text as a record: the count of bytes shared with the text before, the count of the
 * rest, then the rest. Records gather in the open group's string until 32 are there, when that
 * string is copied into one block and its address noted. Reading replays records from a group's
 * start, since each needs the text before it.
 */
#include "runtime/text/packed_texts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace runtime {
namespace {

// The low seven bits go first, with the top bit set while more follow: 300 becomes the bytes AC
// 02.
void putCount(std::string& out, std::size_t n) {
    while (n >= 0x80) {
        out += static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
    }
    out += static_cast<char>(n);
}

// How many bytes a and b share at their start, eight at a time: paths share most of theirs.
std::size_t sharedStart(std::string_view a, std::string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= most; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            // In a little-endian word the lowest differing bit lies in the first differing byte:
            // bit 19 gives byte 2. On other platforms the byte loop below finds it.
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
            break;
        }
    }
    while (i < most && a[i] == b[i])
        ++i;
    return i;
}

const char* getCount(const char* p, std::size_t& n) {
    n = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return p;
    }
}

}  // namespace

void PackedTexts::append(std::string_view text) {
    const std::size_t shared = count_ % kGroup != 0 ? sharedStart(text, last_) : 0;
    const std::size_t before = open_.size();
    try {
        putCount(open_, shared);
        putCount(open_, text.size() - shared);
        open_.append(text.substr(shared));
        if ((count_ + 1) % kGroup != 0) {
            last_.resize(shared);  // the part it shares with the text before is there already
            last_.append(text.substr(shared));
        } else {
            // The group is whole: into the blocks, in one piece; the next starts afresh.
            char* at = bytes_.allocate(open_.size());
            std::memcpy(at, open_.data(), open_.size());
            groups_.push_back(at);
            open_.clear();
            last_.clear();
        }
    } catch (...) {
        open_.resize(before);  // as before the text came
        throw;
    }
    ++count_;
    textBytes_ += text.size();
}

void PackedTexts::append(PackedTexts&& tail) {
    // Texts are found by dividing their index by kGroup, so whole groups can't follow a partly
    // filled one; the tail's texts are packed again one by one.
    if (count_ % kGroup != 0) {
        tail.forEach([this](std::string_view t) { append(t); });
        tail.clear();
        return;
    }
    for (std::size_t g = 0; g < tail.groups_.size(); ++g)
        groups_.push_back(tail.groups_[g]);
    bytes_.adopt(std::move(tail.bytes_));
    open_ = std::move(tail.open_);
    last_ = std::move(tail.last_);
    count_ += tail.count_;
    textBytes_ += tail.textBytes_;
    tail.clear();
}

Text PackedTexts::at(std::size_t i) const {
    const char* p = group(i / kGroup);
    std::string text;
    // Text 70 lies in group 2 and takes seven steps, from record 64 on.
    for (std::size_t k = 0; k <= i % kGroup; ++k)
        p = next(p, text);
    return text;
}

const char* PackedTexts::next(const char* p, std::string& text) {
    std::size_t shared = 0, rest = 0;
    p = getCount(p, shared);
    p = getCount(p, rest);
    // The string must still hold the previous record's text; at a group's start the shared count
    // is 0, which empties it.
    text.resize(shared);
    text.append(p, rest);
    return p + rest;
}

void PackedTexts::clear() {
    bytes_.clear();
    groups_.clear();
    std::string().swap(open_);
    std::string().swap(last_);
    count_ = 0;
    textBytes_ = 0;
}

}  // namespace runtime

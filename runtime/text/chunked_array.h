// A growing array of plain values in chunks of one size: an index is a shift and a mask, values
// never move as it grows, and a million of them take a few hundred allocations where a deque
// (blocks of 512 bytes) takes tens of thousands, which also makes giving them back cheap.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace runtime {

template <typename T, std::size_t kChunkBytes = 32 * 1024>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T>, "values are copied as bytes");

public:
    static constexpr std::size_t kPerChunk = std::bit_floor(kChunkBytes / sizeof(T));

    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray& other) { copyFrom(other); }
    ChunkedArray(ChunkedArray&& other) noexcept
        : chunks_(std::move(other.chunks_)),
          begin_(std::exchange(other.begin_, 0)),
          end_(std::exchange(other.end_, 0)) {}
    ChunkedArray& operator=(const ChunkedArray& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    ChunkedArray& operator=(ChunkedArray&& other) noexcept {
        if (this != &other) {
            chunks_ = std::move(other.chunks_);
            begin_ = std::exchange(other.begin_, 0);
            end_ = std::exchange(other.end_, 0);
        }
        return *this;
    }

    std::size_t size() const { return end_ - begin_; }
    bool empty() const { return end_ == begin_; }
    T& operator[](std::size_t i) { return at(begin_ + i); }
    const T& operator[](std::size_t i) const { return at(begin_ + i); }
    T& back() { return at(end_ - 1); }
    const T& back() const { return at(end_ - 1); }

    void push_back(const T& value) {
        if (end_ == chunks_.size() * kPerChunk)
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(kPerChunk));
        at(end_++) = value;
    }
    // Drops the last value.
    void pop_back() {
        if (--end_ == begin_) clear();
    }
    // Drops the first value; a chunk goes as soon as nothing in it is left.
    void pop_front() {
        if (++begin_ == end_) {
            clear();
        } else if (begin_ == kPerChunk) {
            chunks_.erase(chunks_.begin());
            begin_ = 0;
            end_ -= kPerChunk;
        }
    }
    // Drops the i-th value, moving the values on its shorter side by one, as a deque does.
    void erase(std::size_t i) {
        if (i < size() / 2) {
            for (std::size_t j = begin_ + i; j > begin_; --j)
                at(j) = at(j - 1);
            pop_front();
            return;
        }
        for (std::size_t j = begin_ + i; j + 1 < end_; ++j)
            at(j) = at(j + 1);
        --end_;
        if (empty()) clear();
    }
    void clear() {
        chunks_.clear();
        begin_ = end_ = 0;
    }

    // f(value) for each, in order.
    template <typename F>
    void forEach(F&& f) const {
        for (std::size_t j = begin_; j < end_;) {
            const T* chunk = chunks_[j / kPerChunk].get();
            const std::size_t stop = std::min(end_, (j / kPerChunk + 1) * kPerChunk);
            for (; j < stop; ++j)
                f(chunk[j % kPerChunk]);
        }
    }

private:
    T& at(std::size_t j) { return chunks_[j / kPerChunk][j % kPerChunk]; }
    const T& at(std::size_t j) const { return chunks_[j / kPerChunk][j % kPerChunk]; }

    void copyFrom(const ChunkedArray& other) {
        const std::size_t chunks = (other.end_ + kPerChunk - 1) / kPerChunk;
        chunks_.reserve(chunks);
        for (std::size_t c = 0; c < chunks; ++c) {
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(kPerChunk));
            // Only the values held: the rest of a chunk was never written.
            const std::size_t from = c == 0 ? other.begin_ : 0;
            const std::size_t to = std::min(kPerChunk, other.end_ - c * kPerChunk);
            std::memcpy(chunks_.back().get() + from, other.chunks_[c].get() + from,
                        (to - from) * sizeof(T));
        }
        begin_ = other.begin_;
        end_ = other.end_;
    }

    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t begin_ = 0;  // where the first value lies, counted from chunk 0's start
    std::size_t end_ = 0;
};

}  // namespace runtime

// Bytes kept in blocks of a fixed size, handed out at the end: no doubling slack and no copy
// when a million texts are added, and the oldest blocks can be given back first.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

namespace runtime {

class ByteBlocks {
public:
    // Each block of this size is one call to the system, which all threads then wait for.
    static constexpr std::size_t kBlockSize = 256 * 1024;

    // n contiguous bytes at the end. Blocks start small and double up to kBlockSize, so a
    // few short texts cost little; a text longer than a block gets a block of its own.
    char* allocate(std::size_t n) {
        if (blocks_.empty() || blocks_.back().size - blocks_.back().used < n) {
            std::size_t size = blocks_.empty() ? 256 : blocks_.back().size * 2;
            if (size > kBlockSize) size = kBlockSize;
            if (size < n) size = n;
            addBlock(size);
        }
        Block& b = blocks_.back();
        char* p = b.data.get() + b.used;
        b.used += n;
        return p;
    }
    // True when p is the end of what was handed out and n more bytes fit right there.
    bool canExtend(const char* p, std::size_t n) const {
        if (blocks_.empty()) return false;
        const Block& b = blocks_.back();
        return p == b.data.get() + b.used && b.size - b.used >= n;
    }
    void extend(std::size_t n) { blocks_.back().used += n; }

    // Marks that the newest block holds texts up to this (running) count, so that blocks can
    // be dropped from the front once every text in them is gone.
    void markLast(std::size_t count) {
        if (!blocks_.empty()) blocks_.back().lastCount = count;
    }
    void dropUpTo(std::size_t count) {
        while (blocks_.size() > 1 && blocks_.front().lastCount <= count)
            blocks_.pop_front();
    }
    void clear() { blocks_.clear(); }
    // Takes the other's blocks after its own; what was handed out there stays where it lies.
    void adopt(ByteBlocks&& other) {
        for (Block& b : other.blocks_)
            blocks_.push_back(std::move(b));
        other.blocks_.clear();
    }
    // Room for this many bytes in one block, when nothing is held yet.
    void reserve(std::size_t n) {
        if (blocks_.empty() && n > 0) addBlock(n);
    }

private:
    void addBlock(std::size_t size) {
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0, 0});
    }
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size;
        std::size_t used;
        std::size_t lastCount;
    };
    std::deque<Block> blocks_;
};

}  // namespace runtime

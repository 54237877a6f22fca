// Inside the runtime: the hash the name pool files names by, made so that it can be carried
// on. A pass hashes a folder's path once and goes on from there through each of its files'
// names, instead of hashing the whole path of each of a million files again.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace runtime {

// Words are read as the machine lays them out: a split must give the words of the whole.
static_assert(std::endian::native == std::endian::little);

class TextHash {
public:
    // The bytes come after those added before: any split of a text hashes as the whole.
    void add(std::string_view s) {
        const char* p = s.data();
        std::size_t n = s.size();
        length_ += n;
        if (tailBytes_ > 0) {
            const std::size_t take = n < 8 - tailBytes_ ? n : 8 - tailBytes_;
            tail_ |= firstBytes(s, take) << (8 * tailBytes_);
            tailBytes_ += static_cast<unsigned>(take);
            p += take;
            n -= take;
            if (tailBytes_ < 8) return;
            mix(tail_);
            tail_ = 0;
            tailBytes_ = 0;
        }
        for (; n >= 8; p += 8, n -= 8)
            mix(word(p));
        if (n > 0) {
            tail_ = lastBytes(s, n);
            tailBytes_ = static_cast<unsigned>(n);
        }
    }
    std::uint32_t value() const {
        std::uint64_t h = h_ ^ (tail_ * kMul) ^ length_;
        // Every bit of the words reaches the low bits, which pick a table's slot.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return static_cast<std::uint32_t>(h);
    }

private:
    static constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    static std::uint64_t word(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    // The first or last n < 8 bytes of s as the low bytes of a word: one load of a whole word
    // where s has one (bytes copied one by one into a word stall the load that reads it).
    static std::uint64_t firstBytes(std::string_view s, std::size_t n) {
        if (n == 0) return 0;
        if (s.size() >= 8) return word(s.data()) & (~0ull >> (64 - 8 * n));
        return bytesOf(s.data(), n);
    }
    static std::uint64_t lastBytes(std::string_view s, std::size_t n) {
        if (s.size() >= 8) return word(s.data() + s.size() - 8) >> (64 - 8 * n);
        return bytesOf(s.data() + s.size() - n, n);
    }
    static std::uint64_t bytesOf(const char* p, std::size_t n) {
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i)
            w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        return w;
    }
    void mix(std::uint64_t w) {
        h_ ^= w * kMul;
        h_ = ((h_ << 29) | (h_ >> 35)) * 0xBF58476D1CE4E5B9ull;
    }

    std::uint64_t h_ = 0x2545F4914F6CDD1Dull;
    std::uint64_t tail_ = 0;  // the bytes after the last whole word, little end first
    unsigned tailBytes_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace runtime

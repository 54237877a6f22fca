// Inside the runtime: a fixed number of zeroed slots of a plain type, in memory made for tables
// that are read at random (see allocateLargeTable). Like a vector that never grows.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/system/memory_tuning.h"

namespace runtime {

template <typename T>
class LargeTable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the slots start as zero bytes and are never destroyed");

public:
    LargeTable() = default;
    explicit LargeTable(std::size_t n)
        : data_(static_cast<T*>(allocateLargeTable(n * sizeof(T)))), size_(n) {
        if (!data_) throw std::bad_alloc();
    }
    ~LargeTable() { freeLargeTable(data_, size_ * sizeof(T)); }
    LargeTable(LargeTable&& other) noexcept { swap(other); }
    LargeTable& operator=(LargeTable&& other) noexcept {
        LargeTable gone(std::move(other));
        swap(gone);
        return *this;
    }
    LargeTable(const LargeTable&) = delete;
    LargeTable& operator=(const LargeTable&) = delete;

    void swap(LargeTable& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace runtime

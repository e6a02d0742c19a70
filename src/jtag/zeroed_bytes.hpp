// ZeroedBytes: a byte buffer whose bytes start as 0, grown only when a larger scan needs it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "platform/zeroed_memory.hpp"

namespace tapsmith::jtag {

// Allocated once, zeroed by the system rather than written: a large buffer takes memory from
// the system only as far as it is written, so a record sized for the longest scan costs little
// while scans are short. It only grows, and only between statements.
class ZeroedBytes {
public:
    explicit ZeroedBytes(std::size_t size) : bytes_(platform::allocate_zeroed(size)), size_(size) {
        if (bytes_ == nullptr) throw std::bad_alloc();
    }
    ~ZeroedBytes() { platform::free_zeroed(bytes_, size_); }
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;

    std::size_t size() const { return size_; }
    // Grows to `size` bytes (nothing when it is not larger): the first `keep` bytes held are
    // kept, every other byte is 0 (bytes known to be 0 need no copy, which would touch them).
    // Throws std::bad_alloc, leaving the buffer as it was.
    void grow(std::size_t size, std::size_t keep) {
        if (size <= size_) return;
        std::uint8_t* bytes = platform::allocate_zeroed(size);
        if (bytes == nullptr) throw std::bad_alloc();
        std::memcpy(bytes, bytes_, std::min(keep, size_));
        platform::free_zeroed(std::exchange(bytes_, bytes), size_);
        size_ = size;
    }
    std::uint8_t* data() { return bytes_; }
    const std::uint8_t* data() const { return bytes_; }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }
    operator std::span<const std::uint8_t>() const { return {data(), size_}; }

private:
    std::uint8_t* bytes_;
    std::size_t size_;
};

}  // namespace tapsmith::jtag

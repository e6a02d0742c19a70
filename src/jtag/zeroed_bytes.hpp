// ZeroedBytes: a byte buffer whose bytes start as 0, grown only when a larger scan needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace tapsmith::jtag {

// Allocated once, zeroed by the allocator rather than written: a large buffer takes memory
// from the system only as far as it is written, so a record sized for the longest scan costs
// little while scans are short. It only grows, and only between statements.
class ZeroedBytes {
public:
    explicit ZeroedBytes(std::size_t size)
        : bytes_(static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1))), size_(size) {
        if (!bytes_) throw std::bad_alloc();
    }

    std::size_t size() const { return size_; }
    // Grows to `size` bytes (nothing when it is not larger): the bytes held are kept, the new
    // ones are 0. Throws std::bad_alloc, leaving the buffer as it was.
    void grow(std::size_t size) {
        if (size <= size_) return;
        std::unique_ptr<std::uint8_t[], Free> bytes(static_cast<std::uint8_t*>(std::calloc(size, 1)));
        if (!bytes) throw std::bad_alloc();
        std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        size_ = size;
    }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }
    operator std::span<const std::uint8_t>() const { return {data(), size_}; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_;
};

}  // namespace tapsmith::jtag

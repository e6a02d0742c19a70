// ByteSource: the bytes of a file or of an image in memory, read only within their size, for the
// file version readers.
#pragma once

#include <cstdint>
#include <span>

namespace tapsmith::platform {

// Reads `count` bytes at `offset` of the file or image; false when any of them lies outside.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    virtual bool read(std::uint64_t offset, std::uint8_t* out, std::uint64_t count) const = 0;

protected:
    bool inside(std::uint64_t offset, std::uint64_t count) const {
        return offset <= size() && count <= size() - offset;
    }
};

class ImageSource final : public ByteSource {
public:
    explicit ImageSource(std::span<const std::uint8_t> image) : image_(image) {}
    std::uint64_t size() const override { return image_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* out, std::uint64_t count) const override;

private:
    std::span<const std::uint8_t> image_;
};

// An open file of `size` bytes (the size when it was opened: reads past it fail).
class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::uint8_t* out, std::uint64_t count) const override;

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace tapsmith::platform

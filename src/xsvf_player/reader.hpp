// Reader: the XSVF program file as bytes, with the offset of the next one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tapsmith::xsvf {

// Reads the file front to back through the C library's buffer: no read asks the file for more
// than the caller's buffer holds, and the size taken at open() tells beforehand whether a
// vector the file announces is there at all. Failures to open or read throw tapsmith::IoError.
class Reader {
public:
    Reader() = default;
    ~Reader() { close(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void open(const std::string& path);
    void close();
    bool is_open() const { return file_ != nullptr; }

    // The offset of the next byte; after a failed read, the end of the file.
    std::uint64_t offset() const { return offset_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t remaining() const { return size_ - offset_; }
    bool at_end() const { return offset_ >= size_; }

    // Reads `count` bytes into `bytes`; false when fewer remain (they are passed over).
    bool read(std::uint8_t* bytes, std::size_t count);
    // Passes over the rest of the file (after a fault that leaves nothing readable).
    void skip_to_end() { offset_ = size_; }
    // Passes over bytes up to and including the next 0; false when the file ends first.
    bool skip_past_nul();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace tapsmith::xsvf

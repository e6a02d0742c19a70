// SourceFile: the program file as a buffered byte source with a position that can be
// queried and set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tapsmith::svf {

// Delivers the file one byte at a time from a buffer that is refilled in large blocks, and
// reports the end of the file together with the last byte (not by a failed read).
// Failures to open, read or seek throw tapsmith::IoError.
class SourceFile {
public:
    static constexpr std::size_t buffer_size = 256 * 1024;

    SourceFile();
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens `path` read-only; `at_end` tells whether the file is empty.
    void open(const std::string& path, bool& at_end);
    void close();
    bool is_open() const { return fd_ >= 0; }

    // The next byte; `at_end` becomes true when it was the last one of the file.
    // Must not be called once `at_end` has been reported.
    std::uint8_t next(bool& at_end) {
        const std::uint8_t ch = buffer_[begin_++];
        if (begin_ == end_) at_end = !refill();
        return ch;
    }

    // Offset of the next byte to be read.
    std::int64_t position() const { return buffer_offset_ + static_cast<std::int64_t>(begin_); }
    // Moves to `offset`; `at_end` tells whether anything is left to read there.
    void seek(std::int64_t offset, bool& at_end);

private:
    bool refill();

    int fd_ = -1;
    std::string path_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::int64_t buffer_offset_ = 0;  // file offset of buffer_[0]
};

}  // namespace tapsmith::svf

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
    int descriptor() const { return fd_; }

    // The next byte; `at_end` becomes true when it was the last one of the file.
    // Must not be called once `at_end` has been reported.
    std::uint8_t next(bool& at_end) {
        const std::uint8_t ch = buffer_[begin_++];
        if (begin_ == end_) at_end = !refill();
        return ch;
    }

    // Bulk access for the reader's inner loops: the bytes from cursor() to run_end() are the
    // next ones next() would deliver, none of them the last byte of the file; take any number
    // of them with advance_to. The buffered last byte is left to next(), which reports the
    // end of the file with it. The range is empty at the end of the file.
    const std::uint8_t* cursor() const { return buffer_.get() + begin_; }
    const std::uint8_t* run_end() const { return buffer_.get() + (end_ > begin_ ? end_ - 1 : begin_); }
    // `p` lies between cursor() and run_end().
    void advance_to(const std::uint8_t* p) { begin_ = static_cast<std::size_t>(p - buffer_.get()); }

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

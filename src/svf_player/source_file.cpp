// SourceFile: buffered reads; one system call per buffer, not per byte.
#include "svf_player/source_file.hpp"

#include <cerrno>
#include <cstring>

#include "platform/files.hpp"
#include "platform/io_error.hpp"

namespace tapsmith::svf {

namespace {
std::string describe(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}
}  // namespace

// Not cleared: the reads fill what is used, so a short file leaves most pages untouched.
SourceFile::SourceFile() : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size)) {}

SourceFile::~SourceFile() { close(); }

void SourceFile::open(const std::string& path, bool& at_end) {
    close();
    // Only a regular file: a FIFO or a device could be played for ever, or block opening it.
    std::string problem;
    fd_ = platform::open_regular_file(path, platform::OpenFor::Reading, problem);
    if (fd_ < 0) throw IoError("Cannot open " + problem);
    path_ = path;
    buffer_offset_ = 0;
    begin_ = end_ = 0;
    at_end = !refill();
}

void SourceFile::close() {
    if (fd_ >= 0) platform::close_file(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
    buffer_offset_ = 0;
}

bool SourceFile::refill() {
    buffer_offset_ += static_cast<std::int64_t>(end_);
    begin_ = end_ = 0;
    for (;;) {
        const std::int64_t got = platform::read_file(fd_, buffer_.get(), buffer_size);
        if (got > 0) {
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) return false;
        throw IoError(describe("Cannot read", path_));
    }
}

void SourceFile::seek(std::int64_t offset, bool& at_end) {
    if (offset >= buffer_offset_ && offset < buffer_offset_ + static_cast<std::int64_t>(end_)) {
        begin_ = static_cast<std::size_t>(offset - buffer_offset_);
        at_end = false;
        return;
    }
    if (!platform::seek_file(fd_, offset)) throw IoError(describe("Cannot seek in", path_));
    buffer_offset_ = offset;
    begin_ = end_ = 0;
    at_end = !refill();
}

}  // namespace tapsmith::svf

// Reader: opening the XSVF file, its size, and reads that never pass its end.
#include "xsvf_player/reader.hpp"

#include <cerrno>
#include <cstring>

#include "platform/io_error.hpp"

namespace tapsmith::xsvf {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw IoError(what + " " + path + ": " + std::strerror(error));
}

}  // namespace

void Reader::open(const std::string& path) {
    close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) fail("Cannot open", path, errno);
    if (std::fseek(file_, 0, SEEK_END) != 0) fail("Cannot read", path, errno);
    const long size = std::ftell(file_);
    if (size < 0 || std::fseek(file_, 0, SEEK_SET) != 0) fail("Cannot read", path, errno);
    size_ = static_cast<std::uint64_t>(size);
    offset_ = 0;
}

void Reader::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool Reader::read(std::uint8_t* bytes, std::size_t count) {
    if (count > remaining()) {
        offset_ = size_;
        return false;
    }
    const std::size_t got = std::fread(bytes, 1, count, file_);
    if (got != count) {
        if (std::ferror(file_) != 0) fail("Cannot read", path_, errno);
        offset_ = size_;  // the file shrank while it was read
        return false;
    }
    offset_ += count;
    return true;
}

bool Reader::skip_past_nul() {
    while (offset_ < size_) {
        const int ch = std::getc(file_);
        if (ch == EOF) {
            if (std::ferror(file_) != 0) fail("Cannot read", path_, errno);
            offset_ = size_;
            return false;
        }
        ++offset_;
        if (ch == 0) return true;
    }
    return false;
}

}  // namespace tapsmith::xsvf

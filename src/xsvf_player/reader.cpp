// Reader: opening the XSVF file, its size, and reads that never pass its end.
#include "xsvf_player/reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "jtag/scan_record.hpp"

#include "platform/files.hpp"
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
    // Only a regular file: a FIFO or a device could be played for ever, or block opening it.
    std::string problem;
    const int fd = platform::open_regular_file(path, platform::OpenFor::Reading, problem);
    if (fd < 0) throw IoError("Cannot open " + problem);
    file_ = platform::open_file_stream(fd, "rb");
    if (file_ == nullptr) {
        const int error = errno;
        platform::close_file(fd);
        fail("Cannot open", path, error);
    }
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

bool Reader::read_u16(std::uint16_t& value) {
    std::uint8_t b[2] = {};
    if (!read(b, sizeof b)) return false;
    value = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool Reader::read_u32(std::uint32_t& value) {
    std::uint8_t b[4] = {};
    if (!read(b, sizeof b)) return false;
    value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    return true;
}

Reader::VectorRead Reader::read_vector(jtag::ZeroedBytes& vector, std::uint32_t bits) {
    const std::uint32_t bytes = jtag::bytes_for_bits(bits);
    if (bytes > remaining()) {
        skip_to_end();
        return VectorRead::BeyondFile;
    }
    if (bytes > vector.size()) return VectorRead::NoRoom;
    if (!read(vector.data(), bytes)) return VectorRead::FileEnds;
    // the file's first byte is the most significant; the engine's first byte the least
    std::reverse(vector.data(), vector.data() + bytes);
    // bits above the length in the top byte are padding: never shifted, never compared
    if (const std::uint32_t rest = bits & 7u; rest != 0)
        vector[bytes - 1] = static_cast<std::uint8_t>(vector[bytes - 1] & ((1u << rest) - 1u));
    return VectorRead::Read;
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

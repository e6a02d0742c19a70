// Reader: the XSVF program file as bytes and operands (numbers and vectors decoded from the
// file's byte order), with the offset of the next byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "jtag/zeroed_bytes.hpp"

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
    int descriptor() const { return ::fileno(file_); }

    // The offset of the next byte; after a failed read, the end of the file.
    std::uint64_t offset() const { return offset_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t remaining() const { return size_ - offset_; }
    bool at_end() const { return offset_ >= size_; }

    // Reads `count` bytes into `bytes`; false when fewer remain (they are passed over).
    bool read(std::uint8_t* bytes, std::size_t count);

    // Operands, stored most significant byte first: false when the file ends first (the rest
    // is passed over).
    bool read_u8(std::uint8_t& value) { return read(&value, 1); }
    bool read_u16(std::uint16_t& value);
    bool read_u32(std::uint32_t& value);
    // How a vector read ended.
    enum class VectorRead : std::uint8_t {
        Read,
        BeyondFile,  // the file does not hold it: the rest is passed over
        NoRoom,      // `vector` cannot hold it: nothing is read
        FileEnds,    // the file ended while it was read (it shrank)
    };
    // A vector of `bits` bits, stored most significant byte first, into `vector` least
    // significant byte first, the padding above the length in its top byte cleared.
    VectorRead read_vector(jtag::ZeroedBytes& vector, std::uint32_t bits);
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

// Sha256: the SHA-256 digest (FIPS 180-4) of a program file, so that a record names the exact
// file that was played.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tapsmith::run {

class Sha256 {
public:
    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given; the object is then spent.
    std::array<std::uint8_t, 32> finish();

private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t total_bytes_ = 0;
};

// Lower-case hex of a digest.
std::string digest_hex(const std::array<std::uint8_t, 32>& digest);

// The digest of the file open at `fd` as lower-case hex, read from its start with pread() (the
// descriptor's position stays) up to the size it has now; nothing when it cannot be read or is
// no regular file (a FIFO or device would block or never end).
std::optional<std::string> sha256_of_descriptor(int fd);

// The same of the file at `path`, opened without waiting for a writer.
std::optional<std::string> sha256_of_file(const std::string& path);

}  // namespace tapsmith::run

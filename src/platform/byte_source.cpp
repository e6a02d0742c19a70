// ByteSource over memory and over a file's descriptor.
#include "platform/byte_source.hpp"

#include <cstring>

#include "platform/files.hpp"

namespace tapsmith::platform {

bool ImageSource::read(std::uint64_t offset, std::uint8_t* out, std::uint64_t count) const {
    if (!inside(offset, count)) return false;
    if (count > 0) std::memcpy(out, image_.data() + offset, count);
    return true;
}

bool FileSource::read(std::uint64_t offset, std::uint8_t* out, std::uint64_t count) const {
    if (!inside(offset, count)) return false;
    while (count > 0) {
        const std::int64_t got = read_file_at(fd_, out, count, offset);
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace tapsmith::platform

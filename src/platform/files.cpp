// Files by name: the extension of a path, and regular files read whole or in part, over the
// descriptor calls of files_posix.cpp or files_windows.cpp.
#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tapsmith::platform {

std::string with_extension(const std::string& path, std::string_view extension) {
    const auto slash = std::find_if(path.rbegin(), path.rend(), is_folder_separator);
    const auto name_start = static_cast<std::size_t>(path.rend() - slash);
    const auto dot = path.rfind('.');
    std::string changed = path;
    if (dot != std::string::npos && dot >= name_start) changed.resize(dot);
    changed.append(extension);
    return changed;
}

namespace {

// Up to `most` bytes from `fd` into `text`; false with `problem` on a read error.
bool read_up_to(int fd, const std::string& path, std::size_t most, std::size_t size_hint, std::string& text,
                std::string& problem) {
    constexpr std::size_t first_buffer = 4096;
    text.resize(std::min(most, std::max(size_hint, first_buffer)));
    std::size_t held = 0;
    while (held < most) {
        if (held == text.size()) text.resize(std::min(most, held * 2));
        const std::int64_t got = read_file(fd, text.data() + held, text.size() - held);
        if (got < 0) {
            problem = "cannot read " + path + ": " + std::strerror(errno);
            text.clear();
            return false;
        }
        if (got == 0) break;
        held += static_cast<std::size_t>(got);
    }
    text.resize(held);
    return true;
}

}  // namespace

bool read_regular_file(const std::string& path, std::size_t limit, std::string& text, std::string& problem) {
    text.clear();
    const int fd = open_regular_file(path, OpenFor::Reading, problem);
    if (fd < 0) {
        problem = "cannot open " + problem;
        return false;
    }
    const std::optional<std::uint64_t> size = regular_file_size(fd);
    bool fine = size && *size <= limit;
    // One byte past the limit tells a file that grew too large from one that ends there.
    if (fine) fine = read_up_to(fd, path, limit + 1, static_cast<std::size_t>(*size) + 1, text, problem);
    else problem = path + " is larger than " + byte_limit_text(limit);
    if (fine && text.size() > limit) {
        problem = path + " is larger than " + byte_limit_text(limit);
        fine = false;
    }
    close_file(fd);
    if (!fine) text.clear();
    return fine;
}

bool read_regular_file_start(const std::string& path, std::size_t most, std::string& text, std::string& problem) {
    text.clear();
    const int fd = open_regular_file(path, OpenFor::Reading, problem);
    if (fd < 0) {
        problem = "cannot open " + problem;
        return false;
    }
    const bool fine = read_up_to(fd, path, most, 0, text, problem);
    close_file(fd);
    return fine;
}

std::string byte_limit_text(std::size_t limit) {
    constexpr std::size_t kib = 1024;
    if (limit >= kib * kib && limit % (kib * kib) == 0) return std::to_string(limit / (kib * kib)) + " MiB";
    if (limit >= kib && limit % kib == 0) return std::to_string(limit / kib) + " KiB";
    return std::to_string(limit) + " bytes";
}

}  // namespace tapsmith::platform

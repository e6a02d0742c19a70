// Files by name: stat(2), the extension of a path, and regular files opened and read whole.
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tapsmith::platform {

bool file_exists(const std::string& name) {
    struct stat info {};
    return !name.empty() && ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string with_extension(const std::string& path, std::string_view extension) {
    const auto slash = path.rfind('/');
    const auto name_start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    std::string changed = path;
    if (dot != std::string::npos && dot >= name_start) changed.resize(dot);
    changed.append(extension);
    return changed;
}

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return nullptr;
}

std::string not_regular(const std::string& path, mode_t mode) {
    const char* kind = kind_of(mode);
    if (kind == nullptr) return path + ": not a regular file";
    return path + ": " + kind + ", not a regular file";
}

}  // namespace

int open_regular_file(const std::string& path, int flags, std::string& problem) {
    constexpr mode_t new_file_mode = 0666;  // less the umask, when O_CREAT makes one
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, new_file_mode);  // NOLINT(*-vararg)
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0) problem = not_regular(path, info.st_mode);
        else if (error == EISDIR) problem = not_regular(path, S_IFDIR);
        else problem = path + ": " + std::strerror(error);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = not_regular(path, info.st_mode);
        ::close(fd);
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0) {
        const int status = ::fcntl(fd, F_GETFL);                      // NOLINT(*-vararg)
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);  // NOLINT(*-vararg)
    }
    return fd;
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
        const ::ssize_t got = ::read(fd, text.data() + held, text.size() - held);
        if (got < 0 && errno == EINTR) continue;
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
    const int fd = open_regular_file(path, O_RDONLY, problem);
    if (fd < 0) {
        problem = "cannot open " + problem;
        return false;
    }
    struct stat info {};
    bool fine = ::fstat(fd, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) <= limit;
    // One byte past the limit tells a file that grew too large from one that ends there.
    if (fine) fine = read_up_to(fd, path, limit + 1, static_cast<std::size_t>(info.st_size) + 1, text, problem);
    else problem = path + " is larger than " + byte_limit_text(limit);
    if (fine && text.size() > limit) {
        problem = path + " is larger than " + byte_limit_text(limit);
        fine = false;
    }
    ::close(fd);
    if (!fine) text.clear();
    return fine;
}

bool read_regular_file_start(const std::string& path, std::size_t most, std::string& text, std::string& problem) {
    text.clear();
    const int fd = open_regular_file(path, O_RDONLY, problem);
    if (fd < 0) {
        problem = "cannot open " + problem;
        return false;
    }
    const bool fine = read_up_to(fd, path, most, 0, text, problem);
    ::close(fd);
    return fine;
}

std::string byte_limit_text(std::size_t limit) {
    constexpr std::size_t kib = 1024;
    if (limit >= kib * kib && limit % (kib * kib) == 0) return std::to_string(limit / (kib * kib)) + " MiB";
    if (limit >= kib && limit % kib == 0) return std::to_string(limit / kib) + " KiB";
    return std::to_string(limit) + " bytes";
}

}  // namespace tapsmith::platform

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

bool read_regular_file(const std::string& path, std::size_t limit, std::string& text, std::string& problem) {
    text.clear();
    const int fd = open_regular_file(path, O_RDONLY, problem);
    if (fd < 0) {
        problem = "cannot open " + problem;
        return false;
    }
    struct stat info {};
    bool fine = ::fstat(fd, &info) == 0;
    if (fine && static_cast<std::uintmax_t>(info.st_size) > limit) {
        problem = path + " is larger than " + byte_limit_text(limit);
        fine = false;
    }
    if (fine) text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t held = 0;
    while (fine) {
        // One byte past the limit tells a file that grew too large from one that ends there.
        if (held == text.size()) text.resize(std::min(limit + 1, std::max<std::size_t>(held * 2, 4096)));
        const ::ssize_t got = ::read(fd, text.data() + held, text.size() - held);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = "cannot read " + path + ": " + std::strerror(errno);
            fine = false;
        } else if (got == 0) {
            break;
        } else {
            held += static_cast<std::size_t>(got);
            if (held > limit) {
                problem = path + " is larger than " + byte_limit_text(limit);
                fine = false;
            }
        }
    }
    ::close(fd);
    text.resize(fine ? held : 0);
    return fine;
}

std::string byte_limit_text(std::size_t limit) {
    constexpr std::size_t kib = 1024;
    if (limit >= kib * kib && limit % (kib * kib) == 0) return std::to_string(limit / (kib * kib)) + " MiB";
    if (limit >= kib && limit % kib == 0) return std::to_string(limit / kib) + " KiB";
    return std::to_string(limit) + " bytes";
}

}  // namespace tapsmith::platform

// Files on POSIX: stat(2), open(2) without blocking, the descriptor calls, mkstemp and rename.
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tapsmith::platform {

bool file_exists(const std::string& name) {
    struct stat info {};
    return !name.empty() && ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool path_exists(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0;
}

bool is_folder_separator(char c) { return c == '/'; }

bool is_null_device(const std::string& path) { return path == "/dev/null"; }

std::optional<std::string> name_in_folder_ignoring_case(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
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

int open_regular_file(const std::string& path, OpenFor mode, std::string& problem) {
    constexpr mode_t new_file_mode = 0666;  // less the umask, when O_CREAT makes one
    const int flags = mode == OpenFor::Reading     ? O_RDONLY
                      : mode == OpenFor::Appending ? O_WRONLY | O_APPEND | O_CREAT
                                                   : O_WRONLY | O_TRUNC | O_CREAT;
    // O_NONBLOCK while opening, so that a FIFO without a writer cannot block; taken off again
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
    const int status = ::fcntl(fd, F_GETFL);                      // NOLINT(*-vararg)
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);  // NOLINT(*-vararg)
    return fd;
}

std::int64_t read_file(int fd, void* into, std::size_t most) {
    for (;;) {
        const ::ssize_t got = ::read(fd, into, most);
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::int64_t read_file_at(int fd, void* into, std::size_t most, std::uint64_t offset) {
    for (;;) {
        const ::ssize_t got = ::pread(fd, into, most, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::int64_t write_file(int fd, const void* from, std::size_t count) {
    for (;;) {
        const ::ssize_t put = ::write(fd, from, count);
        if (put >= 0 || errno != EINTR) return put;
    }
}

bool seek_file(int fd, std::int64_t offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }

std::optional<std::uint64_t> regular_file_size(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool flush_file(int fd) { return ::fsync(fd) == 0; }

bool close_file(int fd) { return ::close(fd) == 0; }

std::FILE* open_file_stream(int fd, const char* mode) { return ::fdopen(fd, mode); }

int create_file_beside(const std::string& path, std::string& made) {
    made = path + ".XXXXXX";
    const int fd = ::mkstemp(made.data());
    if (fd < 0) return -1;
    // mkstemp makes the file private
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return fd;
}

std::string make_temporary_folder(const std::string& prefix) {
    std::error_code error;
    std::string folder = (std::filesystem::temp_directory_path(error) / (prefix + "XXXXXX")).string();
    if (error || ::mkdtemp(folder.data()) == nullptr) return {};
    return folder;
}

std::tm utc_calendar_time(std::time_t seconds) {
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    return utc;
}

bool rename_over(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::optional<PathKind> path_kind(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return PathKind::Missing;
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode)) return PathKind::Regular;
    if (S_ISLNK(status.st_mode)) return PathKind::SymbolicLink;
    if (S_ISDIR(status.st_mode)) return PathKind::Folder;
    if (S_ISFIFO(status.st_mode)) return PathKind::Fifo;
    if (S_ISSOCK(status.st_mode)) return PathKind::Socket;
    return PathKind::Device;
}

}  // namespace tapsmith::platform

// Result files: temporary file and rename, and the appended line.
#include "production/result_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.hpp"

namespace tapsmith::run {

namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string failure(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Why a rename over `path` would destroy something that is not a record: a FIFO, socket, device
// node, folder or symbolic link there is refused, never replaced. Looked at with lstat(), which
// opens nothing and so cannot block. Empty when the path is missing or a regular file.
std::string not_replaceable(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? std::string() : failure("look at", path);
    if (S_ISREG(status.st_mode)) return {};
    const char* what = S_ISLNK(status.st_mode)    ? "a symbolic link"
                       : S_ISDIR(status.st_mode)  ? "a folder"
                       : S_ISFIFO(status.st_mode) ? "a FIFO"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "a device";
    return "cannot write the record to " + path + ": it is " + what + ", not a regular file";
}

}  // namespace

bool write_file_whole(const std::string& path, std::string_view text, std::string& problem) {
    problem = not_replaceable(path);
    if (!problem.empty()) return false;
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        problem = failure("create a file beside", path);
        return false;
    }
    // mkstemp makes the file private; a record is an ordinary file for whoever reads results
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const bool written = write_all(fd, text) && ::fsync(fd) == 0;
    if (!written) problem = failure("write", temporary);
    if (::close(fd) != 0 && written) problem = failure("write", temporary);
    // looked at again just before the rename: what appeared meanwhile is not replaced either
    if (problem.empty()) problem = not_replaceable(path);
    if (problem.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        problem = failure("rename the record to", path);
    if (!problem.empty()) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool append_line(const std::string& path, std::string_view line, std::string& problem) {
    // Only a regular file: a FIFO nobody reads would block the station for ever.
    const int fd = platform::open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT, problem);
    if (fd < 0) {
        problem = "cannot open " + problem;
        return false;
    }
    std::string whole(line);
    whole += '\n';
    ssize_t n = 0;
    do n = ::write(fd, whole.data(), whole.size());
    while (n < 0 && errno == EINTR);
    // A second write would let another process's line in between: a short write is a failure.
    if (n != static_cast<ssize_t>(whole.size()))
        problem =
            n < 0 ? failure("append to", path) : "cannot append to " + path + ": the disk took only part of the record";
    if (::close(fd) != 0 && problem.empty()) problem = failure("append to", path);
    return problem.empty();
}

}  // namespace tapsmith::run

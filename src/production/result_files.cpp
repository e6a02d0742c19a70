// Result files: temporary file and rename, and the appended line.
#include "production/result_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.hpp"

namespace tapsmith::run {

namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const std::int64_t n = platform::write_file(fd, text.data(), text.size());
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string failure(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Why a rename over `path` would destroy something that is not a record: a FIFO, socket, device
// node, folder or symbolic link there is refused, never replaced. Looked at without following a link,
// which opens nothing and so cannot block. Empty when the path is missing or a regular file.
std::string not_replaceable(const std::string& path) {
    using platform::PathKind;
    const std::optional<PathKind> kind = platform::path_kind(path);
    if (!kind) return failure("look at", path);
    if (*kind == PathKind::Missing || *kind == PathKind::Regular) return {};
    const char* what = *kind == PathKind::SymbolicLink ? "a symbolic link"
                       : *kind == PathKind::Folder     ? "a folder"
                       : *kind == PathKind::Fifo       ? "a FIFO"
                       : *kind == PathKind::Socket     ? "a socket"
                                                       : "a device";
    return "cannot write the record to " + path + ": it is " + what + ", not a regular file";
}

}  // namespace

bool write_file_whole(const std::string& path, std::string_view text, std::string& problem) {
    problem = not_replaceable(path);
    if (!problem.empty()) return false;
    std::string temporary;
    const int fd = platform::create_file_beside(path, temporary);
    if (fd < 0) {
        problem = failure("create a file beside", path);
        return false;
    }
    const bool written = write_all(fd, text) && platform::flush_file(fd);
    if (!written) problem = failure("write", temporary);
    if (!platform::close_file(fd) && written) problem = failure("write", temporary);
    // looked at again just before the rename: what appeared meanwhile is not replaced either
    if (problem.empty()) problem = not_replaceable(path);
    if (problem.empty() && !platform::rename_over(temporary, path)) problem = failure("rename the record to", path);
    if (!problem.empty()) {
        platform::remove_file(temporary);
        return false;
    }
    return true;
}

bool append_line(const std::string& path, std::string_view line, std::string& problem) {
    // Only a regular file: a FIFO nobody reads would block the station for ever.
    const int fd = platform::open_regular_file(path, platform::OpenFor::Appending, problem);
    if (fd < 0) {
        problem = "cannot open " + problem;
        return false;
    }
    std::string whole(line);
    whole += '\n';
    const std::int64_t n = platform::write_file(fd, whole.data(), whole.size());
    // A second write would let another process's line in between: a short write is a failure.
    if (n != static_cast<std::int64_t>(whole.size()))
        problem =
            n < 0 ? failure("append to", path) : "cannot append to " + path + ": the disk took only part of the record";
    if (!platform::close_file(fd) && problem.empty()) problem = failure("append to", path);
    return problem.empty();
}

}  // namespace tapsmith::run

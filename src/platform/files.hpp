// Files by name: whether a file is there, a file name with another extension, and opening or
// reading a named file only when it is a regular file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tapsmith::platform {

// True when `name` names something that can be opened as a file (it exists and is no folder).
bool file_exists(const std::string& name);

// `path` with the extension of its file name (from the last "." of the name) replaced by
// `extension`, or `extension` appended when the name has none. A "." in a folder name is no
// extension.
std::string with_extension(const std::string& path, std::string_view extension);

// The largest configuration-like file read whole: driver configurations, the device list, the
// settings file, the serial list, a simulated chain.
inline constexpr std::size_t max_small_file_size = std::size_t{1} << 20;

// Opens `path` with the open(2) `flags` (O_NONBLOCK is added while opening, so a FIFO without a
// writer cannot block, and taken off again) only when it is a regular file (a symbolic link is
// followed). Returns the descriptor, or -1 with `problem` "<path>: <why>": what it is ("a FIFO,
// not a regular file"; a character or block device, a folder, a socket) or the open(2) error.
// A file O_CREAT makes has the mode 0666 less the umask.
int open_regular_file(const std::string& path, int flags, std::string& problem);

// Reads the regular file `path` whole into `text` when it holds at most `limit` bytes; otherwise
// false with `problem`: "cannot open " and the problem of open_regular_file, "cannot read <path>:
// <error>", or "<path> is larger than <limit>". A file growing while it is read is cut at the limit and refused the
// same way.
bool read_regular_file(const std::string& path, std::size_t limit, std::string& text, std::string& problem);

// The first `most` bytes of the regular file `path` (all of it when shorter) into `text`; false
// with `problem` as read_regular_file says.
bool read_regular_file_start(const std::string& path, std::size_t most, std::string& text, std::string& problem);

// "1 MiB", "64 KiB" or "100 bytes": a byte limit as the messages above state it.
std::string byte_limit_text(std::size_t limit);

}  // namespace tapsmith::platform

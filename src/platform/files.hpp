// Files by name: whether a file is there, a file name with another extension, and opening or
// reading a named file only when it is a regular file; the calls on an open file's descriptor;
// a file replaced whole. Names are UTF-8 on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tapsmith::platform {

// True when `name` names something that can be opened as a file (it exists and is no folder).
bool file_exists(const std::string& name);

// True when something of any kind is there at `name` (a file, a folder, a device).
bool path_exists(const std::string& name);

// The name of the entry of `folder` whose name is `name` but for the case of its letters (the
// first such entry; `name` itself when it is there); nothing when there is none.
std::optional<std::string> name_in_folder_ignoring_case(const std::string& folder, const std::string& name);

// True when `path` names the null device: "/dev/null"; on Windows "NUL" too (in any case).
bool is_null_device(const std::string& path);

// True for a character that ends a folder's name in a path: '/', on Windows '\\' too.
bool is_folder_separator(char c);

// `path` with the extension of its file name (from the last "." of the name) replaced by
// `extension`, or `extension` appended when the name has none. A "." in a folder name is no
// extension.
std::string with_extension(const std::string& path, std::string_view extension);

// The largest configuration-like file read whole: driver configurations, the device list, the
// settings file, the serial list, a simulated chain.
inline constexpr std::size_t max_small_file_size = std::size_t{1} << 20;

// What a file is opened for: reading from its start, appending to it (made when missing), or
// writing it anew (made when missing, emptied when there).
enum class OpenFor { Reading, Appending, Writing };

// Opens `path` only when it is a regular file (a symbolic link is followed; POSIX opens without
// blocking, so a FIFO without a writer cannot block). Returns the descriptor, or -1 with
// `problem` "<path>: <why>": what it is ("a FIFO, not a regular file"; a character or block
// device, a folder, a socket) or the system's error. A file that appending makes has the mode
// 0666 less the umask. The descriptor is not inherited by child processes; on Windows it reads
// and writes bytes as they are (no text mode).
int open_regular_file(const std::string& path, OpenFor mode, std::string& problem);

// The calls on a descriptor of open_regular_file or create_file_beside. A read gives the bytes
// read (at most `most`), 0 at the end; a write the bytes written; either -1 with errno set on a
// failure (an interrupted call is made again).
std::int64_t read_file(int fd, void* into, std::size_t most);
// Reads at `offset` without moving the descriptor's position.
std::int64_t read_file_at(int fd, void* into, std::size_t most, std::uint64_t offset);
std::int64_t write_file(int fd, const void* from, std::size_t count);
// Moves the position to `offset` from the start; false with errno on a failure.
bool seek_file(int fd, std::int64_t offset);
// The size of the regular file open as `fd`; nothing when it is none or cannot be told.
std::optional<std::uint64_t> regular_file_size(int fd);
// Puts what was written on the disk; false with errno on a failure.
bool flush_file(int fd);
// Closes `fd`; false with errno when the system reports a failure (a write that could not be
// finished).
bool close_file(int fd);
// A C stream over `fd`, which it then owns (fclose closes both); null with errno on a failure.
std::FILE* open_file_stream(int fd, const char* mode);

// Makes a new file of a name of its own beside `path` (`path` and a suffix), for this process
// alone to write, and returns its descriptor with `made` its name; -1 with errno on a failure.
// Its mode is 0666 less the umask: an ordinary file for whoever reads it after it is renamed.
int create_file_beside(const std::string& path, std::string& made);
// Makes a new folder of a name of its own in the system's temporary folder, its name
// `prefix` and a suffix, for the user alone; its path, or empty (errno set) on a failure.
std::string make_temporary_folder(const std::string& prefix);

// Renames `from` over `to`, replacing a file there in one step; false with errno on a failure.
bool rename_over(const std::string& from, const std::string& to);
// Removes the file `path`; false with errno on a failure.
bool remove_file(const std::string& path);

// The calendar time of `seconds` since 1970 in UTC.
std::tm utc_calendar_time(std::time_t seconds);

// What is at a path, looked at without following a symbolic link and without opening anything.
enum class PathKind { Missing, Regular, SymbolicLink, Folder, Fifo, Socket, Device };
// Nothing, with errno set, when the system cannot tell.
std::optional<PathKind> path_kind(const std::string& path);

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

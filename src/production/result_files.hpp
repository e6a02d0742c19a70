// Result files: a record written whole in place of the old file, and a record appended to a
// log that several processes share.
#pragma once

#include <string>
#include <string_view>

namespace tapsmith::run {

// Writes `text` to a new file beside `path` and renames it to `path`, so that a reader sees the
// old file or the whole new one, never a part. False with `problem` set when that fails (the
// new file is then removed). Only a missing path or a regular file is replaced: a folder, FIFO,
// socket, device node or symbolic link at `path` is refused and left as it is.
bool write_file_whole(const std::string& path, std::string_view text, std::string& problem);

// Appends `line` and a line feed to `path` (created when missing) in one write() of a file
// opened in append mode: the kernel puts every such write of every process at the end in one
// piece, so lines of processes that share the log are never cut or mixed. False with `problem`
// set when the file cannot be opened, is no regular file (a FIFO, a device, a folder: refused at
// once) or the write is short.
bool append_line(const std::string& path, std::string_view line, std::string& problem);

}  // namespace tapsmith::run

// Configuration files of driver libraries: where one is found, how it is read, and its
// `key = value` lines, the same for every driver built on the kit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "platform/text_words.hpp"

namespace tapsmith::driver_kit {

// The largest configuration file read.
inline constexpr std::size_t max_config_size = platform::max_small_file_size;

// The configuration file of a driver, in this order of choice:
//   1. the file named by the environment variable `env_name`, when it is set and not empty
//      (whether it exists or not: a missing file is then a fault the driver reports);
//   2. `file_name` in $XDG_CONFIG_HOME/tapsmith/ (unset, empty or relative: ~/.config), when
//      it exists;
//   3. `file_name` in /etc/tapsmith/, when it exists;
//   4. `file_name` in `library_folder` (empty: the current folder), when it exists.
// Empty when none is found.
std::string find_config_file(const char* env_name, const std::string& file_name, const std::string& library_folder);

// The same search below `system_folder` instead of /etc/tapsmith (for tests).
std::string find_config_file(const char* env_name, const std::string& file_name, const std::string& library_folder,
                             const std::string& system_folder);

// The folder of the shared library (or, linked in, the executable) that holds the kit's code.
std::string own_library_folder();

// The folder a path names its file in ("" for a bare name).
std::string folder_of(const std::string& path);

// Reads the whole file at `path` into `text`; false with `problem` set when it is missing, is no
// regular file (a FIFO, a device, a folder: refused at once), cannot be read or is larger than
// max_config_size.
bool read_config_file(const std::string& path, std::string& text, std::string& problem);

// The words and numbers of a value (platform/text_words.hpp).
using platform::parse_number;
using platform::trim;
using platform::words;

// What a driver does with one `key = value` line: "" when it takes it, else what is wrong.
using ConfigLineTaker = std::function<std::string(std::string_view key, std::string_view value)>;

// Goes through a configuration text of `key = value` lines (blanks around both trimmed; blank
// lines and lines starting with '#' skipped), handing each to `take`. On the first faulty line
// returns false with `error` set to "<source> line <n>: <what is wrong>", each control byte in it
// written as \xHH (platform::escape_controls), since it quotes what the file holds.
bool parse_config_lines(std::string_view text, const std::string& source, const ConfigLineTaker& take,
                        std::string& error);

}  // namespace tapsmith::driver_kit

// Files by name: whether a file is there, and a file name with another extension.
#pragma once

#include <string>
#include <string_view>

namespace tapsmith::platform {

// True when `name` names something that can be opened as a file (it exists and is no folder).
bool file_exists(const std::string& name);

// `path` with the extension of its file name (from the last "." of the name) replaced by
// `extension`, or `extension` appended when the name has none. A "." in a folder name is no
// extension.
std::string with_extension(const std::string& path, std::string_view extension);

}  // namespace tapsmith::platform

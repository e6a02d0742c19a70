// Files by name: stat(2) and the extension of a path.
#include "platform/files.hpp"

#include <sys/stat.h>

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

}  // namespace tapsmith::platform

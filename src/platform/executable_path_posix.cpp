// The executable's path from /proc/self/exe.
#include "platform/executable_path.hpp"

#include <climits>
#include <unistd.h>

namespace tapsmith::platform {

std::string executable_path() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string executable_folder() {
    const std::string path = executable_path();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}

}  // namespace tapsmith::platform

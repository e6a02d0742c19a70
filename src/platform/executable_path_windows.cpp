// The executable's path as its module's file name, with '/' between the folders as the rest of
// the program writes them (Windows takes either).
#include "platform/executable_path.hpp"

#include "platform/utf16_windows.hpp"

namespace tapsmith::platform {

std::string executable_path() { return module_file_name(nullptr); }

std::string executable_folder() {
    const std::string path = executable_path();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}

}  // namespace tapsmith::platform

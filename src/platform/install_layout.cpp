// The installed tree's layout on std::filesystem; the user's folder is the system's own
// (install_layout_posix.cpp, install_layout_windows.cpp).
#include "platform/install_layout.hpp"

#include <filesystem>
#include <fstream>

namespace tapsmith::platform {

namespace {

constexpr std::size_t max_prefix_text = 4096;

}  // namespace

std::vector<std::string> library_folders(const std::string& executable_folder) {
    return {executable_folder, executable_folder + "/../lib/tapsmith"};
}

std::string find_library(const std::string& executable_folder, const std::string& file_name) {
    std::error_code error;
    for (const std::string& folder : library_folders(executable_folder)) {
        const std::string path = folder + "/" + file_name;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return {};
}

bool runs_from_install_prefix(const std::string& executable_folder) {
    std::ifstream marker(executable_folder + "/../share/tapsmith/install-prefix", std::ios::binary);
    if (!marker) return false;
    std::string prefix;
    std::getline(marker, prefix);
    if (prefix.empty() || prefix.size() > max_prefix_text || !std::filesystem::path(prefix).is_absolute()) return false;
    std::error_code error;
    const bool same = std::filesystem::equivalent(prefix, executable_folder + "/..", error);
    return !error && same;
}

}  // namespace tapsmith::platform

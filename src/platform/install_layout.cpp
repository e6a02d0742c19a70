// The installed tree's layout on std::filesystem; the home folder from HOME or the password entry.
#include "platform/install_layout.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tapsmith::platform {

namespace {

constexpr std::size_t max_prefix_text = 4096;

std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
    return {};
}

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
    if (prefix.empty() || prefix.size() > max_prefix_text || prefix[0] != '/') return false;
    std::error_code error;
    const bool same = std::filesystem::equivalent(prefix, executable_folder + "/..", error);
    return !error && same;
}

std::string user_config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tapsmith";
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.config/tapsmith";
}

}  // namespace tapsmith::platform

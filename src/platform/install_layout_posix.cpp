// The user's configuration folder on POSIX: XDG_CONFIG_HOME, else the home folder from HOME or
// the password entry.
#include "platform/install_layout.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tapsmith::platform {

namespace {

std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
    return {};
}

}  // namespace

std::string user_config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tapsmith";
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.config/tapsmith";
}

}  // namespace tapsmith::platform

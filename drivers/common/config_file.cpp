// Finding, reading and splitting the configuration files of driver libraries.
#include "config_file.hpp"

#include "platform/dynamic_library.hpp"
#include "platform/files.hpp"
#include "platform/install_layout.hpp"

#include <cstdlib>

namespace tapsmith::driver_kit {

namespace {

const int anchor = 0;

// Whether something is there to read; what it is and whether it can be read decides the reading.
bool exists(const std::string& path) { return platform::path_exists(path); }

}  // namespace

std::string find_config_file(const char* env_name, const std::string& file_name, const std::string& library_folder,
                             const std::string& system_folder) {
    const char* named = std::getenv(env_name);
    if (named != nullptr && *named != '\0') return named;
    if (const std::string user = platform::user_config_folder(); !user.empty()) {
        const std::string path = user + "/" + file_name;
        if (exists(path)) return path;
    }
    for (const std::string& folder : {system_folder, library_folder.empty() ? std::string(".") : library_folder}) {
        const std::string path = folder + "/" + file_name;
        if (exists(path)) return path;
    }
    return {};
}

std::string find_config_file(const char* env_name, const std::string& file_name, const std::string& library_folder) {
    return find_config_file(env_name, file_name, library_folder, "/etc/tapsmith");
}

std::string own_library_folder() {
    const std::string file = platform::library_file_of(&anchor);
    if (file.empty()) return {};
    return folder_of(file);
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

bool read_config_file(const std::string& path, std::string& text, std::string& problem) {
    if (!exists(path)) {
        problem = "cannot read the configuration file " + path;
        return false;
    }
    return platform::read_regular_file(path, max_config_size, text, problem);
}

bool parse_config_lines(std::string_view text, const std::string& source, const ConfigLineTaker& take,
                        std::string& error) {
    std::size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const auto newline = text.find('\n');
        const std::string_view line = trim(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        const std::string what = eq == std::string_view::npos
                                     ? std::string("expected key = value")
                                     : take(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
        if (!what.empty()) {
            // The key or value it quotes is shown on a terminal: no escape sequence of the file's gets there.
            error = platform::escape_controls(source + " line " + std::to_string(line_number) + ": " + what);
            return false;
        }
    }
    return true;
}

}  // namespace tapsmith::driver_kit

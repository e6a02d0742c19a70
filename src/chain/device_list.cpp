// Reading devices.conf and finding a part by its IDCODE.
#include "chain/device_list.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/files.hpp"
#include "platform/install_layout.hpp"
#include "platform/text_words.hpp"

namespace tapsmith::jtag {

using platform::parse_number;
using platform::trim;

namespace {

constexpr std::size_t max_list_size = platform::max_small_file_size;
constexpr std::uint32_t max_ir_length = 4096;

std::string_view next_word(std::string_view& s) {
    s = trim(s);
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    const std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

}  // namespace

bool DeviceList::add_text(std::string_view text, const std::string& source, std::string& error) {
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++line_number;
        if (line.empty() || line.front() == '#') continue;
        const auto idcode = parse_number(next_word(line));
        const auto mask = parse_number(next_word(line));
        const auto ir = parse_number(next_word(line));
        // a '#' after a blank starts a comment to the end of the line
        std::string_view name = trim(line);
        for (std::size_t i = 1; i < name.size(); ++i)
            if (name[i] == '#' && (name[i - 1] == ' ' || name[i - 1] == '\t')) {
                name = trim(name.substr(0, i));
                break;
            }
        std::string what;
        if (!idcode || !mask) what = "IDCODE and MASK are 32-bit numbers (0x hex or decimal)";
        else if (!ir || *ir < 2 || *ir > max_ir_length) what = "the IR length is 2 to 4096";
        else if (name.empty()) what = "a device needs a name after its IR length";
        else if ((*idcode & 1) == 0) what = "an IDCODE has bit 0 set";
        if (!what.empty()) {
            error = source + " line " + std::to_string(line_number) + ": " + what;
            return false;
        }
        entries_.push_back(KnownDevice{*idcode & *mask, *mask, *ir, std::string(name)});
    }
    return true;
}

const KnownDevice* DeviceList::find(std::uint32_t idcode) const {
    for (const KnownDevice& d : entries_)
        if (((idcode ^ d.idcode) & d.mask) == 0) return &d;
    return nullptr;
}

std::vector<std::string> device_list_paths(const std::string& executable_folder) {
    std::vector<std::string> paths;
    std::error_code ec;
    const auto exists = [&](const std::string& p) { return std::filesystem::is_regular_file(p, ec); };
    const char* named = std::getenv("TAPSMITH_DEVICES");
    if (named != nullptr && named[0] != '\0') {
        paths.emplace_back(named);
    } else {
        const std::string user = platform::user_config_folder();
        if (!user.empty() && exists(user + "/" + std::string(device_list_file_name)))
            paths.push_back(user + "/" + std::string(device_list_file_name));
        const std::string system = "/etc/tapsmith/" + std::string(device_list_file_name);
        if (exists(system)) paths.push_back(system);
    }
    for (const std::string& folder : {executable_folder, executable_folder + "/../share/tapsmith"}) {
        const std::string shipped = folder + "/" + std::string(device_list_file_name);
        if (exists(shipped)) {
            paths.push_back(shipped);
            break;
        }
    }
    return paths;
}

DeviceList load_device_list(const std::string& executable_folder, std::vector<std::string>& problems) {
    DeviceList list;
    for (const std::string& path : device_list_paths(executable_folder)) {
        std::string text;
        std::string error;
        if (!platform::read_regular_file(path, max_list_size, text, error)) problems.push_back(error);
        else if (!list.add_text(text, path, error)) problems.push_back(error);
    }
    return list;
}

}  // namespace tapsmith::jtag

// The settings file, read and written with SimpleIni (case-insensitive names, other lines kept).
#include "main_state/settings_file.hpp"

#define SI_NO_CONVERSION  // plain bytes; the file holds ASCII keys and file names
#include <SimpleIni.h>
#include <dirent.h>
#include <strings.h>

#include <charconv>
#include <cstdio>
#include <memory>

#include "platform/io_error.hpp"

namespace tapsmith::settings {

namespace {

constexpr const char* application = "Application";
constexpr const char* svf_player = "SVF_Player";
constexpr const char* target = "Target Connection";

// The integer a value holds, or the default when it holds none (INI readers take decimal).
int read_integer(const CSimpleIniA& ini, const char* section, const char* key, int fallback) {
    const char* text = ini.GetValue(section, key, nullptr);
    if (text == nullptr) return fallback;
    std::string_view value(text);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    int result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc() || end != value.data() + value.size() || value.empty()) return fallback;
    return result;
}

bool read_bool(const CSimpleIniA& ini, const char* section, const char* key, bool fallback) {
    return read_integer(ini, section, key, fallback ? 1 : 0) != 0;
}

std::string read_string(const CSimpleIniA& ini, const char* section, const char* key,
                        const char* fallback) {
    return ini.GetValue(section, key, fallback);
}

}  // namespace

std::string settings_path_for(const std::string& executable_path) {
    const auto slash = executable_path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : executable_path.substr(0, slash);
    std::string name = slash == std::string::npos ? executable_path : executable_path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    name += ".INI";

    // File names are compared without regard to case.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
                name = entry->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    return folder + "/" + name;
}

svf::RunOptions load_settings(const std::string& path) {
    CSimpleIniA ini(/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false);
    svf::RunOptions o;
    if (ini.LoadFile(path.c_str()) < 0) return o;  // missing file: every default
    o.page = read_integer(ini, application, "Page", 0);
    o.file_type = read_integer(ini, application, "File Type", 0);
    o.text_report = read_bool(ini, application, "Text Report", false);
    o.file_format = read_integer(ini, svf_player, "File Format", 0);
    o.logging = read_bool(ini, svf_player, "Logging", false);
    o.syntax_check = read_bool(ini, svf_player, "Syntax Check", true);
    o.execute = read_bool(ini, svf_player, "Execute", true);
    o.file_name = read_string(ini, svf_player, "Filename", "");
    o.on_scan_error = read_integer(ini, svf_player, "On Error", 1);
    o.retry_text = read_string(ini, svf_player, "Error Retry", "10");
    o.show_retries = read_bool(ini, svf_player, "Show Retry", false);
    o.runtest_unit = read_integer(ini, svf_player, "XSVF Runtest", 1);
    o.device = read_integer(ini, target, "Device", 0);
    o.port = read_integer(ini, target, "Port", 0);
    o.tck = read_integer(ini, target, "TCK", 0);
    return o;
}

void save_settings(const std::string& path, const svf::RunOptions& o) {
    CSimpleIniA ini(/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false);
    ini.LoadFile(path.c_str());  // an existing file keeps its other lines
    auto put = [&](const char* section, const char* key, const std::string& value) {
        ini.SetValue(section, key, value.c_str());
    };
    auto integer = [](int v) { return std::to_string(v); };
    auto boolean = [](bool v) { return std::string(v ? "1" : "0"); };
    put(application, "Page", integer(o.page));
    put(application, "File Type", integer(o.file_type));
    put(application, "Text Report", boolean(o.text_report));
    put(svf_player, "File Format", integer(o.file_format));
    put(svf_player, "Logging", boolean(o.logging));
    put(svf_player, "Syntax Check", boolean(o.syntax_check));
    put(svf_player, "Execute", boolean(o.execute));
    put(svf_player, "Filename", o.file_name);
    put(svf_player, "On Error", integer(o.on_scan_error));
    put(svf_player, "Error Retry", o.retry_text);
    put(svf_player, "Show Retry", boolean(o.show_retries));
    put(svf_player, "XSVF Runtest", integer(o.runtest_unit));
    put(target, "Device", integer(o.device));
    put(target, "Port", integer(o.port));
    put(target, "TCK", integer(o.tck));
    // SimpleIni's own SaveFile ignores a failed write or close (a full disk would pass for a
    // save): the text is built in memory and written here, every step checked.
    std::string text;
    if (ini.Save(text, /*addSignature=*/false) < 0) throw IoError("Unable to write to " + path);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw IoError("Unable to write to " + path);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) throw IoError("Unable to write to " + path);
}

}  // namespace tapsmith::settings

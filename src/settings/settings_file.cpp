// The settings file, read and written with SimpleIni (case-insensitive names, other lines kept).
#include "settings/settings_file.hpp"

#define SI_NO_CONVERSION  // plain bytes; the file holds ASCII keys and file names
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/files.hpp"
#include "platform/install_layout.hpp"
#include "platform/io_error.hpp"

namespace tapsmith::settings {

namespace {

constexpr const char* application = "Application";
constexpr const char* svf_player = "SVF_Player";
constexpr const char* target = "Target Connection";
constexpr const char* chain = "Chain";
constexpr const char* jam_player = "JAM_Player";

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

std::string read_string(const CSimpleIniA& ini, const char* section, const char* key, const char* fallback) {
    return ini.GetValue(section, key, fallback);
}

// True when `folder` holds a file named `name` without regard to case; `path` is then set to it,
// `separator` between the folder and the name.
bool same_name_in(const std::string& folder, const std::string& separator, const std::string& name, std::string& path) {
    std::optional<std::string> found = platform::name_in_folder_ignoring_case(folder, name);
    if (!found) return false;
    path = folder + separator + *found;
    return true;
}

// The names of a comma-separated list, blanks around them dropped, empty ones skipped.
std::vector<std::string> read_list(const CSimpleIniA& ini, const char* section, const char* key) {
    std::vector<std::string> names;
    const std::string_view text = ini.GetValue(section, key, "");
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view name = text.substr(at, end - at);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
        at = end + 1;
    }
    return names;
}

std::string list_text(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

}  // namespace

std::string settings_path_for(const std::string& executable_path) {
    // the folder's own separator joins it to the name ('/', on Windows '\\' too)
    const auto last = std::find_if(executable_path.rbegin(), executable_path.rend(), platform::is_folder_separator);
    const bool in_folder = last != executable_path.rend();
    const auto slash = in_folder ? static_cast<std::size_t>(executable_path.rend() - last) - 1 : std::string::npos;
    const std::string folder = in_folder ? executable_path.substr(0, slash) : ".";
    const std::string separator = in_folder ? std::string(1, executable_path[slash]) : "/";
    std::string name = in_folder ? executable_path.substr(slash + 1) : executable_path;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    name += ".INI";

    std::string beside = folder + separator + name;
    if (same_name_in(folder, separator, name, beside)) return beside;
    // Installed under a prefix, the executable's folder is no place a user can write to.
    if (!platform::runs_from_install_prefix(folder)) return beside;
    const std::string own = platform::user_config_folder();
    if (own.empty()) return beside;
    std::string path = own + "/" + name;
    same_name_in(own, "/", name, path);
    return path;
}

StoredSettings load_settings(const std::string& path) {
    std::string problem;
    return load_settings(path, problem);
}

StoredSettings load_settings(const std::string& path, std::string& problem) {
    CSimpleIniA ini(/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false);
    StoredSettings stored;
    run::RunOptions& o = stored.run;
    problem.clear();
    // a missing file, and the null device (settings of none), give every default
    if (platform::is_null_device(path) || !platform::path_exists(path)) return stored;
    std::string text;
    if (!platform::read_regular_file(path, platform::max_small_file_size, text, problem)) return stored;
    if (ini.LoadData(text.data(), text.size()) < 0) return stored;
    const auto choice = [&]<typename Choice>(const char* section, const char* key, Choice fallback) {
        return run::choice_at<Choice>(read_integer(ini, section, key, run::position_of(fallback)));
    };
    stored.page = read_integer(ini, application, "Page", 0);
    o.file_type = choice(application, "File Type", run::FileType::Svf);
    o.text_report = read_bool(ini, application, "Text Report", false);
    o.file_format = choice(svf_player, "File Format", run::FileFormat::Svf);
    o.logging = read_bool(ini, svf_player, "Logging", false);
    o.syntax_check = read_bool(ini, svf_player, "Syntax Check", true);
    o.execute = read_bool(ini, svf_player, "Execute", true);
    o.file_name = read_string(ini, svf_player, "Filename", "");
    o.on_scan_error = choice(svf_player, "On Error", run::OnScanError::Retry);
    o.retry_text = read_string(ini, svf_player, "Error Retry", "10");
    o.show_retries = read_bool(ini, svf_player, "Show Retry", false);
    o.runtest_unit = choice(svf_player, "XSVF Runtest", run::RuntestUnit::TckPulses);
    o.device = choice(target, "Device", run::Device::Corvex);
    o.port = run::port_at(read_integer(ini, target, "Port", 0));
    o.tck = choice(target, "TCK", run::TckSpeed::Mhz6);
    o.full_svf = read_bool(ini, svf_player, "Full SVF", false);
    o.target = read_string(ini, target, "Target", "");
    o.signal_dump = read_bool(ini, svf_player, "VCD", false);
    stored.chain.description = read_string(ini, chain, "Description", "");
    stored.chain.device = std::max(-1, read_integer(ini, chain, "Device", -1));
    if (ini.GetValue(chain, "Preflight", nullptr) != nullptr)
        stored.chain.preflight = read_bool(ini, chain, "Preflight", stored.chain.preflight_on());
    stored.jam.variables = read_string(ini, jam_player, "Variables", "");
    stored.jam.procedures_file = read_string(ini, jam_player, "Procedures File", "");
    stored.jam.enable = read_list(ini, jam_player, "Enable");
    stored.jam.disable = read_list(ini, jam_player, "Disable");
    return stored;
}

void save_settings(const std::string& path, const StoredSettings& stored) {
    const run::RunOptions& o = stored.run;
    CSimpleIniA ini(/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false);
    ini.LoadFile(path.c_str());  // an existing file keeps its other lines
    auto put = [&](const char* section, const char* key, const std::string& value) {
        ini.SetValue(section, key, value.c_str());
    };
    auto integer = [](int v) { return std::to_string(v); };
    auto position = [](auto choice) { return std::to_string(run::position_of(choice)); };
    auto boolean = [](bool v) { return std::string(v ? "1" : "0"); };
    put(application, "Page", integer(stored.page));
    put(application, "File Type", position(o.file_type));
    put(application, "Text Report", boolean(o.text_report));
    put(svf_player, "File Format", position(o.file_format));
    put(svf_player, "Logging", boolean(o.logging));
    put(svf_player, "Syntax Check", boolean(o.syntax_check));
    put(svf_player, "Execute", boolean(o.execute));
    put(svf_player, "Filename", o.file_name);
    put(svf_player, "On Error", position(o.on_scan_error));
    put(svf_player, "Error Retry", o.retry_text);
    put(svf_player, "Show Retry", boolean(o.show_retries));
    put(svf_player, "XSVF Runtest", position(o.runtest_unit));
    put(target, "Device", position(o.device));
    put(target, "Port", integer(o.port));
    put(target, "TCK", position(o.tck));
    put(svf_player, "Full SVF", boolean(o.full_svf));
    put(target, "Target", o.target);
    put(svf_player, "VCD", boolean(o.signal_dump));
    if (stored.chain.in_use()) {
        put(chain, "Description", stored.chain.description);
        put(chain, "Device", integer(stored.chain.device));
        put(chain, "Preflight", boolean(stored.chain.preflight_on()));
    } else {
        ini.Delete(chain, nullptr, /*removeEmpty=*/true);
    }
    if (stored.jam.in_use()) {
        put(jam_player, "Variables", stored.jam.variables);
        put(jam_player, "Procedures File", stored.jam.procedures_file);
        put(jam_player, "Enable", list_text(stored.jam.enable));
        put(jam_player, "Disable", list_text(stored.jam.disable));
    } else {
        ini.Delete(jam_player, nullptr, /*removeEmpty=*/true);
    }
    // SimpleIni's own SaveFile ignores a failed write or close (a full disk would pass for a
    // save): the text is built in memory and written here, every step checked.
    std::string text;
    if (ini.Save(text, /*addSignature=*/false) < 0) throw IoError("Unable to write to " + path);
    // The user's configuration folder is made on the first save; no other folder is made.
    if (const std::string own = platform::user_config_folder(); !own.empty() && path.rfind(own + "/", 0) == 0) {
        std::error_code error;
        std::filesystem::create_directories(own, error);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw IoError("Unable to write to " + path);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) throw IoError("Unable to write to " + path);
}

}  // namespace tapsmith::settings

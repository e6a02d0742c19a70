// Driver loaders over shared libraries and over in-process function tables.
#include "jtag_io/driver_loader.hpp"

#include <cstring>
#include <utility>

#include "platform/dynamic_library.hpp"
#include "platform/executable_path.hpp"
#include "platform/install_layout.hpp"

namespace tapsmith::jtag_io {

namespace {

class SharedLibraryDriver final : public LoadedDriver {
public:
    explicit SharedLibraryDriver(platform::DynamicLibrary library) : library_(std::move(library)) {}

    std::optional<std::string> full_path() const override { return library_.full_path(); }
    std::optional<platform::FileVersion> file_version() const override {
        const auto path = library_.full_path();
        if (!path) return std::nullopt;
        return platform::read_file_version(*path);
    }
    EntryPoint entry_point(const char* name) const override {
        return reinterpret_cast<EntryPoint>(library_.symbol(name));
    }

private:
    platform::DynamicLibrary library_;
};

class TableDriver final : public LoadedDriver {
public:
    TableDriver(const InProcessDriver& driver, int& loaded) : driver_(driver), loaded_(loaded) { ++loaded_; }
    ~TableDriver() override { --loaded_; }
    TableDriver(const TableDriver&) = delete;
    TableDriver& operator=(const TableDriver&) = delete;

    std::optional<std::string> full_path() const override { return driver_.path; }
    std::optional<platform::FileVersion> file_version() const override { return driver_.version; }
    EntryPoint entry_point(const char* name) const override {
        const DriverEntryPoints& e = driver_.entry_points;
        const std::pair<const char*, EntryPoint> table[] = {
            {"init_jtag_controller", reinterpret_cast<EntryPoint>(e.init_jtag_controller)},
            {"state_move", reinterpret_cast<EntryPoint>(e.state_move)},
            {"state_jump", reinterpret_cast<EntryPoint>(e.state_jump)},
            {"scan_out", reinterpret_cast<EntryPoint>(e.scan_out)},
            {"scan_io", reinterpret_cast<EntryPoint>(e.scan_io)},
            {"scan_only", reinterpret_cast<EntryPoint>(e.scan_only)},
            {"jtag_trst", reinterpret_cast<EntryPoint>(e.jtag_trst)},
            {"jtag_speed", reinterpret_cast<EntryPoint>(e.jtag_speed)},
            {"jtag_io_error", reinterpret_cast<EntryPoint>(e.jtag_io_error)},
            {"get_state", reinterpret_cast<EntryPoint>(e.get_state)},
            {"read_inputs", reinterpret_cast<EntryPoint>(e.read_inputs)},
            {"jtag_driver_configuration", reinterpret_cast<EntryPoint>(e.jtag_driver_configuration)},
            {"jtag_error_message", reinterpret_cast<EntryPoint>(e.jtag_error_message)},
            {"jtag_unload", reinterpret_cast<EntryPoint>(e.jtag_unload)},
            {"jtag_set_frequency", reinterpret_cast<EntryPoint>(e.jtag_set_frequency)},
            {"jtag_set_target", reinterpret_cast<EntryPoint>(e.jtag_set_target)},
            {"jtag_set_vcd", reinterpret_cast<EntryPoint>(e.jtag_set_vcd)},
        };
        for (const auto& [entry_name, entry] : table)
            if (std::strcmp(entry_name, name) == 0) return entry;
        return nullptr;
    }

private:
    const InProcessDriver& driver_;
    int& loaded_;
};

}  // namespace

FolderDriverLoader::FolderDriverLoader() : folder_(platform::executable_folder()) {}

FolderDriverLoader::FolderDriverLoader(std::string folder) : folder_(std::move(folder)) {}

std::unique_ptr<LoadedDriver> FolderDriverLoader::load(const std::string& file_name) {
    // Without a known folder the bare name is searched; the executable's run path holds its folder.
    if (folder_.empty()) {
        platform::DynamicLibrary library(file_name);
        if (!library.is_loaded()) return nullptr;
        return std::make_unique<SharedLibraryDriver>(std::move(library));
    }
    // Installed, the executables are in bin/ and the driver libraries in lib/tapsmith/.
    for (const std::string& folder : platform::library_folders(folder_)) {
        platform::DynamicLibrary library(folder + "/" + file_name);
        if (library.is_loaded()) return std::make_unique<SharedLibraryDriver>(std::move(library));
    }
    return nullptr;
}

FunctionTableLoader::FunctionTableLoader(std::vector<InProcessDriver> drivers) : drivers_(std::move(drivers)) {}

std::unique_ptr<LoadedDriver> FunctionTableLoader::load(const std::string& file_name) {
    ++loads_asked_;
    for (const InProcessDriver& driver : drivers_)
        if (driver.file_name == file_name) return std::make_unique<TableDriver>(driver, drivers_loaded_);
    return nullptr;
}

}  // namespace tapsmith::jtag_io
